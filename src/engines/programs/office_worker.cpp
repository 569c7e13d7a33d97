/*
 * Works out which LibreOffice filters a conversion needs, then carries it out in a long-lived
 * child process that is sent one JSON line per document and answers with one line.
 * office_conversion is a lookup that needs no worker; convert waits for the child's greeting once,
 * stages the document in documents_, sends the request, reads the reply and moves the result out.
 * A stop, the time limit and kill() all work by killing child_, which ends the blocked read, and
 * throw_ended then tells the causes apart. ready_ and converted_ carry over between conversions
 * without a lock, so a worker takes one conversion at a time.
 */
#include "engines/programs/office_worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/libreoffice_profile.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "fs/outputs.h"
#include "platform/sandbox.h"
#include "text/ascii.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{

// A minimum, not a cap: convert takes the larger of this and the caller's limit. A limit of 30
// seconds still leaves 2 minutes for the start, and one of 10 minutes leaves 10.
constexpr std::chrono::milliseconds start_limit = std::chrono::minutes(2);

// Serves both the greeting after the start and the answer to each conversion.
struct Reply {
    bool ok = false;
    std::string error;
    bool out_of_memory = false;
};

// Parsing is told not to throw: a line that is not JSON gives a value that is no object, and so
// nullopt. An "error" that is not a string is ignored and the text stays empty.
std::optional<Reply> parse_reply(const std::string& line)
{
    const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object() || !message.contains("ok") || !message["ok"].is_boolean()) return std::nullopt;
    Reply reply{message["ok"].get<bool>(), {}, message.value("out_of_memory", false) == true};
    if (message.contains("error") && message["error"].is_string()) reply.error = message["error"].get<std::string>();
    return reply;
}

struct ExportFilter {
    std::string_view import_filter;
    std::string_view format;
    std::string_view export_filter;
};

// The export filter soffice picks for a format, by the kind of document the import
// filter makes: a PDF read by Writer, a CSV file read by Calc.
constexpr ExportFilter export_filters[] = {
    {"writer_pdf_import", "pdf", "writer_pdf_Export"},
    {"writer_pdf_import", "odt", "writer8"},
    {"writer_pdf_import", "rtf", "Rich Text Format"},
    {"writer_pdf_import", "docx", "MS Word 2007 XML"},
    {"Text - txt - csv (StarCalc)", "pdf", "calc_pdf_Export"},
    {"Calc MS Excel 2007 XML", "pdf", "calc_pdf_Export"},
    {"MS Excel 97", "pdf", "calc_pdf_Export"},
    {"calc8", "pdf", "calc_pdf_Export"},
};

// The extension is written with its dot and in lower case, because it is compared with the lowered
// result of path::extension().
struct SheetImport {
    std::string_view extension;
    std::string_view import_filter;
};

// The kit of LibreOffice 7.4 fails to load workbooks ("loadComponentFromURL returned an
// empty reference") that soffice converts; they are loaded with their filter named.
constexpr SheetImport sheet_imports[] = {
    {".xlsx", "Calc MS Excel 2007 XML"},
    {".xls", "MS Excel 97"},
    {".ods", "calc8"},
};

// "name:options" split at its first colon.
std::pair<std::string, std::string> split_filter(std::string_view text)
{
    // "calc8" gives "calc8" and an empty second part; "pdf:name:options" gives "pdf" and
    // "name:options". The colon left in the second part is how office_conversion notices export
    // options.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

} // namespace

// For "book.XLSX" to "pdf" with no import filter given, the lowered ".xlsx" selects "Calc MS Excel
// 2007 XML", and that with "pdf" selects "calc_pdf_Export". The same workbook to "odt" matches no
// row, so the result is nullopt. An import filter from the caller takes precedence over the
// extension.
std::optional<OfficeConversion> office_conversion(const fs::path& input, const fs::path& output,
                                                  std::string_view target,
                                                  const std::optional<std::string>& import_filter)
{
    auto [format, export_filter] = split_filter(target);
    if (export_filter.find(':') != std::string::npos) return std::nullopt; // export options: left to soffice
    OfficeConversion conversion{input, output, format, {}, {}, export_filter};
    std::optional<std::string> import = import_filter;
    if (!import) {
        const std::string extension = ascii_lower(input.extension().native());
        for (const SheetImport& row : sheet_imports) {
            if (row.extension == extension) import = std::string(row.import_filter);
        }
    }
    // Without an import filter the kit's saveAs picks the export filter itself.
    if (!import) return export_filter.empty() ? std::optional(conversion) : std::nullopt;
    std::tie(conversion.import_filter, conversion.import_options) = split_filter(*import);
    // An export filter named in the target is kept; the table only fills a gap.
    if (conversion.export_filter.empty()) {
        for (const ExportFilter& row : export_filters) {
            if (row.import_filter == conversion.import_filter && row.format == format) {
                conversion.export_filter = row.export_filter;
            }
        }
    }
    if (conversion.export_filter.empty()) return std::nullopt;
    return conversion;
}

