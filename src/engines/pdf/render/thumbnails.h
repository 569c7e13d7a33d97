#pragma once
// Small pictures of every page for the page editor, as data URLs the page can show.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace ruvo
{

inline constexpr int thumbnail_page_limit = 500;
inline constexpr std::uint32_t thumbnail_min_width = 40;
inline constexpr std::uint32_t thumbnail_max_width = 400;

// One "data:image/jpeg;base64,..." text per page, in page order, each picture
// `width` pixels wide (clamped to 40-400) at quality 75. Blocking: runs on the
// blocking pool under the PDFium lock. Checks the path first (FileNotFound,
// NotAFile); refuses a PDF of more than 500 pages. A stop request ends the wait
// for the lock or the rendering between pages with Cancelled.
std::vector<std::string> pdf_thumbnails(const std::filesystem::path& path, std::uint32_t width,
                                        std::stop_token stop = {});

} // namespace ruvo
