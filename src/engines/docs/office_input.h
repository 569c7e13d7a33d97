#pragma once
// Whether an office document is what its extension says, before LibreOffice sees it.
// LibreOffice guesses at a file it cannot place and imports anything as text: random
// bytes named .docx would come out as a page of garbage, reported as done.

#include <filesystem>
#include <string_view>

namespace ruvo
{

// Throws EngineError::Unsupported ("not a Word document", "not an Excel workbook", ...)
// when the file of that kind (a lower-cased extension) lacks the container of its
// kind: a ZIP package with the parts of its kind, a compound (OLE) file, an RTF text.
// Kinds without a container of their own (plain text, web pages, CSV) always pass,
// and so do the forms LibreOffice reads under an old kind's name (a web page or RTF
// saved as .doc, a text table saved as .xls), and a password-protected Office
// document, which Office keeps in a compound file.
void check_office_input(const std::filesystem::path& input, std::string_view kind);

} // namespace ruvo
