#include "app/setup.h"

#include "engines/docs/docs_job.h"
#include "engines/models/models.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_options.h"
#include "jobs/engine.h"

namespace ruvo
{

void bind_engines(AppState& app)
{
    // A kind without an engine is refused with "the {kind} tool is not available in this build yet".
    app.jobs->set_model_check([](ModelId id) { return model_installed(id); });
    app.jobs->set_engine(JobKind::Docs, docs_job_engine());
    app.jobs->set_engine(JobKind::Pdf, job_engine<PdfOptions>(
                                           parse_pdf_options,
                                           [](const PdfOptions& options) {
                                               JobPlan plan{pdf_options_combine_inputs(options), {}};
                                               if (const auto model = pdf_options_model(options)) {
                                                   plan.models.push_back(parse_model_id(*model).value());
                                               }
                                               return plan;
                                           },
                                           [](const PdfOptions& options, JobContext& job) {
                                               const std::vector<std::filesystem::path> inputs(job.job.inputs.begin(),
                                                                                               job.job.inputs.end());
                                               return run_pdf_operation(inputs, job.job.output_dir, options,
                                                                        job.progress, job.stop);
                                           }));
}

std::shared_ptr<AppState> make_app_state(std::shared_ptr<EventSink> events)
{
    auto app = std::make_shared<AppState>();
    app->events = events;
    app->jobs = JobQueue::create(std::move(events));
    bind_engines(*app);
    app->prefs.set(load_app_prefs());
    apply_parallel_jobs(app->prefs, *app->jobs);
    return app;
}

bool shut_down_app(AppState& app)
{
    return app.jobs->shut_down(quit_wait);
}

} // namespace ruvo
