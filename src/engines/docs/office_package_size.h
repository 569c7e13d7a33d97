#pragma once
// How much markup an office package hands LibreOffice to parse, before LibreOffice starts.
// LibreOffice builds the whole document from its XML parts: Writer takes about 14 bytes of
// memory for each byte of paragraph XML, and minutes for tens of megabytes of it, while a
// ZIP package compresses repeated markup a thousandfold (a 1.3 MB DOCX can hold 450 MB of
// paragraphs). Pictures, video and other stored media are decoded one at a time as they
// are drawn and are not counted: a report of a hundred 4 MB photos passes.

#include <cstdint>
#include <filesystem>

namespace ruvo
{

// The most XML a package's parts may add up to once unpacked. At Writer's cost that
// is about 3.6 GB, past the share a LibreOffice gets on a 16 GB machine with four slots
// (office_memory_limit), and hours of work; a real document is a small part of it.
inline constexpr std::uint64_t office_xml_limit = 256'000'000;

// Throws the memory message ("this document needs more memory than the app allows") for
// a ZIP package whose markup parts unpack to more than office_xml_limit. A part counts
// unless its first bytes show it is no markup (a JPEG, a PNG, a video, a nested package).
// Anything that is no ZIP package passes: what LibreOffice reads from it is the file itself.
void check_office_package_size(const std::filesystem::path& input);

} // namespace ruvo
