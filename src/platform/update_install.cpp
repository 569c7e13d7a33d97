/*
 * Carries an offer from its address to an installed package and a new start of the program.
 * download_update returns the package's path only after the signature check; install_update takes
 * the path it is given as already checked, so it must come second. Restarting has two halves:
 * request_restart only sets a flag for restart_requested to report, while restart_program replaces
 * the running process at once.
 */
#include "platform/update_install.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string_view>

#include "core/error.h"
#include "platform/child_process.h"
#include "platform/minisign.h"

namespace ruvo
{
namespace
{

// pkexec's answers when the administrator's consent was not given.
constexpr int kConsentDismissed = 126;
constexpr int kConsentRefused = 127;

// Atomic so that one thread may ask while another reads. Nothing here sets it back to false.
std::atomic<bool> restart_wanted{false};

std::string package_name(const UpdateOffer& offer)
{
    return "ruvo-update-" + offer.version + ".deb";
}

// The kernel ends each argument with a zero byte, so "a", "" and "b" come back as three entries,
// the empty one included. The list is empty when the file cannot be read.
std::vector<std::string> own_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

} // namespace

std::filesystem::path download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                      const std::filesystem::path& folder, const DownloadProgress& progress,
                                      std::stop_token stop)
{
    if (!offer.url.starts_with("https://"))
        throw EngineError::message("the update's package is not offered over HTTPS");
    const MinisignKey key = read_minisign_key(config.pubkey);
    const std::filesystem::path package = folder / package_name(offer);
    // Removes the file on every way out that throws. It is declared before the stream, so the
    // stream is destroyed, and with it closed, before the removal.
    struct RemoveUnlessKept {
        std::filesystem::path path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            std::error_code ignored;
            if (!keep) std::filesystem::remove(path, ignored);
        }
    } download{package};

    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    if (!out) throw EngineError::io_text("could not write the update to " + folder.string());
    try {
        http::get_streaming(
            offer.url,
            [&](std::string_view piece) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                if (!out) throw EngineError::io_text("could not write the update to " + folder.string());
                if (progress.chunk) progress.chunk(piece.size());
            },
            stop, config.trust,
            [&](std::optional<std::uint64_t> total) {
                if (progress.started) progress.started(total);
            });
    } catch (const http::HttpError& error) {
        throw EngineError::message(std::string("the update could not be downloaded: ") + error.what());
    }
    // Closing flushes what is still buffered, so a full disk may show only now. It must also
    // precede the signature check, which reads the file by its path.
    out.close();
    if (!out) throw EngineError::io_text("could not write the update to " + folder.string());
    verify_minisign_file(key, offer.signature, package);
    download.keep = true;
    return package;
}

void install_update(const std::filesystem::path& package, const PackageInstaller& installer)
{
    ChildCommand command{installer.program, installer.args};
    // apt-get takes an argument with a slash as a local file and a bare name as a package to look
    // up, so the path is made absolute.
    command.args.push_back(std::filesystem::absolute(package).string());
    const ChildResult result = run_child(command, ChildRunOptions{});
    if (result.exit_code == 0) return;
    // These codes mean a missing consent only when pkexec ran; from another installer they are
    // ordinary failures.
    if (installer.program.filename() == "pkexec" &&
        (result.exit_code == kConsentDismissed || result.exit_code == kConsentRefused))
        throw EngineError::cancelled();
    std::string reason =
        result.stderr_tail.empty() ? "exit code " + std::to_string(result.exit_code) : result.stderr_tail.back();
    throw EngineError::message("the update could not be installed: " + reason);
}

void request_restart()
{
    restart_wanted = true;
}

bool restart_requested()
{
    return restart_wanted;
}

void restart_program()
{
    std::vector<std::string> args = own_arguments();
    if (args.empty()) throw EngineError::message("the program could not be started again");
    // The pointers lead into the strings of `args`, which must stay unchanged until execv. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // execv returns only on failure, so errno is read here before another call can change it.
    throw EngineError::io(errno);
}

} // namespace ruvo
