#pragma once
// pandoc's runs for the whole program run: one long-lived `pandoc-service` from the
// program folder compiles pandoc.wasm once and gives every conversion a fresh instance,
// seeing only the folders its own command line names, inside a sandbox that shows
// it nothing of the disk but its program folder and its staging folder. It is started on the first
// conversion, ends with this program (its standard input closes, or its group is
// killed), and a service that has ended is started afresh for the next conversion.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "fs/outputs.h"

namespace ruvo
{

class PandocService
{
  public:
    // `program_name` is looked up in the program folders on every run, so a missing
    // program is reported as the pandoc engine missing and a changed folder starts a new service.
    explicit PandocService(std::string program_name = "pandoc-service");
    ~PandocService();
    PandocService(const PandocService&) = delete;
    PandocService& operator=(const PandocService&) = delete;

    // The one service of this program run.
    static PandocService& shared();

    // Runs pandoc with its command line. Fails with the engine-missing text, "Pandoc
    // failed: " and pandoc's last lines (or how the service ended), the time limit, or
    // Cancelled; the run is ended in the service before either of the last two is thrown.
    void run(const std::vector<std::string>& args, std::chrono::seconds limit, std::stop_token stop);

    // The one folder of the disk the service can see and write besides its own program
    // folder: each run's inputs are staged below it, and its outputs are written there.
    // "{data}/ruvotools/pandoc-runs" (a work folder without a user data folder); made on
    // first use, private, and made afresh (with a new service) when it is gone.
    std::filesystem::path staging_folder();

    // The process id of the running service, 0 when none runs.
    int service_pid();

    struct Session;

  private:
    std::shared_ptr<Session> session_for(const std::filesystem::path& program);
    void ensure_stage(); // with mutex_ held

    std::string program_name_;
    std::mutex mutex_;
    std::shared_ptr<Session> session_;
    std::filesystem::path stage_;
    std::optional<WorkDir> stage_work_; // the staging folder when there is no user data folder
};

// The line that says how a child that ended by a signal ended ("pandoc was ended by
// signal SIGSEGV"), or nothing for an ordinary exit code.
std::string signal_end_line(std::string_view program, int exit_code);

} // namespace ruvo
