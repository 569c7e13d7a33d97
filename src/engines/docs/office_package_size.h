#pragma once
// How large an office package grows once unpacked, before LibreOffice unpacks it. A ZIP
// package compresses a long run of one character a thousandfold: a 1 MB DOCX can hold a
// gigabyte of text, which LibreOffice reads for a minute into several gigabytes of memory.

#include <cstdint>
#include <filesystem>

namespace ruvo
{

// The most a package's parts may add up to once unpacked. LibreOffice holds a few times
// that in memory while it reads them (one 1 GB text run took it past 3 GB).
inline constexpr std::uint64_t office_unpacked_limit = 512'000'000;

// Throws the memory message ("this document needs more memory than the app allows") for
// a ZIP package whose parts unpack to more than the limit. Anything that is no ZIP
// package passes: the size of what LibreOffice reads from it is the file's own.
void check_office_package_size(const std::filesystem::path& input);

} // namespace ruvo
