#pragma once
// The body of every job of the kind "pdf": one operation over the job's inputs,
// every output written under a hidden temporary name and moved to a free name in
// the output folder once complete. A stop request ends the running program and
// leaves no temporary file and no work folder behind.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/cancel.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "jobs/engine.h"
#include "jobs/model_need.h"

namespace ruvo
{

// Runs the operation; the result lists the files written, in the order of the operation.
std::vector<std::filesystem::path> run_pdf_operation(const std::vector<std::filesystem::path>& inputs,
                                                     const std::filesystem::path& output_dir, const PdfOptions& options,
                                                     const ProgressFn& progress, std::stop_token stop,
                                                     const PicturesPdfFn& pictures = {},
                                                     const ModelFileFn& model_file = {});
// The job runner's entry: reads the job's options again (they may have been queued
// by an older run of the checks, and a picture they name may be gone), then runs them.
std::vector<std::filesystem::path> run_pdf_job(const std::vector<std::filesystem::path>& inputs,
                                               const std::filesystem::path& output_dir, const nlohmann::json& options,
                                               const ProgressFn& progress, std::stop_token stop,
                                               const PicturesPdfFn& pictures = {}, const ModelFileFn& model_file = {});

// A job's work with its options already read.
JobOutputs run_parsed_pdf_job(const PdfOptions& options, JobContext& job, const PicturesPdfFn& pictures,
                              const ModelFileFn& model_file);

// The pdf kind as the job queue takes it; `pictures` serves the operations that start
// from pictures, `model_file` those that run a model.
JobEngine pdf_job_engine(PicturesPdfFn pictures, ModelFileFn model_file);

} // namespace ruvo
