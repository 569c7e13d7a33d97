#pragma once
// Pages whose resource dictionaries other pages share get copies of their own before
// anything is drawn onto them. PDFium names what it adds to a page (a graphics state, a
// font, a picture) in the page's resource dictionaries and then drops the names that
// page does not use: in a dictionary several pages share (as slide decks write them,
// one /ExtGState object for all) each page's edit would take away the names the one
// before added, and the other pages would draw with graphics states that exist nowhere.

#include <filesystem>
#include <stop_token>

#include "engines/pdf/qpdf_objects.h"

namespace ruvo
{

// qpdf's JSON update that gives every page whose /Resources, or any dictionary in it
// (/ExtGState, /Font, /XObject, ...), is inherited from the page tree or named more than
// once in the file a /Resources of its own, whose dictionaries are copies; the objects
// they name (fonts, pictures) stay shared. Null when no page needs it.
nlohmann::json own_page_resources_update(const QpdfObjects& objects);

// `input` with the update above applied, written to `output`; false, writing nothing,
// when no page shares a resource dictionary.
bool give_pages_own_resources(const std::filesystem::path& input, const std::filesystem::path& output,
                              std::stop_token stop = {});

} // namespace ruvo
