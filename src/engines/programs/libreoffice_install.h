#pragma once
// Installing LibreOffice for a user who has none, from the system's software store, with
// the progress as the document screen shows it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo
{

// The packages the conversions need: the program and its writer, calc, impress and draw
// filters, without the desktop suite's windows.
const std::vector<std::string>& libreoffice_packages();

inline constexpr std::chrono::minutes kLibreOfficeInstallLimit{60};

// Whether this system can install LibreOffice for the user.
bool libreoffice_installable();

// Installs LibreOffice and answers the soffice found afterwards (nothing when none is).
// `progress` receives {phase: "download" | "install", done, total}, at most ten times a
// second except for the last of a phase. One install at a time: a second one while
// one runs fails with "LibreOffice is already being installed".
std::optional<std::filesystem::path>
install_libreoffice(const std::function<void(const nlohmann::ordered_json&)>& progress, std::stop_token stop = {});

} // namespace ruvo
