#include "inference/onnx_graph.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include <onnx/onnx_pb.h>

namespace ruvo
{
namespace
{

bool is_half_precision(int type)
{
    return type == onnx::TensorProto::FLOAT16 || type == onnx::TensorProto::BFLOAT16;
}

// The engine has no kernels for these operators; an import would fail deep inside it.
bool is_dynamic_quantisation(std::string_view op)
{
    constexpr std::array<std::string_view, 3> ops = {"DynamicQuantizeLinear", "MatMulInteger", "ConvInteger"};
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

void refuse_unrunnable_numbers(const onnx::GraphProto& graph)
{
    const auto half = [](const onnx::TensorProto& tensor) { return is_half_precision(tensor.data_type()); };
    const bool half_input = std::any_of(graph.input().begin(), graph.input().end(), [](const auto& input) {
        return is_half_precision(input.type().tensor_type().elem_type());
    });
    if (half_input || std::any_of(graph.initializer().begin(), graph.initializer().end(), half)) {
        throw std::runtime_error("the model stores its numbers in half precision, which this build cannot run; "
                                 "use the 32-bit model");
    }
    for (const auto& node : graph.node()) {
        if (is_dynamic_quantisation(node.op_type())) {
            throw std::runtime_error("the model is quantised (" + node.op_type() +
                                     "), which this build cannot run; use the 32-bit model");
        }
    }
}

// Older exporters also list the weights among the inputs; the picture is the first
// input that is not one of them.
onnx::ValueInfoProto& picture_input(onnx::GraphProto& graph)
{
    std::unordered_set<std::string> weights;
    for (const auto& tensor : graph.initializer())
        weights.insert(tensor.name());
    for (auto& input : *graph.mutable_input()) {
        if (!weights.contains(input.name())) return input;
    }
    throw std::runtime_error("the model has no input");
}

} // namespace

std::string read_model_file(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot open " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

PinnedGraph pin_first_input(const std::string& stored, InputShape shape)
{
    onnx::ModelProto model;
    if (!model.ParseFromString(stored) || !model.has_graph()) {
        throw std::runtime_error("the file is not an ONNX model");
    }
    onnx::GraphProto& graph = *model.mutable_graph();
    refuse_unrunnable_numbers(graph);

    PinnedGraph pinned;
    auto& tensor = *picture_input(graph).mutable_type()->mutable_tensor_type();
    if (tensor.has_shape()) {
        for (const auto& dim : tensor.shape().dim())
            pinned.declared_input.push_back(dim.has_dim_value() && dim.dim_value() > 0 ? dim.dim_value() : 0);
    }
    tensor.set_elem_type(onnx::TensorProto::FLOAT);
    auto& dims = *tensor.mutable_shape();
    dims.clear_dim();
    for (const int size : {1, 3, shape.height, shape.width})
        dims.add_dim()->set_dim_value(size);

    for (const auto& output : graph.output())
        pinned.outputs.push_back(output.name());
    if (pinned.outputs.empty()) throw std::runtime_error("the model has no output");
    if (!model.SerializeToString(&pinned.bytes)) throw std::runtime_error("the model could not be prepared");
    return pinned;
}

} // namespace ruvo
