#pragma once
// LibreOffice kept warm for the whole program run: one worker per slot, each with its own
// profile, started on the first conversion that needs the slot. As many conversions run
// at once as there are slots (the queue's parallel jobs decide how many ask); the others
// wait their turn in order, and a stop ends the wait. A worker that refused a document,
// ended, hung past the time limit, was stopped or has converted `documents_per_worker`
// documents is dropped, so the next conversion on its slot starts a fresh one and no
// conversion waits behind a dead worker.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "engines/programs/office_worker.h"
#include "runtime/machine_share.h"

namespace ruvo
{

struct OfficePoolSettings {
    std::filesystem::path program;    // the worker program
    std::filesystem::path office_dir; // LibreOffice's program folder
    // Slot i keeps its profile in "{profile_base}-warm{i}".
    std::filesystem::path profile_base;
    int slots = 2;
    int documents_per_worker = 100;
    std::chrono::milliseconds time_limit = std::chrono::minutes(10);
    // What each worker may take (see OfficeWorkerSetup); none means no limit.
    std::optional<std::uint64_t> memory_limit;
    // The shares of the machine the running jobs hold (runtime/machine_share.h): each
    // conversion holds its worker's memory_limit of them while it converts, so that a job
    // that starts meanwhile is handed what it leaves. None: conversions hold nothing.
    MachineShares* machine = nullptr;
};

class OfficeWorkerPool
{
  public:
    explicit OfficeWorkerPool(OfficePoolSettings settings);
    ~OfficeWorkerPool();
    OfficeWorkerPool(const OfficeWorkerPool&) = delete;
    OfficeWorkerPool& operator=(const OfficeWorkerPool&) = delete;

    // Converts on the first free slot; see OfficeWorker::convert for what it returns and throws.
    bool convert(const OfficeConversion& conversion, std::stop_token stop);

    // Ends every worker at once, busy or idle; their conversions fail. Later conversions
    // start fresh workers.
    void stop_all();

    // The process ids of the running workers (for tests and diagnostics).
    std::vector<int> worker_pids();

    const OfficePoolSettings& settings() const { return settings_; }

  private:
    struct Slot {
        std::shared_ptr<OfficeWorker> worker;
        bool busy = false;
    };

    std::size_t take_slot(std::stop_token stop);
    std::shared_ptr<OfficeWorker> worker_for(std::size_t slot);
    void give_back(std::size_t slot, bool keep_worker);

    OfficePoolSettings settings_;
    std::mutex mutex_;
    std::condition_variable_any freed_;
    std::vector<Slot> slots_;
    std::list<std::uint64_t> queue_; // waiting conversions, first come first served
    std::uint64_t next_ticket_ = 0;
};

// The program's pool for this soffice, or nothing when the warm route cannot serve it:
// a soffice other than Debian's own (another version), no kit library in its program
// folder, or no worker program. The pool is made on first use and kept for the program run.
// Each of its workers may take an equal share, for the slots, of the memory job workers
// share (memory_share), and holds it of the program's machine_shares() while it converts.
std::shared_ptr<OfficeWorkerPool> warm_office_for(const std::filesystem::path& soffice);

// Ends the program's workers; called once when the program quits.
void stop_office_workers();

} // namespace ruvo
