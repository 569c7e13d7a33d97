#pragma once
// The options of a document job and the tables that hang on its target formats.

#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/doc_format.h"

namespace ruvo
{

struct DocOptions {
    DocFormat format = DocFormat::pdf;
    // The soffice program the user chose; absent means automatic detection.
    std::optional<std::filesystem::path> libreoffice_path;
};

// Reads the options the document converter sends. Throws EngineError::InvalidOptions.
// The LibreOffice path is checked as text only; whether it is installed matters only to
// a job that runs LibreOffice.
DocOptions parse_doc_options(const nlohmann::json& options);

// For a job that runs LibreOffice: throws EngineError::InvalidOptions when the configured
// path names something that exists but is not an installed soffice. A path that no
// longer exists passes: find_soffice then looks in the standard places.
void check_configured_soffice(const std::optional<std::filesystem::path>& configured);

} // namespace ruvo
