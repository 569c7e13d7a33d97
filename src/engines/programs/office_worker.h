#pragma once
// One running `ruvo-office-worker`: LibreOffice loaded once through LibreOfficeKit, in a
// process group of its own, converting one document at a time. A stop, the time limit,
// a worker that ends or answers nonsense all end the whole group; such a worker is never
// used again (see office_worker_pool.h for the replacing).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "fs/outputs.h"
#include "platform/child_process.h"
#include "platform/child_session.h"

namespace ruvo
{

// What a worker is started with: the program, LibreOffice's program folder (where its
// kit library lives), the worker's own profile folder and the memory it may take (heap and
// private mappings; none means no limit).
struct OfficeWorkerSetup {
    std::filesystem::path program;
    std::filesystem::path office_dir;
    std::filesystem::path profile;
    std::optional<std::uint64_t> memory_limit;
};

// The one place the worker's command line is made. The worker runs in a sandbox that
// shows it LibreOffice, its profile, its temporary folder and `documents` (seen as the
// sandbox's input folder) and nothing else: a document's links to other files or to the
// network lead nowhere.
ChildCommand office_worker_command(const OfficeWorkerSetup& setup, const std::filesystem::path& temp_dir,
                                   const std::filesystem::path& documents);

// One conversion: the input, the file to write and how. Without an import filter the
// format ("pdf", "odt") picks the export filter for the document's kind; with one, both
// filters are named.
struct OfficeConversion {
    std::filesystem::path input;
    std::filesystem::path output;
    std::string format;
    std::string import_filter;
    std::string import_options;
    std::string export_filter;
};

// The conversion `soffice --convert-to {target} [--infilter={import_filter}]` makes, or
// nothing when the warm worker cannot make it the same way (an import filter whose
// document kind has no known export filter for the target).
std::optional<OfficeConversion> office_conversion(const std::filesystem::path& input,
                                                  const std::filesystem::path& output, std::string_view target,
                                                  const std::optional<std::string>& import_filter);

class OfficeWorker
{
  public:
    // Starts the worker; it loads LibreOffice while the first conversion is sent.
    // Throws EngineError::Io when it cannot be started.
    explicit OfficeWorker(const OfficeWorkerSetup& setup);
    ~OfficeWorker();
    OfficeWorker(const OfficeWorker&) = delete;
    OfficeWorker& operator=(const OfficeWorker&) = delete;

    // Converts one document; false when LibreOffice refused it (the caller judges the
    // output file as for any run). Throws Cancelled on a stop, the time-limit text, the
    // memory message when an allocation failed under the limit, or the text of a worker
    // that ended. After a throw or a refusal the worker is dropped.
    bool convert(const OfficeConversion& conversion, std::chrono::milliseconds limit, std::stop_token stop);

    // Ends the worker's group at once; a conversion running on it fails.
    void kill();
    // The worker's process id, 0 once it has been reaped.
    int pid();
    // False once the worker's process has ended, though not yet reaped (killed from outside
    // while idle, say): such a worker is replaced before a conversion is sent to it.
    bool running();
    // How many documents it has converted.
    int converted() const { return converted_; }

  private:
    // The worker's next line, or nothing once it ended or was ended at the time limit.
    std::optional<std::string> read_within(std::chrono::milliseconds limit, std::atomic<bool>& timed_out);
    // Why the worker's output closed before its reply, as the error to throw.
    [[noreturn]] void throw_ended(std::stop_token stop, bool timed_out, std::chrono::milliseconds limit);
    // Ends the worker whose allocation failed under its limit, with the memory message.
    [[noreturn]] void throw_out_of_memory();

    // Copies the conversion's document under its short name (see office_input_name) and,
    // for a text document, the pictures it names beside it into the folder the worker
    // sees; the conversion as the worker sees it.
    OfficeConversion stage(const OfficeConversion& conversion);

    // Empties the folder the worker sees documents in: nothing of a job stays once it ended.
    void clear_documents();

    WorkDir temp_{WorkDirKind::Office}; // LibreOffice's own temporary files, removed after the worker
    std::filesystem::path documents_;   // in temp_: the one document the worker converts
    std::unique_ptr<ChildSession> child_;
    bool ready_ = false;
    int converted_ = 0;
};

} // namespace ruvo
