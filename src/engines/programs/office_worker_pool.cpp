#include "engines/programs/office_worker_pool.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "core/error.h"
#include "engines/programs/libreoffice.h"
#include "platform/folders.h"
#include "platform/program_search.h"
#include "runtime/machine_share.h"
#include "runtime/processors.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{

constexpr std::string_view worker_program = "ruvo-office-worker";
// Debian's LibreOffice; the worker is built against the kit header of this version.
const fs::path debian_office_dir = "/usr/lib/libreoffice/program";

bool has_kit_library(const fs::path& office_dir)
{
    std::error_code error;
    return fs::is_regular_file(office_dir / "libmergedlo.so", error) ||
           fs::is_regular_file(office_dir / "libsofficeapp.so", error);
}

// One warm LibreOffice per core up to four: each is a whole office (a few hundred MB)
// and a conversion keeps about one core busy.
int default_slots()
{
    return static_cast<int>(std::clamp(usable_processors(), 1u, 4u));
}

struct SharedPool {
    std::mutex mutex;
    std::shared_ptr<OfficeWorkerPool> pool;
    std::optional<WorkDir> profiles; // when there is no user data folder
};

SharedPool& shared_pool()
{
    // Never destroyed: conversions on other threads may still hold it while the program ends.
    static SharedPool* const shared = new SharedPool;
    return *shared;
}

// Workers are started from a thread that lives as long as the program. A sandbox dies
// with the thread that started it (bubblewrap's parent-death signal, which also ends
// what runs inside when bubblewrap itself is killed), and the job threads that ask for
// a worker end once they sit idle: a worker they started died with them, unreaped.
class WorkerStarter
{
  public:
    std::shared_ptr<OfficeWorker> start(const OfficeWorkerSetup& setup)
    {
        std::packaged_task<std::shared_ptr<OfficeWorker>()> task(
            [setup] { return std::make_shared<OfficeWorker>(setup); });
        std::future<std::shared_ptr<OfficeWorker>> started = task.get_future();
        {
            const std::lock_guard lock(mutex_);
            if (!thread_started_) {
                std::thread([this] { serve(); }).detach();
                thread_started_ = true;
            }
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return started.get();
    }

  private:
    [[noreturn]] void serve()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<std::shared_ptr<OfficeWorker>()>> tasks_;
    bool thread_started_ = false;
};

WorkerStarter& worker_starter()
{
    // Never destroyed: its thread serves until the program ends.
    static WorkerStarter* const starter = new WorkerStarter;
    return *starter;
}

} // namespace

OfficeWorkerPool::OfficeWorkerPool(OfficePoolSettings settings)
    : settings_(std::move(settings)), slots_(static_cast<std::size_t>(std::max(1, settings_.slots)))
{
}

OfficeWorkerPool::~OfficeWorkerPool()
{
    stop_all();
}

std::size_t OfficeWorkerPool::take_slot(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    queue_.push_back(ticket);
    const auto free_slot = [this] {
        // A slot whose worker is already warm first.
        const auto warm = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.busy && s.worker; });
        if (warm != slots_.end()) return warm;
        return std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.busy; });
    };
    if (!freed_.wait(lock, stop, [&] { return queue_.front() == ticket && free_slot() != slots_.end(); })) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
        freed_.notify_all(); // the next waiter may now be at the front
        throw EngineError::cancelled();
    }
    queue_.pop_front();
    const auto slot = free_slot();
    slot->busy = true;
    freed_.notify_all();
    return static_cast<std::size_t>(slot - slots_.begin());
}

std::shared_ptr<OfficeWorker> OfficeWorkerPool::worker_for(std::size_t slot)
{
    const std::lock_guard lock(mutex_);
    Slot& entry = slots_.at(slot);
    // One that ended while idle is dropped (reaping it is quick): no conversion is sent
    // to a dead worker.
    if (entry.worker && !entry.worker->running()) entry.worker.reset();
    if (!entry.worker) {
        fs::path profile = settings_.profile_base;
        profile += "-warm" + std::to_string(slot);
        entry.worker = worker_starter().start(
            OfficeWorkerSetup{settings_.program, settings_.office_dir, profile, settings_.memory_limit});
    }
    return entry.worker;
}

