#include "engines/pdf/ops/run.h"

namespace ruvo
{

void throw_not_available(std::string_view op)
{
    throw EngineError::message("\"" + std::string(op) + "\" is not available in this version yet");
}

void throw_not_available_after_work_dir(std::string_view op)
{
    const WorkDir work;
    throw_not_available(op);
}

void throw_not_available_after_temp_output(const PdfRun& job, std::string_view op)
{
    [[maybe_unused]] const TempFile temp = new_temp_output(job.output_dir);
    throw_not_available(op);
}

} // namespace ruvo
