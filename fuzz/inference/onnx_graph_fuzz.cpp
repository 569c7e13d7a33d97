// The ONNX graph reader that fixes a model's input before the inference engine sees it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "inference/onnx_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        ruvo::pin_first_input(std::string(reinterpret_cast<const char*>(data), size), {8, 8});
    } catch (const std::runtime_error&) {
    }
    return 0;
}
