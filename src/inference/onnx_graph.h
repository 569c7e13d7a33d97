#pragma once
// The ONNX graph as stored, edited before the inference engine sees it: the engine
// only imports graphs whose input sizes are all known, so the first input is fixed
// to the shape the caller feeds.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "inference/onnx_model.h"

namespace ruvo
{

struct PinnedGraph {
    // The model, serialised again with its first input fixed.
    std::string bytes;
    // The names of the graph's outputs, in the model's order.
    std::vector<std::string> outputs;
    // The first input's dimensions as the file declares them, 0 where a size is left
    // open; empty when the file declares no shape.
    std::vector<std::int64_t> declared_input;
};

// The model file's bytes with its first input fixed to f32 [1, 3, height, width].
// Throws std::runtime_error with the reason when the bytes are not an ONNX model, it
// has no input or output, or it stores its numbers in a form the engine cannot run
// (half precision, dynamic quantisation).
PinnedGraph pin_first_input(const std::string& stored, InputShape shape);

// The whole file; throws std::runtime_error when it cannot be read.
std::string read_model_file(const std::filesystem::path& file);

} // namespace ruvo
