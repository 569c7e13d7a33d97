/*
 * Adapts the picture processing to the job queue: options are parsed once into ImageOptions, a
 * plan is derived from them, and the work passes the job's inputs, progress, cancel check and
 * batch position on to process_images.
 */
#include "engines/image/image_job.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "engines/image/image_steps.h"
#include "engines/image/process_images.h"

namespace ruvo
{

JobOutputs run_parsed_image_job(const ImageOptions& options, JobContext& job, const ModelFileFn& model_file)
{
    const std::vector<std::filesystem::path> inputs(job.job.inputs.begin(), job.job.inputs.end());
    return process_images(inputs, job.job.output_dir, options, job.progress, token_cancelled_fn(job.stop), model_file,
                          {job.job.batch_index, job.job.batch_size});
}

JobEngine image_job_engine(ModelFileFn model_file)
{
    // The callables are the parser, the plan and the work, in that order. The work closure owns
    // `model_file`, so the lookup remains available after this function returns.
    return job_engine<ImageOptions>(
        parse_image_options,
        [](const ImageOptions& options) {
            return JobPlan{image_options_combine_inputs(options), image_steps_models(options)};
        },
        [model_file = std::move(model_file)](const ImageOptions& options, JobContext& job) {
            return run_parsed_image_job(options, job, model_file);
        });
}

} // namespace ruvo
