#pragma once
// What the job queue needs of the engine of one job kind, and what a running job
// hands to it. Each engine plugs in through one JobEngine, usually made by job_engine:
//
//     JobEngine pdf_job_engine() // engines/pdf/pdf_job.cpp
//     {
//         return job_engine<PdfOptions>(
//             parse_pdf_options,                                    // throws InvalidOptions
//             [](const PdfOptions& o) { return JobPlan{...}; },     // inputs combined? models? secrets?
//             [](const PdfOptions& o, JobContext& job) { ... });    // the job's work
//     }
//
// The options are parsed with the same function twice: when the request is queued
// (so a bad request is refused before any job exists) and again when the job starts.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cancel.h"
#include "jobs/job.h"
#include "jobs/model_need.h"
#include "jobs/page_share.h"

namespace ruvo
{

// The preferences a job keeps from the moment it was queued.
struct JobSettings {
    bool hardware_encoding = true;
};

// What a request's options mean for the queue.
struct JobPlan {
    // One job for all inputs of a request (merging, combining into one file).
    bool one_job_for_all_inputs = false;
    // Required in this order; the first missing one refuses the request.
    std::vector<ModelId> models;
    // The option keys whose values are secret (a password): the job runs with them, but
    // the jobs are listed without them.
    std::vector<std::string> secret_options{};
};

struct JobContext {
    Job job; // a copy, made when the job was queued
    std::stop_token stop;
    JobSettings settings;
    // The fraction done, 0 to 1; clamped, recorded and announced by the queue.
    ProgressFn progress;
    // In one of several workers that share the job's pages: the share it draws, as its
    // parent handed it beside the options (which never carry one); unset: the whole job.
    std::optional<PageShare> page_share;

    bool cancelled() const { return stop.stop_requested(); }
};

using JobOutputs = std::vector<std::filesystem::path>;

struct JobEngine {
    // Parses and validates the options; throws EngineError (InvalidOptions) when they are bad.
    std::function<JobPlan(const nlohmann::json& options)> plan;
    // Does one job's work and answers its outputs, or throws EngineError. Runs on the
    // blocking pool; a stop request should end it soon (child programs are killed by
    // run_child when given the token). Its result is ignored once the job is cancelled.
    std::function<JobOutputs(JobContext& context)> run;
};

template <typename Options>
JobEngine job_engine(std::function<Options(const nlohmann::json&)> parse, std::function<JobPlan(const Options&)> plan,
                     std::function<JobOutputs(const Options&, JobContext&)> run)
{
    return JobEngine{
        [parse, plan](const nlohmann::json& options) { return plan(parse(options)); },
        [parse, run](JobContext& context) { return run(parse(context.job.options), context); },
    };
}

} // namespace ruvo
