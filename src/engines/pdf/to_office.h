#pragma once
// PDF to an editable document through LibreOffice's PDF import (Markdown through
// Word and pandoc). Pictures of pages without text are refused before LibreOffice
// starts: the user is sent to text recognition instead.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/cancel.h"
#include "core/doc_format.h"

namespace ruvo
{

// True when the first five pages hold more than 30 characters that are not white
// space. Holds the PDFium lock throughout; a protected PDF fails with the password text.
bool has_text_layer(const std::filesystem::path& pdf, std::stop_token stop = {});

// Converts the PDF into the target (docx, odt, rtf, txt or md) and copies the result
// to the destination, which the caller owns and deletes on failure. LibreOffice runs
// under LIBREOFFICE_LOCK in a work folder removed at the end; a stop kills it and
// throws Cancelled.
void pdf_to_document(const std::filesystem::path& soffice, const std::filesystem::path& pdf,
                     const std::filesystem::path& destination, DocFormat target, std::stop_token stop);

// The document route of a PDF, shared by the PDF job and the document job: converts
// into a hidden temporary file in the output folder (reporting 0.1 once it starts, or
// kProgressWorking where LibreOffice runs)
// and moves it to a free name "{stem}.{ext}". Answers the one path written. Any other
// target is InvalidOptions; nothing is left behind on failure or stop.
std::vector<std::filesystem::path> pdf_to_document_outputs(const std::filesystem::path& soffice,
                                                           const std::filesystem::path& pdf,
                                                           const std::filesystem::path& output_dir, DocFormat target,
                                                           const ProgressFn& progress, std::stop_token stop);

} // namespace ruvo
