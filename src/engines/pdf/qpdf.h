#pragma once
// Every structural change to a PDF (merge, split, page edits, compression,
// encryption, repair) and the page count are made by running qpdf. Paths are
// always handed over absolute, so no file name can be taken for an option, and
// passwords travel only inside a private job file, never on a command line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/option_names.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

class EngineError;

inline constexpr std::chrono::seconds kQpdfTimeLimit{600};

// "--warning-exit-0", "--no-warn": warnings neither fail a run nor reach the user.
std::vector<std::string> qpdf_base_args();
std::vector<std::string> qpdf_merge_args(const std::vector<std::filesystem::path>& inputs,
                                         const std::filesystem::path& output);
std::vector<std::string> qpdf_split_args(const std::filesystem::path& input, std::string_view range,
                                         const std::filesystem::path& output);
std::vector<std::string> qpdf_compress_args(const std::filesystem::path& input, QualityLevel level,
                                            const std::filesystem::path& output);
std::vector<std::string> qpdf_pages_args(const std::filesystem::path& input, const std::vector<PageEdit>& edits,
                                         const std::filesystem::path& output);
std::vector<std::string> qpdf_repair_args(const std::filesystem::path& input, const std::filesystem::path& output);
// The qpdf job files (--job-json-file) of the two operations that carry a password:
// the base arguments and the password settings. Input and output stay on the
// command line, so any file name works, even one that is not valid UTF-8.
nlohmann::ordered_json qpdf_protect_job(const std::string& password);
nlohmann::ordered_json qpdf_unlock_job(const std::string& password);

// Runs qpdf to its end and returns its standard output. Exit codes 0 and 3 (warnings
// only) succeed; failures are classified by classify_qpdf_error.
std::string run_qpdf(std::vector<std::string> args, std::stop_token stop);
// Writes the job into a 0600 file in a private work folder, runs qpdf on it with the
// input and the output, and removes the folder whatever the outcome.
void run_qpdf_job(const nlohmann::ordered_json& job, const std::filesystem::path& input,
                  const std::filesystem::path& output, std::stop_token stop);

// A wrong password and a file that is no PDF become Unsupported with a short text;
// every other error is returned as it is.
EngineError classify_qpdf_error(const EngineError& error);

std::uint32_t qpdf_page_count(const std::filesystem::path& pdf, std::stop_token stop);
// The number `--show-npages` printed; Unsupported "this file is not a valid PDF" otherwise.
std::uint32_t parse_page_count(std::string_view output);

} // namespace ruvo
