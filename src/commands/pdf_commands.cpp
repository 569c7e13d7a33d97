#include <cstdint>
#include <stdexcept>

#include "commands/command_areas.h"
#include "core/error.h"
#include "engines/pdf/forms/form_fields.h"
#include "engines/pdf/pdf_readings.h"
#include "runtime/runtime.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json pdf_thumbnails_command(CommandCall& call)
{
    const std::string path = call.args.path("path");
    const auto width = call.args.decode<std::uint32_t>("width", [](const nlohmann::json& value) {
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535) {
            throw std::invalid_argument("invalid value: " + value.dump() + ", expected u16");
        }
        return value.get<std::uint32_t>();
    });
    auto urls = run_blocking([&] { return read_thumbnails(path, width); });
    return nlohmann::ordered_json(urls);
}

// The listing answers a missing file or a folder before it waits for the PDF engine. It
// ends (its worker with it) as soon as the page no longer waits for it.
nlohmann::ordered_json pdf_form_fields_command(CommandCall& call)
{
    const std::string path = call.args.path("path");
    try {
        return form_fields_json(run_blocking([&] { return read_form_fields(path, call.stop); }));
    } catch (const EngineError&) {
        throw;
    } catch (const std::exception& failure) {
        throw EngineError::message(std::string("worker crashed: ") + failure.what());
    }
}

} // namespace

void add_pdf_commands(CommandTable& table)
{
    table.add_task("pdf_thumbnails", pdf_thumbnails_command);
    table.add_task("pdf_form_fields", pdf_form_fields_command);
}

} // namespace ruvo
