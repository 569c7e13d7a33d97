#pragma once
// What every operation's run sees of its job, and the steps several of them share.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/cancel.h"
#include "core/error.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"
#include "jobs/model_need.h"

namespace ruvo
{

// The image engine as the picture operations use it, handed in by the program's setup:
// writes files made of the pictures into the folder as the image-job options (a JSON
// object) ask, and answers their paths.
using PictureFilesFn = std::function<std::vector<std::filesystem::path>(
    const std::vector<std::filesystem::path>& pictures, const std::filesystem::path& output_dir,
    const nlohmann::json& image_options, const ProgressFn& progress, const CancelFn& cancelled)>;

struct PdfRun {
    const std::vector<std::filesystem::path>& inputs;
    const std::filesystem::path& output_dir;
    std::string stem; // of the first input, for the names of the outputs
    const ProgressFn& progress;
    std::stop_token stop;
    // Empty where the program was built without it.
    const PictureFilesFn& pictures;
    // The model store as the AI operations use it; empty where none is bound.
    const ModelFileFn& model_file;

    const std::filesystem::path& input() const { return inputs.front(); }
    // "<stem> (<suffix>)"
    std::string name(std::string_view suffix) const { return stem + " (" + std::string(suffix) + ")"; }
    void report(double fraction) const
    {
        if (progress) progress(fraction);
    }
    void stop_if_cancelled() const
    {
        if (stop.stop_requested()) throw EngineError::cancelled();
    }
};

// Runs `write` with a fresh temporary output and moves the finished file to a free
// name; on any failure the temporary file goes with the guard. A PDF is checked to be
// whole before it is named.
template <typename Write>
std::filesystem::path write_output(const PdfRun& job, const std::string& name, std::string_view ext, Write&& write)
{
    TempFile temp = new_temp_output(job.output_dir);
    write(temp.path());
    job.stop_if_cancelled();
    if (ext == "pdf") check_written_pdf(temp.path(), job.stop);
    return persist_unique_name(std::move(temp), job.output_dir, name, ext);
}

// Operations whose engines are not part of this build yet end here. Those that will
// need a work folder or a temporary output still make it first, so that the clean-up
// runs as it will later.
[[noreturn]] void throw_not_available(std::string_view op);
[[noreturn]] void throw_not_available_after_work_dir(std::string_view op);
[[noreturn]] void throw_not_available_after_temp_output(const PdfRun& job, std::string_view op);

} // namespace ruvo
