#pragma once
// The ODS package: mimetype, manifest and content, written text by text.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engines/sheets/sheet.h"

namespace ruvo {

class EngineError;

// Creates (or replaces) the file and writes the package into it.
void write_ods(const std::vector<Sheet>& sheets, const std::filesystem::path& path);
// The whole content.xml of the sheets.
std::string ods_content_xml(const std::vector<Sheet>& sheets);
// The text with XML's markup characters escaped and the control characters XML forbids removed.
std::string xml_text(std::string_view text);
// One character's escaped form: "&quot;", "&amp;", "&lt;", "&gt;", or the character itself.
std::string xml_escape_char(char c);
// "could not write the ODS file: {reason}".
EngineError ods_write_error(std::string_view reason);

}  // namespace ruvo
