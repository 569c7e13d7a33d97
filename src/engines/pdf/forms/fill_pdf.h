#pragma once
// The fill operation's work on one PDF: form values, then shapes, pictures and text
// boxes drawn over the pages, saved as a complete new file.

#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "engines/pdf/pdf_options.h"

namespace ruvo
{

// Writes the filled copy of `input` to `output`, which is created only in the last
// step. Holds the PDFium lock for the whole run.
void fill_pdf(const std::filesystem::path& input, const std::filesystem::path& output, const FillSpec& spec,
              std::stop_token stop = {});

// The largest page any box of the spec is drawn on; 0 when it draws nothing.
std::uint64_t last_drawn_page(const FillSpec& spec);

} // namespace ruvo
