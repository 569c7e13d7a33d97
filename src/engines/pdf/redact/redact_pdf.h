#pragma once
// Blacking out words by flattening: a page that holds one of them is replaced by a
// picture of itself with black boxes burnt in, so nothing of it survives as text or
// objects; the other pages are copied as they are. What annotations and form fields
// draw on a page is searched as part of its text and covered like it, a word a
// line-end hyphen splits is found whole, and a term in a text an annotation keeps
// without drawing it (a note's contents) makes its page a picture too, as does one
// anywhere else the page carries (see carried_terms.h). Words drawn where the text
// layer does not see them (a Type 3 glyph, a pattern's cell, an annotation's other
// appearances) are searched as drawn text too, and every place such a drawing draws
// on the page's picture is covered whole (see unseen_drawings.h). A copied page leaves
// the files its notes attach, as the document's own attachments are left, and its
// thumbnail.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/pdf/pdfium/page_edit.h"
#include "engines/pdf/redact/pixel_rect.h"
#include "engines/pdf/render/page_render.h"

namespace ruvo
{

// The terms as they are searched: trimmed, blank ones dropped, order and repeats kept.
std::vector<std::string> redaction_search_list(const std::vector<std::string>& terms);

// The pixels of the page's picture of `size` (drawn as render_page draws it: rotation
// and the visible box applied) that cover the hit box, given in page points as the
// text layer reports it, with its padding; clamped to the picture.
PixelRect hit_pixels(const pdfium::PdfDocument& document, const pdfium::PdfPage& page, const pdfium::PageBox& hit,
                     pdfium::PixelSize size);

// Writes the redacted copy of `input` to `output` and answers how many matches were
// blacked out. Fails with EngineError::Unsupported when no term was found (nothing is
// written then), and with "redaction failed: ..." when a page cannot be read, its
// text cannot be loaded, a hit on it cannot be located, or it cannot be drawn: a
// page is never carried over with text that was not searched or left readable.
std::uint64_t redact_pdf(const std::filesystem::path& input, const std::filesystem::path& output,
                         const std::vector<std::string>& terms, std::stop_token stop = {});

} // namespace ruvo
