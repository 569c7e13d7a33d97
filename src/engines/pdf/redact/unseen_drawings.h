#pragma once
// The copies of a PDF through which the redaction sees what a page's text layer does
// not (see UnseenDrawing in carried_terms.h): one in which each unseen drawing is also
// a page of its own, searched as the pages are, and one in which the drawings that
// hold a term draw nothing, so that a page's picture set against its picture there
// shows every place they draw.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/qpdf_objects.h"
#include "engines/pdf/redact/carried_terms.h"

namespace ruvo
{

// qpdf's JSON update for the copy the redaction reads: no page keeps its thumbnail (a
// copied page would carry a picture of what it once showed), and after the document's
// own pages come one page for each drawing, in order, that draws it alone. Null when
// nothing is to change; EngineError::Message when the page tree cannot take the pages.
nlohmann::json working_copy_update(const QpdfObjects& objects, const std::vector<UnseenDrawing>& drawings);

// qpdf's JSON update in which the streams named draw nothing; their dictionaries stay,
// so that a glyph stays a glyph and a pattern a pattern.
nlohmann::json emptied_drawings_update(const QpdfObjects& objects, const std::vector<std::string>& references);

} // namespace ruvo
