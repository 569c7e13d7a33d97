/*
 * Turns the bytes of a stored ONNX model into bytes the inference engine can import at one fixed
 * input size. The caller hands what read_model_file returns to pin_first_input, which parses it,
 * lets two checks refuse the graph and only then edits it and serialises it again. The helpers
 * hand out pointers and references into the parsed graph, so these hold only while that graph
 * lives and the list they point into stays unchanged. Refusals leave as std::runtime_error, and
 * OnnxModel::load puts its failure prefix before their text.
 */
#include "inference/onnx_graph.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// Looks for half precision in the declared inputs and the initializers, then for quantisation in
// the nodes' operators; the first hit throws. It has to run before pin_first_input sets the
// picture's element type to FLOAT, which would hide a half-precision input.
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

// The tensor stored under `name`: an initializer or the value of a Constant node.
const onnx::TensorProto* stored_tensor(const onnx::GraphProto& graph, const std::string& name)
{
    for (const auto& tensor : graph.initializer()) {
        if (tensor.name() == name) return &tensor;
    }
    for (const auto& node : graph.node()) {
        // Other nodes refer to a constant by the name of its output, so that is what is compared,
        // not the node's own name.
        if (node.op_type() != "Constant" || node.output_size() == 0 || node.output(0) != name) continue;
        for (const auto& attribute : node.attribute()) {
            if (attribute.name() == "value" && attribute.has_t()) return &attribute.t();
        }
    }
    // Nothing stored under this name: it may be a graph input or a result computed at run time,
    // whose value cannot be read here.
    return nullptr;
}

// ONNX keeps integers either in the typed int64_data field or packed in raw_data, so both are
// read; another element type gives an empty list.
std::vector<std::int64_t> stored_ints(const onnx::TensorProto& tensor)
{
    if (tensor.data_type() != onnx::TensorProto::INT64) return {};
    if (tensor.int64_data_size() > 0) return {tensor.int64_data().begin(), tensor.int64_data().end()};
    // Only whole values count: 32 raw bytes give 4 integers, and a remainder under 8 bytes is
    // dropped. The memcpy avoids reading int64 values through a pointer that may not be aligned
    // for them.
    std::vector<std::int64_t> values(tensor.raw_data().size() / sizeof(std::int64_t));
    std::memcpy(values.data(), tensor.raw_data().data(), values.size() * sizeof(std::int64_t));
    return values;
}

// A double because it starts the running product in bytes_of_stored_shape. Types not listed count
// as 4 bytes, the width of FLOAT and INT32.
double element_bytes(int type)
{
    switch (type) {
    case onnx::TensorProto::DOUBLE:
    case onnx::TensorProto::INT64:
    case onnx::TensorProto::UINT64:
        return 8;
    case onnx::TensorProto::FLOAT16:
    case onnx::TensorProto::BFLOAT16:
    case onnx::TensorProto::INT16:
    case onnx::TensorProto::UINT16:
        return 2;
    case onnx::TensorProto::INT8:
    case onnx::TensorProto::UINT8:
    case onnx::TensorProto::BOOL:
        return 1;
    default:
        return 4;
    }
}

// The bytes of the tensor a node makes from a shape stored in the file (a
// ConstantOfShape, or at least the stored shape of an Expand); 0 for any other node.
double bytes_of_stored_shape(const onnx::GraphProto& graph, const onnx::NodeProto& node)
{
    const bool filled = node.op_type() == "ConstantOfShape";
    // ConstantOfShape takes its shape as input 0; Expand takes it as input 1, after the tensor to
    // expand.
    const int shape_input = filled ? 0 : 1;
    if ((!filled && node.op_type() != "Expand") || node.input_size() <= shape_input) return 0;
    const onnx::TensorProto* shape = stored_tensor(graph, node.input(shape_input));
    if (shape == nullptr) return 0;
    // The width of a 32-bit float, which ConstantOfShape makes when it has no value attribute; an
    // Expand is counted at this width too.
    double bytes = 4;
    for (const auto& attribute : node.attribute()) {
        if (filled && attribute.name() == "value" && attribute.has_t())
            bytes = element_bytes(attribute.t().data_type());
    }
    // Sizes below 1 count as 1, so that a 0 or -1 cannot make the product zero or negative. The
    // shape [1, 64, 512, 512] at 4 bytes gives 67,108,864. In double, huge sizes keep growing
    // where an integer product would wrap round.
    for (const std::int64_t size : stored_ints(*shape))
        bytes *= static_cast<double>(std::max<std::int64_t>(size, 1));
    return bytes;
}

// Holds each node against the allowance by itself, without adding them up; a tensor of exactly the
// allowance passes.
void refuse_oversized_stored_shapes(const onnx::GraphProto& graph, std::size_t memory_allowance)
{
    for (const auto& node : graph.node()) {
        if (bytes_of_stored_shape(graph, node) > static_cast<double>(memory_allowance)) {
            throw std::runtime_error(kModelTooLarge);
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
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

PinnedGraph pin_first_input(const std::string& stored, InputShape shape, std::size_t memory_allowance)
{
    onnx::ModelProto model;
    if (!model.ParseFromString(stored) || !model.has_graph()) {
        throw std::runtime_error("the file is not an ONNX model");
    }
    onnx::GraphProto& graph = *model.mutable_graph();
    refuse_unrunnable_numbers(graph);
    refuse_oversized_stored_shapes(graph, memory_allowance);

    PinnedGraph pinned;
    auto& tensor = *picture_input(graph).mutable_type()->mutable_tensor_type();
    // Read before the dimensions are cleared below, since the caller compares them with its
    // expectation. A declared [N, 3, 256, 256] with N left open becomes {0, 3, 256, 256}.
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
