/*
 * Loads an ONNX file into OpenCV's dnn module and runs it on the processor. Loading pins the input
 * shape through pin_first_input, compares the declared input with the expectation, imports the
 * graph and then makes a trial run on zeros, whose outputs are compared as well. The trial goes
 * through the same run() that callers use later, so both fail with the same prefixed text. The
 * network, its output names, its shape and the prefix live together in one Network, which run()
 * changes by setting its input.
 */
#include "inference/onnx_model.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>

#include "core/error.h"
#include "inference/onnx_graph.h"
#include "runtime/machine_share.h"

namespace ruvo
{

// The header only declares this type, so code that includes it does not need OpenCV.
struct OnnxModel::Network {
    cv::dnn::Net net;
    std::vector<cv::String> outputs;
    InputShape shape;
    std::string failure_prefix;

    [[noreturn]] void fail(std::string_view reason) const
    {
        throw EngineError::message(failure_prefix + std::string(reason));
    }
};

namespace
{

// The engine reports every failure twice, as a log line and as the exception we turn
// into the job's error; only the second is wanted.
void quiet_engine_log()
{
    // The log level belongs to the whole process, so setting it once is enough however many models
    // are loaded, even from several threads.
    static std::once_flag once;
    std::call_once(once, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
}

// Copies the values out, so the result does not depend on the engine's matrix. A matrix with gaps
// between rows is cloned first, because the copy below reads one unbroken run of floats. The
// exceptions thrown here get their prefix in run().
FloatTensor copy_output(const cv::Mat& output)
{
    if (output.depth() != CV_32F) throw std::runtime_error("the model's output is not 32-bit float");
    const cv::Mat dense = output.isContinuous() ? output : output.clone();
    FloatTensor tensor;
    tensor.shape.assign(dense.size.p, dense.size.p + dense.dims);
    const auto* first = dense.ptr<float>();
    tensor.values.assign(first, first + dense.total() * static_cast<std::size_t>(dense.channels()));
    return tensor;
}

// The dimensions without their leading 1s: [1, 4420, 2] and [4420, 2] name the same result.
std::vector<int> without_leading_ones(const std::vector<int>& shape)
{
    const auto first = std::find_if(shape.begin(), shape.end(), [](int size) { return size != 1; });
    return {first, shape.end()};
}

// A file that declares no shape fits. Otherwise the number of dimensions must agree, and a 0 on
// either side matches any size: declared {0, 3, 256, 256} fits expected {1, 3, 0, 0}, while {1, 1,
// 256, 256} does not.
bool declares_expected_input(const std::vector<std::int64_t>& declared, const ExpectedNetwork& expected)
{
    if (declared.empty()) return true;
    if (declared.size() != expected.input.size()) return false;
    for (std::size_t i = 0; i < declared.size(); ++i) {
        if (declared[i] != 0 && expected.input[i] != 0 && declared[i] != expected.input[i]) return false;
    }
    return true;
}

// Outputs beyond the expected ones are ignored, but the expected ones must come first and in
// order. Unlike in the input check, a 0 is no wildcard here.
bool gives_expected_outputs(const std::vector<FloatTensor>& outputs, const ExpectedNetwork& expected)
{
    if (outputs.size() < expected.outputs.size()) return false;
    for (std::size_t i = 0; i < expected.outputs.size(); ++i) {
        if (without_leading_ones(outputs[i].shape) != without_leading_ones(expected.outputs[i])) return false;
    }
    return true;
}

} // namespace

// Defined here, where Network is complete, because unique_ptr needs the full type to delete it.
OnnxModel::OnnxModel(std::unique_ptr<Network> network) : network_(std::move(network)) {}
OnnxModel::OnnxModel(OnnxModel&&) noexcept = default;
OnnxModel& OnnxModel::operator=(OnnxModel&&) noexcept = default;
OnnxModel::~OnnxModel() = default;

OnnxModel OnnxModel::load(const std::filesystem::path& file, InputShape shape, std::string failure_prefix,
                          const std::optional<ExpectedNetwork>& expected)
{
    quiet_engine_log();
    auto network = std::make_unique<Network>();
    network->shape = shape;
    network->failure_prefix = std::move(failure_prefix);
    try {
        PinnedGraph graph = pin_first_input(read_model_file(file), shape, model_memory_allowance());
        if (expected && !declares_expected_input(graph.declared_input, *expected))
            throw EngineError::message(expected->mismatch);
        network->net = cv::dnn::readNetFromONNX(graph.bytes.data(), graph.bytes.size());
        if (network->net.empty()) throw std::runtime_error("the model could not be imported");
        network->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        network->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        network->outputs.assign(graph.outputs.begin(), graph.outputs.end());
    } catch (const cv::Exception& error) {
        // In a cv::Exception, err is the bare description, while what() adds the source location
        // and error code. This handler stands before the std::exception one, which would also
        // catch it.
        network->fail(error.err.empty() ? error.what() : error.err);
    } catch (const EngineError&) {
        // The mismatch text is the whole message, so it passes on without the failure prefix.
        throw;
    } catch (const std::exception& error) {
        network->fail(error.what());
    }
    OnnxModel model(std::move(network));
    // The engine sizes and compiles its layers on the first run.
    const std::vector<float> zeros(shape.values(), 0.0F);
    const std::vector<FloatTensor> outputs = model.run(zeros);
    if (expected && !gives_expected_outputs(outputs, *expected)) throw EngineError::message(expected->mismatch);
    return model;
}

InputShape OnnxModel::input_shape() const
{
    return network_->shape;
}

std::vector<FloatTensor> OnnxModel::run(std::span<const float> input)
{
    Network& network = *network_;
    if (input.size() != network.shape.values()) network.fail("the input does not match the model's shape");
    try {
        const int sizes[] = {1, 3, network.shape.height, network.shape.width};
        // setInput keeps the matrix, so it gets a copy of its own rather than a view of the caller's buffer.
        network.net.setInput(cv::Mat(4, sizes, CV_32F, const_cast<float*>(input.data())).clone());
        std::vector<cv::Mat> outputs;
        // Asking for the outputs by name makes them come back in the model's order, which
        // gives_expected_outputs relies on.
        network.net.forward(outputs, network.outputs);
        std::vector<FloatTensor> tensors;
        tensors.reserve(outputs.size());
        for (const cv::Mat& output : outputs)
            tensors.push_back(copy_output(output));
        return tensors;
    } catch (const cv::Exception& error) {
        network.fail(error.err.empty() ? error.what() : error.err);
    } catch (const std::exception& error) {
        network.fail(error.what());
    }
}

} // namespace ruvo
