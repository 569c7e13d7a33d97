#pragma once
// The ONNX graph as stored, edited before the inference engine sees it: the engine
// only imports graphs whose input sizes are all known, so the first input is fixed
// to the shape the caller feeds.

#include <cstddef>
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

// What a model whose graph makes a tensor larger than the memory it may use is told.
inline constexpr const char* kModelTooLarge = "the model needs more memory than the app allows";

// The model file's bytes with its first input fixed to f32 [1, 3, height, width].
// Throws std::runtime_error with the reason when the bytes are not an ONNX model, it
// has no input or output, it stores its numbers in a form the engine cannot run
// (half precision, dynamic quantisation), or it makes a tensor of a stored shape larger
// than `memory_allowance` bytes (the engine would make it while importing the graph).
PinnedGraph pin_first_input(const std::string& stored, InputShape shape, std::size_t memory_allowance);

// The whole file; throws std::runtime_error when it cannot be read.
std::string read_model_file(const std::filesystem::path& file);

} // namespace ruvo
