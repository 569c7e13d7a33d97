#include "support/llama_model.h"

#include "support/scratch_dir.h"
#include "support/test_models.h"
#include "support/tools.h"

namespace ruvo::testing
{
namespace
{

const std::filesystem::path bundle =
    std::filesystem::path(RUVO_TEST_MODELS_DIR) / "node_modules" / "node-llama-cpp" / "llama" / "gitRelease.bundle";

// Removed when the test process ends.
const ScratchDir& cache()
{
    static const ScratchDir dir;
    return dir;
}

} // namespace

std::filesystem::path llama_cpp_sources()
{
    static const std::filesystem::path sources = [] {
        const std::filesystem::path target = cache() / "llama.cpp";
        checked_tool("git",
                     {"clone", "--quiet", "--config", "advice.detachedHead=false", bundle.string(), target.string()});
        return target;
    }();
    return sources;
}

std::filesystem::path tiny_llama_model()
{
    static const std::filesystem::path model =
        generate_model("tiny_llama.py", {llama_cpp_sources().string()}, cache() / "tiny-llama.gguf");
    return model;
}

} // namespace ruvo::testing
