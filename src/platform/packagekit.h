#pragma once
// Installing the system's own packages through its software store: the PackageKit
// daemon on the system bus, which asks the administrator's consent itself and reports
// the transaction's progress. (Tests point the system bus elsewhere with
// DBUS_SYSTEM_BUS_ADDRESS.)

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace ruvo
{

// Where an install stands: downloading (bytes done of total) or installing.
struct PackageProgress {
    enum class Phase { Download, Install } phase = Phase::Download;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Whether a PackageKit daemon runs or can be started on the system bus.
bool packagekit_available();

// Installs the packages of those names that are not installed yet (the newest of this
// machine's architecture, from trusted sources only). Throws EngineError::cancelled()
// when the administrator's consent was refused or dismissed or on a stop request;
// EngineError::Message otherwise: "the system's software store (PackageKit) is not
// available", "the software store could not install the packages: {details}", or the
// time limit's message.
void packagekit_install(const std::vector<std::string>& names,
                        const std::function<void(const PackageProgress&)>& progress, std::chrono::seconds time_limit,
                        std::stop_token stop = {});

} // namespace ruvo
