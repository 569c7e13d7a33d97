#pragma once
// The reads of a PDF through PDFium that the program itself asks for (the page editor's
// thumbnails, the form-filling screen's fields, the text that toOffice, the AI
// operations and the table reader work on). Each is a reading (engines/programs/
// job_worker.h): in the program it runs in a short-lived worker, so that a PDF that
// crashes PDFium or takes all memory ends that read only; where no reading runner is
// set (the worker itself) it reads in this process. The answers and errors are those
// of the reads they stand for.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/forms/form_fields.h"
#include "engines/pdf/text/page_text.h"
#include "jobs/engine.h"

namespace ruvo
{

// pdf_thumbnails.
std::vector<std::string> read_thumbnails(const std::filesystem::path& pdf, std::uint32_t width,
                                         std::stop_token stop = {});
// list_form_fields.
std::vector<FormField> read_form_fields(const std::filesystem::path& pdf, std::stop_token stop = {});
// page_texts.
std::vector<std::string> read_page_texts(const std::filesystem::path& pdf, std::stop_token stop = {});
// has_text_layer.
bool read_has_text_layer(const std::filesystem::path& pdf, std::stop_token stop = {});
// page_chars.
std::vector<std::vector<PageChar>> read_page_chars(const std::filesystem::path& pdf, std::stop_token stop = {});

// The worker's side: the answer of the reading named for the job's input, with the
// job's options as its arguments. An unknown name is an error.
nlohmann::json pdf_reading_here(std::string_view reading, const JobContext& context);

} // namespace ruvo
