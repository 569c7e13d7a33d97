#pragma once
// Getting an offered update onto the machine: the package downloaded over HTTPS with
// its progress, its minisign signature checked against the program's public key before
// anything else happens to it, the package handed to the system's package installer
// with the administrator's consent, and the program started again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/update_check.h"

namespace ruvo
{

struct DownloadProgress {
    // Once, before the first piece: the length the server announced, when it did.
    std::function<void(std::optional<std::uint64_t> total)> started;
    // For every piece received: its length.
    std::function<void(std::size_t length)> chunk;
};

// Downloads the offer's package into `folder` and checks its signature; answers the
// checked package's path. A failed download or a signature that does not match the
// configured key removes the file and throws (EngineError::Message with the reason;
// a stop request: EngineError::cancelled()).
std::filesystem::path download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                      const std::filesystem::path& folder, const DownloadProgress& progress,
                                      std::stop_token stop = {});

// How a checked package is installed: the program, and the arguments before the
// package's path. By default the administrator's consent through pkexec, then apt-get.
struct PackageInstaller {
    std::filesystem::path program = "/usr/bin/pkexec";
    std::vector<std::string> args = {"/usr/bin/apt-get", "install", "-y", "--no-install-recommends"};
};

// Installs the package. A consent that was refused or dismissed throws
// EngineError::cancelled(); any other failure EngineError::Message
// "the update could not be installed: {reason}".
void install_update(const std::filesystem::path& package, const PackageInstaller& installer = {});

// Asks for the program to start again once it has ended in the ordinary way (its
// windows closed, its children stopped, its single-instance claim released).
void request_restart();
bool restart_requested();

// Starts this program again in place of the running one, with the same arguments.
// Answers only when that fails, by throwing EngineError.
[[noreturn]] void restart_program();

} // namespace ruvo
