#pragma once
// What every operation's run sees of its job, and the steps several of them share.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"
#include "jobs/model_need.h"
#include "picture/pictures_pdf.h"

namespace ruvo
{

struct PdfRun {
    const std::vector<std::filesystem::path>& inputs;
    const std::filesystem::path& output_dir;
    std::string stem; // of the first input, for the names of the outputs
    const ProgressFn& progress;
    std::stop_token stop;
    // The image engine, which the picture operations hand their pictures to; empty where
    // none was handed in.
    const PicturesPdfFn& pictures;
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

// An operation whose engine was not handed in (a picture operation without the image
// engine) ends here: "\"{op}\" is not available in this version yet".
[[noreturn]] void throw_not_available(std::string_view op);

} // namespace ruvo