ChildCommand office_worker_command(const OfficeWorkerSetup& setup, const fs::path& temp_dir, const fs::path& documents)
{
    SandboxView view;
    view.program_folder(setup.program)
        .read_only(soffice_install_folder(setup.office_dir / "soffice"))
        .writable(setup.profile)
        .writable(temp_dir)
        .writable_as(documents, sandbox_input_folder);
    std::vector<std::string> args = {"--program-dir", setup.office_dir.native(),
                                     "--profile",     profile_url(setup.profile),
                                     "--temp",        temp_dir.native()};
    // Without a limit the option is left out, not sent as zero.
    if (setup.memory_limit) args.insert(args.end(), {"--memory-limit", std::to_string(*setup.memory_limit)});
    return sandboxed(ChildCommand{setup.program, std::move(args)}, view);
}

// The order of the members matters: documents_ is built from temp_, and child_, declared after
// both, is destroyed before temp_ removes the folder. The child is started last, once its
// documents folder and profile are prepared.
OfficeWorker::OfficeWorker(const OfficeWorkerSetup& setup) : documents_(temp_.path() / "documents")
{
    fs::create_directories(documents_);
    prepare_libreoffice_profile(setup.profile, soffice_install_folder(setup.office_dir / "soffice"));
    child_ = std::make_unique<ChildSession>(office_worker_command(setup, temp_.path(), documents_));
}

// Uses the error_code overloads because it runs in a destructor, possibly while another exception
// is under way, where a throw would end the program. It removes "out" as well, so stage makes that
// folder anew each time.
void OfficeWorker::clear_documents()
{
    std::error_code error;
    for (fs::directory_iterator it(documents_, error), end; !error && it != end; it.increment(error))
        fs::remove_all(it->path(), error);
}

OfficeConversion OfficeWorker::stage(const OfficeConversion& conversion)
{
    // The same folder under two names: the sandbox shows it to the worker as its input folder,
    // while without a sandbox the worker uses the real path. Files are copied through documents_,
    // but the paths sent to the worker start with this one.
    const fs::path seen = sandbox_available() ? sandbox_input_folder : documents_;
    const fs::path name = office_input_name(conversion.input);
    stage_document(conversion.input, documents_, name);
    // A folder of its own keeps the result from overwriting the staged input when both have the
    // same file name.
    fs::create_directories(documents_ / "out");
    OfficeConversion staged = conversion;
    staged.input = seen / name;
    staged.output = seen / "out" / conversion.output.filename();
    return staged;
}

OfficeWorker::~OfficeWorker() = default;

void OfficeWorker::kill()
{
    child_->kill();
}

int OfficeWorker::pid()
{
    return child_->pid();
}

// The caller's thread blocks in read_line while a second one watches the clock. On return the
// jthread's destructor requests a stop, which wakes the wait, and joins, so timed_out is final
// before the caller looks at it.
std::optional<std::string> OfficeWorker::read_within(std::chrono::milliseconds limit, std::atomic<bool>& timed_out)
{
    // Past the limit the worker's group is ended; its output then closes and the read returns.
    std::jthread watchdog([this, limit, &timed_out](std::stop_token finished) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // The predicate is never true, so a spurious wake-up does not end the wait; only the limit
        // or the stop request does. Both give false, hence the check of the token that follows.
        never.wait_for(lock, finished, limit, [] { return false; });
        if (finished.stop_requested()) return;
        timed_out = true;
        child_->kill();
    });
    return child_->read_line();
}

