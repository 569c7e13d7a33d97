#pragma once
// The ONNX graph as stored, edited before the inference engine sees it: the engine
// only imports graphs whose input sizes are all known, so the first input is fixed
// to the shape the caller feeds.

#include <filesystem>
#include <string>
#include <vector>

#include "engines/inference/onnx_model.h"

namespace ruvo
{

struct PinnedGraph {
    // The model, serialised again with its first input fixed.
    std::string bytes;
    // The names of the graph's outputs, in the model's order.
    std::vector<std::string> outputs;
};

// Throws std::runtime_error with the reason when the file cannot be read, is not an
// ONNX model, has no input, or stores its numbers in a form the engine cannot run
// (half precision, dynamic quantisation).
PinnedGraph pin_first_input(const std::filesystem::path& file, InputShape shape);

} // namespace ruvo
