/*
 * Installs a fixed set of packages through PackageKit, one install at a time in the process, then
 * looks on the disk for the soffice they brought. install_libreoffice takes the claim first, then
 * gives packagekit_install a callback that passes each progress event through the throttle to the
 * caller's function. The claim ends with the call, also when the install throws.
 */
#include "engines/programs/libreoffice_install.h"

#include <atomic>
#include <mutex>

#include "core/error.h"
#include "engines/programs/libreoffice.h"
#include "platform/packagekit.h"

namespace ruvo
{
namespace
{

std::atomic<bool> installing{false};

// Lets a progress event through when a tenth of a second has passed since the last one,
// and always the one that completes a phase.
class ProgressThrottle
{
  public:
    explicit ProgressThrottle(std::function<void(const nlohmann::ordered_json&)> send) : send_(std::move(send)) {}

    void offer(const PackageProgress& progress)
    {
        const auto now = std::chrono::steady_clock::now();
        const bool phase_changed = progress.phase != last_phase_;
        const bool complete = progress.done == progress.total;
        // Within one phase, unfinished events at 0, 40 and 120 ms send the first and the third;
        // the dropped one does not move last_.
        if (!phase_changed && !complete && now - last_ < std::chrono::milliseconds(100)) return;
        // A phase that reports 5 of 5 twice in a row sends it once, however long after the first
        // the second comes.
        if (!phase_changed && complete && sent_complete_) return;
        last_ = now;
        last_phase_ = progress.phase;
        sent_complete_ = complete;
        if (send_)
            send_({{"phase", progress.phase == PackageProgress::Phase::Download ? "download" : "install"},
                   {"done", progress.done},
                   {"total", progress.total}});
    }

  private:
    std::function<void(const nlohmann::ordered_json&)> send_;
    std::chrono::steady_clock::time_point last_{};
    // Empty until the first event, which therefore counts as a phase change and is sent.
    std::optional<PackageProgress::Phase> last_phase_;
    bool sent_complete_ = false;
};

struct InstallClaim {
    InstallClaim()
    {
        // The exchange sets the flag and reads its old value in one step, so two threads cannot
        // both find it false. A constructor that throws gets no destructor call, so a refused
        // caller leaves the running install's flag set.
        if (installing.exchange(true)) throw EngineError::message("LibreOffice is already being installed");
    }
    ~InstallClaim() { installing = false; }
    InstallClaim(const InstallClaim&) = delete;
    InstallClaim& operator=(const InstallClaim&) = delete;
};

} // namespace

const std::vector<std::string>& libreoffice_packages()
{
    static const std::vector<std::string> packages{"libreoffice-writer-nogui", "libreoffice-calc-nogui",
                                                   "libreoffice-impress-nogui", "libreoffice-draw-nogui"};
    return packages;
}

bool libreoffice_installable()
{
    return packagekit_available();
}

std::optional<std::filesystem::path>
install_libreoffice(const std::function<void(const nlohmann::ordered_json&)>& progress, std::stop_token stop)
{
    const InstallClaim claim;
    ProgressThrottle throttle(progress);
    packagekit_install(
        libreoffice_packages(), [&](const PackageProgress& now) { throttle.offer(now); },
        std::chrono::duration_cast<std::chrono::seconds>(kLibreOfficeInstallLimit), stop);
    return find_soffice(std::nullopt);
}

} // namespace ruvo
