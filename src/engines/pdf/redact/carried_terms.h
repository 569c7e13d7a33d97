#pragma once
// What a page carries besides the text it draws, as qpdf reads it: the strings of
// the page's dictionary and of everything it reaches (its annotations and
// their actions: addresses, launched and remote files, scripts, the /FS entries naming files),
// and the data of the streams it reaches (its content and that of its forms, comments
// included, and the files its annotations embed). A term there makes the page a
// picture as a drawn one does, so that none of it is carried over. Other pages, the
// page tree and the catalogue are not part of a page; pictures and font programs are
// not searched, nor are names, which are the file's own vocabulary (/Link, /Font).

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/qpdf_objects.h"

namespace ruvo
{

// Drawing instructions that a page's text layer does not take in, though they may draw
// words: a Type 3 glyph's procedure, a tiling pattern's cell, a soft mask's group, and
// an annotation's appearances other than the one its page shows (rollover, down, other
// states, a button's rollover and down icons), all of them for a popup and for an
// annotation flagged invisible or hidden.
struct UnseenDrawing {
    std::string reference;
    // The /Resources its names are looked up in (a dictionary or a reference): its own,
    // else the page's; null when neither has any.
    nlohmann::json resources;
    // The matches in its strings and comments.
    std::uint64_t matches = 0;
};

struct CarriedTerms {
    QpdfObjects objects;
    // How many times the terms occur in what each page carries, in document order.
    std::vector<std::uint64_t> matches;
    // The unseen drawings that may show text (or hold a match), each once...
    std::vector<UnseenDrawing> unseen;
    // ...and, for each page, the indexes of those it reaches.
    std::vector<std::vector<std::size_t>> unseen_on_page;
};

// What each page carries, the terms (folded as folded_term folds them) counted in it.
// Letter case is ignored.
CarriedTerms read_carried_terms(const std::filesystem::path& input, const std::vector<std::u32string>& terms,
                                std::stop_token stop = {});

// Whether drawing instructions may show text: they have an operator that shows a
// string or draws a form.
bool may_show_text(std::string_view drawing);

// A string, name or stream's data as text to search: UTF-16 with its byte-order mark,
// UTF-8 when the bytes are valid UTF-8, else Latin-1.
std::string searchable_text(std::string_view bytes);

// The strings and comments of drawing instructions (a page's content, a form's), one
// to a line; the operators, names and numbers are left out, being no text of the file.
std::string drawn_strings_and_comments(std::string_view data);

// The text a value of qpdf's JSON holds: a string ("u:" text, "b:" hexadecimal bytes)
// or a name ("/Name", "n:/Name" with #xx escapes); empty for anything else.
std::string json_text(const std::string& value);

} // namespace ruvo
