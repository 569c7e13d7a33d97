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
DocOptions parse_doc_options(const nlohmann::json& options);

} // namespace ruvo
