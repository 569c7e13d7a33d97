#pragma once
// A page share's job as its operation sees it: the job's own inputs and output folder,
// no pictures or models (a share only draws and reads pages). Also what the join that
// makes the job's output from its shares works with.

#include <filesystem>
#include <vector>

#include "core/error.h"
#include "engines/pdf/ops/run.h"
#include "fs/paths.h"
#include "jobs/engine.h"

namespace ruvo
{

class ShareRun
{
  public:
    explicit ShareRun(const JobContext& context)
        : inputs_(context.job.inputs.begin(), context.job.inputs.end()),
          output_dir_(context.job.output_dir), run_{inputs_,
                                                    output_dir_,
                                                    inputs_.empty() ? std::string() : output_stem(inputs_.front()),
                                                    context.progress,
                                                    context.stop,
                                                    no_pictures_,
                                                    no_models_}
    {
        if (inputs_.empty()) throw EngineError::message("no input");
    }
    ShareRun(const ShareRun&) = delete;
    ShareRun& operator=(const ShareRun&) = delete;

    const PdfRun& run() const { return run_; }

  private:
    std::vector<std::filesystem::path> inputs_;
    std::filesystem::path output_dir_;
    PicturesPdfFn no_pictures_;
    ModelFileFn no_models_;
    PdfRun run_;
};

} // namespace ruvo
