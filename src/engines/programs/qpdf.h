#pragma once
// qpdf, which makes every structural change to a PDF (merge, split, page edits,
// compression, encryption, repair) and counts its pages. Job files that carry a
// password are written private (0600) and removed whatever the outcome.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace ruvo
{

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

// A wrong password and a file that is no PDF become Unsupported with a short text, a
// page tree that loops page_tree_loops(); every other error is returned as it is.
EngineError classify_qpdf_error(const EngineError& error);
// "this PDF is damaged (its page tree loops)": qpdf's own text names the file by its
// full path and the object where it found the loop, which means nothing to the user.
EngineError page_tree_loops();
// Whether qpdf, walking the PDF's page tree as every page edit does, finds it looping.
// Any other failure answers false: it is not this one.
bool page_tree_loops_in(const std::filesystem::path& pdf, std::stop_token stop);
// Runs `body` on the PDF; its failure (a cancel aside) on a PDF whose page tree loops
// becomes page_tree_loops(). PDFium reads such a tree and then fails on a page, or finds
// no page and so no text: neither is the cause to tell.
template <typename Body>
decltype(auto) naming_page_tree_loops(const std::filesystem::path& pdf, std::stop_token stop, Body&& body)
{
    try {
        return body();
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled || !page_tree_loops_in(pdf, std::move(stop))) throw;
        throw page_tree_loops();
    }
}

// One file of a `--split-pages` run and the pages of the input it holds (from 1).
struct QpdfPiece {
    std::filesystem::path path;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
// One `--split-pages=n` run: the input cut into files of n pages each (the last may
// be shorter), written into `folder`, which must be empty; returns them in page order.
// A document without pages gives none.
std::vector<QpdfPiece> qpdf_split_pages(const std::filesystem::path& input, std::uint32_t pages_per_file,
                                        const std::filesystem::path& folder, std::stop_token stop);
// The pages of a piece from the range qpdf put in its name ("split-01-05.pdf",
// "split-07.pdf"); nothing for any other name.
std::optional<QpdfPiece> parse_split_piece(const std::filesystem::path& path);

std::uint32_t qpdf_page_count(const std::filesystem::path& pdf, std::stop_token stop);

// Whether the file is whole as far as its bytes tell: not empty, and "%%EOF" among its
// last 1024 bytes, where every complete PDF has it.
bool ends_like_a_pdf(const std::filesystem::path& pdf);
// Checks a PDF that was just written, before it gets its final name: a program can end
// as if all went well after its writes failed (qpdf does on a full disk). The file must
// end like a PDF and qpdf must open it; when it does not, the error is
// not_enough_space() if its folder is full, else "the PDF was not written completely".
void check_written_pdf(const std::filesystem::path& pdf, std::stop_token stop);
// The number `--show-npages` printed; Unsupported "this file is not a valid PDF" otherwise.
std::uint32_t parse_page_count(std::string_view output);

} // namespace ruvo