void OfficeWorkerPool::give_back(std::size_t slot, bool keep_worker)
{
    std::shared_ptr<OfficeWorker> dropped;
    {
        const std::lock_guard lock(mutex_);
        Slot& entry = slots_.at(slot);
        if (!keep_worker) dropped = std::move(entry.worker);
        entry.busy = false;
    }
    freed_.notify_all();
    // Outside the lock: dropping a worker ends its group and removes its temporary folder.
    dropped.reset();
}

bool OfficeWorkerPool::convert(const OfficeConversion& conversion, std::stop_token stop)
{
    const std::size_t slot = take_slot(stop);
    const std::shared_ptr<const void> held = hold_office_memory(settings_.machine, settings_.memory_limit);
    try {
        const std::shared_ptr<OfficeWorker> worker = worker_for(slot);
        const bool ok = worker->convert(conversion, settings_.time_limit, stop);
        // A document LibreOffice failed on may have left it in a state no later one should meet.
        std::error_code error;
        const bool made = ok && fs::exists(conversion.output, error);
        give_back(slot, made && worker->converted() < settings_.documents_per_worker);
        return ok;
    } catch (...) {
        give_back(slot, false);
        throw;
    }
}

void OfficeWorkerPool::stop_all()
{
    std::vector<std::shared_ptr<OfficeWorker>> idle;
    {
        const std::lock_guard lock(mutex_);
        for (Slot& slot : slots_) {
            if (!slot.worker) continue;
            slot.worker->kill();
            // A busy one is dropped by its conversion, which now fails.
            if (!slot.busy) idle.push_back(std::move(slot.worker));
        }
    }
    idle.clear();
}

std::vector<int> OfficeWorkerPool::worker_pids()
{
    const std::lock_guard lock(mutex_);
    std::vector<int> pids;
    for (Slot& slot : slots_) {
        if (slot.worker && slot.worker->pid() != 0) pids.push_back(slot.worker->pid());
    }
    return pids;
}

std::optional<std::uint64_t> office_memory_limit()
{
    return memory_share(static_cast<std::size_t>(default_slots()));
}

std::shared_ptr<const void> hold_office_memory(MachineShares* machine, std::optional<std::uint64_t> memory_limit)
{
    return machine && memory_limit ? machine->hold_memory(*memory_limit) : nullptr;
}

std::shared_ptr<OfficeWorkerPool> warm_office_for(const fs::path& soffice)
{
    std::error_code error;
    const fs::path office_dir = fs::canonical(soffice, error).parent_path();
    if (error || office_dir != debian_office_dir || !has_kit_library(office_dir)) return nullptr;
    OfficePoolSettings settings;
    try {
        settings.program = find_program(worker_program);
    } catch (const EngineError&) {
        return nullptr;
    }
    settings.office_dir = office_dir;
    settings.slots = default_slots();
    settings.memory_limit = office_memory_limit();
    settings.machine = &machine_shares();

    SharedPool& shared = shared_pool();
    const std::lock_guard lock(shared.mutex);
    const std::optional<fs::path> data = data_home();
    if (!data && !shared.profiles) shared.profiles.emplace();
    settings.profile_base = libreoffice_profile_dir(data, shared.profiles ? shared.profiles->path() : fs::path());
    // A changed data folder or program folder gets workers of its own.
    const bool same = shared.pool && shared.pool->settings().program == settings.program &&
                      shared.pool->settings().profile_base == settings.profile_base;
    if (!same) {
        if (shared.pool) shared.pool->stop_all();
        shared.pool = std::make_shared<OfficeWorkerPool>(std::move(settings));
    }
    return shared.pool;
}

void stop_office_workers()
{
    SharedPool& shared = shared_pool();
    const std::lock_guard lock(shared.mutex);
    if (shared.pool) shared.pool->stop_all();
}

} // namespace ruvo
