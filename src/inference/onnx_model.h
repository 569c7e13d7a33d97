#pragma once
// A neural network read from an ONNX file and made runnable on the processor for one
// fixed input shape. Every error it throws is an EngineError::message made of the
// failure prefix it was loaded with ("upscaling failed: " and the like) and the
// inference engine's own text.

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ruvo
{

// One model output: its shape and its 32-bit float elements in row-major order (the
// last axis fastest).
struct FloatTensor {
    std::vector<int> shape;
    std::vector<float> values;

    // The element at (0, c, y, x) of a four-dimensional output.
    float at(std::size_t c, std::size_t y, std::size_t x) const
    {
        return values[(c * static_cast<std::size_t>(shape.at(2)) + y) * static_cast<std::size_t>(shape.at(3)) + x];
    }
};

// The one input every model here takes: 32-bit floats, [1, 3, height, width].
struct InputShape {
    int height = 0;
    int width = 0;

    std::size_t values() const
    {
        return std::size_t{3} * static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
    }
};

// What a caller expects of a network, checked when it is loaded, so that a file that
// holds another network fails with a clear text instead of a crash or garbage.
struct ExpectedNetwork {
    // The picture input's dimensions as the file may declare them; 0 where any size will do.
    std::array<int, 4> input{};
    // The shapes of the first outputs for the input the model is fed; leading
    // dimensions of 1 are not compared.
    std::vector<std::vector<int>> outputs;
    // The whole error text for a file that is not this network.
    std::string mismatch;
};

class OnnxModel
{
  public:
    // Reads the file, fixes its first input to f32 [1, 3, height, width], imports it
    // and runs it once on zeros, so that a model that cannot run fails here rather than
    // on the first picture. Models stored in half precision or quantised are refused, and
    // so is one whose graph makes a tensor of a stored shape larger than the memory the
    // process may take (the engine makes such tensors while it imports the graph).
    // With an expectation, a file whose declared input or whose outputs on that run do
    // not fit it fails with EngineError::message of its mismatch text.
    static OnnxModel load(const std::filesystem::path& file, InputShape shape, std::string failure_prefix,
                          const std::optional<ExpectedNetwork>& expected = std::nullopt);

    OnnxModel(OnnxModel&&) noexcept;
    OnnxModel& operator=(OnnxModel&&) noexcept;
    ~OnnxModel();

    InputShape input_shape() const;

    // Runs the model on one planar input (all of red, then green, then blue, each row by
    // row; input_shape().values() floats). The outputs come in the model's own order.
    std::vector<FloatTensor> run(std::span<const float> input);

  private:
    struct Network;
    explicit OnnxModel(std::unique_ptr<Network> network);
    std::unique_ptr<Network> network_;
};

} // namespace ruvo
