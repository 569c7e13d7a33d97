#pragma once
// The ODS package: mimetype, manifest and content, written text by text.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/sheet.h"

namespace ruvo
{

class EngineError;

// Creates (or replaces) the file and writes the package into it.
void write_ods(const std::vector<Sheet>& sheets, const std::filesystem::path& path);
// The whole content.xml of the sheets.
std::string ods_content_xml(const std::vector<Sheet>& sheets);
// "could not write the ODS file: {reason}".
EngineError ods_write_error(std::string_view reason);

} // namespace ruvo
