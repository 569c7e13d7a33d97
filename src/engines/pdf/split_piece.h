#pragma once
// The check every piece of a split gets before it is named. A full disk while qpdf
// writes cuts a piece short or loses a stretch from its middle, and qpdf still ends as if
// all went well; either way the piece's own bytes show it.

#include <filesystem>

namespace ruvo
{

// Whether the piece is whole as far as its bytes tell: it starts with a PDF header, and
// the "startxref" before its closing "%%EOF" gives the offset of its cross-reference
// section, a table ("xref") or a stream object ("12 0 obj"). A file cut short loses its
// end; one that lost bytes on the way has that section elsewhere than its end says.
bool split_piece_is_whole(const std::filesystem::path& piece);

// Throws unless split_piece_is_whole: not_enough_space() when the output folder is full,
// else "the PDF was not written completely".
void check_split_piece(const std::filesystem::path& piece, const std::filesystem::path& output_folder);

} // namespace ruvo
