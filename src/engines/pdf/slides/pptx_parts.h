#pragma once
// The XML parts of a minimal presentation: one master, one blank layout, one theme,
// and one slide per page showing that page's picture over the whole slide. Each part
// is one line of UTF-8 with its XML declaration.

#include <cstdint>
#include <string>

namespace ruvo::pptx
{

inline constexpr std::uint64_t slide_width_emu = 9144000; // 10 inches of 914400 EMU

// The height every slide gets from the first picture's shape, 1 to 56 inches.
std::uint64_t slide_height_emu(std::uint32_t width_pixels, std::uint32_t height_pixels);

std::string content_types_xml(std::uint32_t slides);
std::string package_rels_xml();
std::string presentation_xml(std::uint32_t slides, std::uint64_t slide_height);
std::string presentation_rels_xml(std::uint32_t slides);
std::string slide_master_xml();
std::string slide_master_rels_xml();
std::string slide_layout_xml();
std::string slide_layout_rels_xml();
std::string theme_xml();
// Slide k counts from 1.
std::string slide_xml(std::uint32_t k, std::uint64_t slide_height);
std::string slide_rels_xml(std::uint32_t k);

} // namespace ruvo::pptx
