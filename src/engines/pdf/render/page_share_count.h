#pragma once
// How many workers are worth starting to share the drawing of one PDF's pages.

#include <cstddef>
#include <filesystem>

namespace ruvo
{

// `wanted`, but no more than the PDF has pages (and at least one): a worker with no page
// to draw costs its start and nothing else. `wanted` as it is when the page count cannot
// be read; the workers then tell what is wrong with the file. The pages are counted only
// when more than one worker is wanted.
std::size_t page_shares_for(const std::filesystem::path& pdf, std::size_t wanted);

} // namespace ruvo
