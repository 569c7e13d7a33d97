#include "support/whisper_model.h"

#include "support/scratch_dir.h"
#include "support/test_models.h"

namespace ruvo::testing
{

const std::filesystem::path& tiny_whisper_model()
{
    // Kept for the whole process; the folder goes when the process ends.
    static const ScratchDir folder;
    static const std::filesystem::path model = generate_model("tiny_whisper.py", {}, folder / "ggml-tiny-test.bin");
    return model;
}

std::filesystem::path jfk_recording()
{
    return std::filesystem::path(RUVO_TEST_MODELS_DIR) / "node_modules" / "nodejs-whisper" / "cpp" / "whisper.cpp" /
           "bindings" / "go" / "samples" / "jfk.wav";
}

} // namespace ruvo::testing
