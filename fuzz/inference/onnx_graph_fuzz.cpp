// The ONNX graph reader that fixes a model's input before the inference engine sees it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "inference/onnx_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        // A small allowance, so that the check of stored shapes is reached with every size.
        ruvo::pin_first_input(std::string(reinterpret_cast<const char*>(data), size), {8, 8}, std::size_t{1} << 20);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
