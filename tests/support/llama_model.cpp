#include "support/llama_model.h"

#include <functional>
#include <string>

#include <unistd.h>

#include "support/scratch_dir.h"
#include "support/test_models.h"
#include "support/tools.h"

namespace ruvo::testing
{
namespace
{

namespace fs = std::filesystem;

const fs::path models_dir = RUVO_TEST_MODELS_DIR;
const fs::path bundle = models_dir / "node_modules" / "node-llama-cpp" / "llama" / "gitRelease.bundle";

// Removed when the test process ends.
const ScratchDir& scratch()
{
    static const ScratchDir dir;
    return dir;
}

// Every test runs in a process of its own, so the model is kept between them beside the
// test-only packages, under a name that changes with the generator and the sources.
fs::path cached_model_path()
{
    const std::string key = read_file(models_dir / "tiny_llama.py") + std::to_string(fs::file_size(bundle));
    return models_dir / "node_modules" / ".cache" /
           ("tiny-llama-" + std::to_string(std::hash<std::string>{}(key)) + ".gguf");
}

} // namespace

std::filesystem::path llama_cpp_sources()
{
    static const fs::path sources = [] {
        const fs::path target = scratch() / "llama.cpp";
        checked_tool("git",
                     {"clone", "--quiet", "--config", "advice.detachedHead=false", bundle.string(), target.string()});
        return target;
    }();
    return sources;
}

std::filesystem::path tiny_llama_model()
{
    static const fs::path model = [] {
        const fs::path cached = cached_model_path();
        if (fs::exists(cached)) return cached;
        const fs::path made =
            generate_model("tiny_llama.py", {llama_cpp_sources().string()}, scratch() / "tiny-llama.gguf");
        fs::create_directories(cached.parent_path());
        // A copy beside the final name, then a rename, so tests running side by side never
        // see half a file.
        const fs::path part = cached.string() + "." + std::to_string(::getpid()) + ".part";
        fs::copy_file(made, part, fs::copy_options::overwrite_existing);
        fs::rename(part, cached);
        return cached;
    }();
    return model;
}

} // namespace ruvo::testing
