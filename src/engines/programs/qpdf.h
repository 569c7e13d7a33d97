#pragma once
// qpdf, which makes every structural change to a PDF (merge, split, page edits,
// compression, encryption, repair) and counts its pages. Job files that carry a
// password are written private (0600) and removed whatever the outcome.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo
{

class EngineError;

inline constexpr std::chrono::seconds kQpdfTimeLimit{600};

// An absolute path: it starts with "/", so qpdf can never read one as an option.
std::string qpdf_path(const std::filesystem::path& path);
// "--warning-exit-0", "--no-warn": warnings neither fail a run nor reach the user.
std::vector<std::string> qpdf_base_args();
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
