#pragma once
// A converter that runs for the whole program run as one long-lived service from the
// program folder (pandoc's and Typst's), inside a sandbox that shows it nothing of the
// disk but its program folder and its staging folder. Each run's files are staged into
// a folder of their own below the staging folder, and the service lets each run see only
// the folders its own command line names. The service is started on the first run (or
// early, when the user is about to ask for one), ends with this program (its standard
// input closes, or its group is killed) or, for a service that holds much memory, once
// it has had no run for a while, and a service that has ended is started afresh for the
// next run.
//
// The service reads one JSON request per line, {"id", "cwd", "args"} or {"cancel": id},
// and answers each run with {"id", "code", "lines"} (code null: cancelled).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fs/outputs.h"

namespace ruvo
{

// What tells one service from another.
struct ServiceProgram {
    std::string command;      // in the program folders: "pandoc-service"
    std::string engine;       // as the engine-missing text and the end of a run name it: "pandoc"
    std::string display_name; // as failures name it: "Pandoc"
    std::string runs_folder;  // the staging folder's name: "pandoc-runs"
    // How long the service is kept without a run before it is ended; none: for the program's run.
    std::optional<std::chrono::milliseconds> idle_stop;
};

// pandoc's service holds about half a gigabyte once warm, too much to keep for a
// converter the user may not use again soon; starting it afresh costs a few seconds.
inline const ServiceProgram pandoc_service_program{"pandoc-service", "pandoc", "Pandoc", "pandoc-runs",
                                                   std::chrono::minutes(5)};
inline const ServiceProgram typst_service_program{"typst-service", "typst", "Typst", "typst-runs", std::nullopt};

// A staged path and the path the user knows it by, for the lines a run prints.
using ShownPath = std::pair<std::string, std::string>;

class ProgramService
{
  public:
    // The command is looked up in the program folders on every run, so a missing
    // program is reported as its engine missing and a changed folder starts a new service.
    explicit ProgramService(ServiceProgram program);
    ~ProgramService();
    ProgramService(const ProgramService&) = delete;
    ProgramService& operator=(const ProgramService&) = delete;

    // The services of this program run.
    static ProgramService& pandoc();
    static ProgramService& typst();

    // Runs the converter with its command line. Fails with the engine-missing text,
    // "{display name} failed: " and the converter's last lines (or how the service ended),
    // the time limit, or Cancelled; the run is ended in the service before either of the
    // last two is thrown. In the lines, each staged path of `shown` reads as the user's.
    void run(const std::vector<std::string>& args, std::chrono::seconds limit, std::stop_token stop,
             const std::vector<ShownPath>& shown = {});

    // The one folder of the disk the service can see and write besides its own program
    // folder: each run's inputs are staged below it, and its outputs are written there.
    // "{data}/ruvotools/{runs folder}" (a work folder without a user data folder); made on
    // first use, private, and made afresh (with a new service) when it is gone.
    std::filesystem::path staging_folder();

    // Starts the service now when none runs, warming itself up, so that the first run
    // finds it ready rather than waiting for it to start. The service does its own start
    // at low priority and the runs asked of it at normal priority (a process could not
    // raise its priority back). Whatever fails is left for that run to report. The idle
    // time counts from here, as from a run's end.
    void start_early();

    // The process id of the running service, 0 when none runs.
    int service_pid();

    struct Session;

  private:
    // An early session warms itself up (its command's "--warm-up"). A session taken for a
    // run counts as in use until the run lets go of it (run_done).
    std::shared_ptr<Session> session_for(const std::filesystem::path& program, bool early = false);
    void run_done();
    void ensure_stage(); // with mutex_ held
    // Ends the service once it has had no run for the idle time, until stopped.
    void end_when_idle(std::stop_token stop);

    ServiceProgram program_;
    std::mutex mutex_;
    std::condition_variable_any idle_changed_;
    std::shared_ptr<Session> session_;
    int runs_in_use_ = 0;
    std::chrono::steady_clock::time_point last_used_;
    std::filesystem::path stage_;
    std::optional<WorkDir> stage_work_; // the staging folder when there is no user data folder
    std::jthread idle_watch_;           // last: stopped before the rest goes
};

// One run's own folder below a service's staging folder ("run-XXXXXX"), private, removed
// with everything in it when dropped. Throws EngineError::Io.
class StagedRun
{
  public:
    explicit StagedRun(ProgramService& service);
    ~StagedRun();
    StagedRun(const StagedRun&) = delete;
    StagedRun& operator=(const StagedRun&) = delete;

    const std::filesystem::path& path() const noexcept { return folder_; }

  private:
    std::filesystem::path folder_;
};

// The line that says in words how a child that a signal ended came to its end ("pandoc
// crashed"), or nothing for an ordinary exit code.
std::string signal_end_line(std::string_view program, int exit_code);

} // namespace ruvo