bool OfficeWorker::running()
{
    const int id = pid();
    if (id == 0) return false;
    // The state is the first field after the command name, which ends at the last ')'.
    std::ifstream file("/proc/" + std::to_string(id) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end = stat.rfind(')');
    // In "1234 (a) b) S 1" the last ')' is followed by a space and then the state, so end + 2 is
    // 'S'. 'Z' is a process that ended but was not reaped, 'X' a dead one. If the file is gone,
    // the text is empty and the answer is false.
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

bool OfficeWorker::convert(const OfficeConversion& conversion, std::chrono::milliseconds limit, std::stop_token stop)
{
    // Comes before the callback is registered: on a token already stopped, the callback would run
    // at once and kill a worker that is still usable.
    if (stop.stop_requested()) throw EngineError::cancelled();
    const std::stop_callback on_stop(stop, [this] { child_->kill(); });
    std::atomic<bool> timed_out = false;

    if (!ready_) {
        // Loading LibreOffice is not the document's time: it has a limit of its own.
        const std::optional<std::string> line = read_within(std::max(limit, start_limit), timed_out);
        if (!line) throw_ended(stop, timed_out, std::max(limit, start_limit));
        const std::optional<Reply> hello = parse_reply(*line);
        if (hello && hello->out_of_memory) throw_out_of_memory();
        if (!hello || !hello->ok) {
            child_->kill();
            throw EngineError::message("LibreOffice could not be started: " +
                                       (hello ? hello->error : std::string("its worker did not answer")));
        }
        ready_ = true;
    }

    // The copy of the user's document and what was made of it go with the conversion,
    // whatever its end; the worker itself stays for the next one.
    struct Cleared {
        OfficeWorker& worker;
        ~Cleared() { worker.clear_documents(); }
    } cleared{*this};
    // Cleared already exists here, so a copy that fails halfway is removed too.
    const OfficeConversion staged = stage(conversion);
    const nlohmann::json request = {{"input", profile_url(staged.input)},
                                    {"output", profile_url(staged.output)},
                                    {"format", conversion.format},
                                    {"import_filter", conversion.import_filter},
                                    {"import_options", conversion.import_options},
                                    {"export_filter", conversion.export_filter}};
    // An indent of -1 keeps the request on one line, as the exchange by lines needs. Bytes that
    // are not valid UTF-8 are replaced; by default dump would throw on them.
    child_->write_line(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    const std::optional<std::string> line = read_within(limit, timed_out);
    if (!line) throw_ended(stop, timed_out, limit);
    const std::optional<Reply> reply = parse_reply(*line);
    if (!reply) {
        child_->kill();
        throw EngineError::message("LibreOffice's worker gave an answer it should not: " + line->substr(0, 200));
    }
    if (reply->out_of_memory) throw_out_of_memory();
    // Counts answers, refusals included; the pool compares the number with documents_per_worker to
    // retire a worker.
    ++converted_;
    // What the worker wrote is moved to where the caller looks for it.
    const fs::path written = documents_ / "out" / conversion.output.filename();
    std::error_code error;
    if (reply->ok && fs::exists(written, error)) {
        fs::create_directories(conversion.output.parent_path(), error);
        // A rename cannot cross file systems, so a result bound for another one is copied instead,
        // and clear_documents removes the original.
        fs::rename(written, conversion.output, error);
        if (error) copy_onto(written, conversion.output);
    }
    return reply->ok;
}

void OfficeWorker::throw_out_of_memory()
{
    // LibreOffice cannot go on sensibly once an allocation failed; it is not waited for.
    child_->kill();
    throw EngineError::message(std::string(document_memory_message));
}

// A stop is tested before the time limit because both may have happened, and a cancelled job
// should not report a timeout. With neither, the worker ended by itself and its exit code is all
// there is to tell.
void OfficeWorker::throw_ended(std::stop_token stop, bool timed_out, std::chrono::milliseconds limit)
{
    const int code = child_->wait();
    if (stop.stop_requested()) throw EngineError::cancelled();
    if (timed_out) {
        // The cast drops fractions: 90,500 ms is reported as 90 seconds.
        throw EngineError::message(
            time_limit_message("LibreOffice", std::chrono::duration_cast<std::chrono::seconds>(limit)));
    }
    std::string how = signal_end_line("LibreOffice", code);
    if (how.empty()) how = "LibreOffice ended unexpectedly (exit code " + std::to_string(code) + ")";
    // Only the end itself: what LibreOffice printed before is rarely about this file.
    throw EngineError::message(how + " while converting this file. Try again; if it happens again, the file may be "
                                     "damaged.");
}

} // namespace ruvo
