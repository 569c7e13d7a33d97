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

#include "engines/pdf/qpdf_objects.h"

namespace ruvo
{

// How many times the terms (folded as folded_term folds them) occur in what each page
// carries, one count per page in document order. Letter case is ignored.
std::vector<std::uint64_t> carried_matches(const std::filesystem::path& input, const std::vector<std::u32string>& terms,
                                           std::stop_token stop = {});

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
