/*
 * Builds qpdf command lines, runs them under a time limit and turns what comes back into page
 * counts, split pieces or short errors. Splitting, counting, job runs and the page-tree check go
 * through run_qpdf, which rewords failures with classify_qpdf_error. check_written_pdf calls the
 * runner itself, because it looks for qpdf's own wording, which the rewording would replace. No
 * state is kept between calls, and a Cancelled error passes through each catch unchanged.
 */
#include "engines/programs/qpdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "fs/file_handle.h"
#include "fs/output_space.h"
#include "fs/outputs.h"
#include "platform/child_process.h"
#include "text/ascii.h"
#include "text/decimal.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Both calls to the runner accept this code beside 0, since commands built without qpdf_base_args
// can still end with it.
constexpr int kExitWarnings = 3;

void write_private_file(const fs::path& path, std::string_view bytes)
{
    // The mode applies only when open creates the file. O_EXCL makes an existing file or link an
    // error, so the bytes never land in a file with wider permissions.
    const FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file) throw EngineError::io(errno);
    write_all(file.get(), bytes);
}

} // namespace

std::string qpdf_path(const fs::path& path)
{
    return fs::absolute(path).native();
}

std::vector<std::string> qpdf_base_args()
{
    return {"--warning-exit-0", "--no-warn"};
}

EngineError classify_qpdf_error(const EngineError& error)
{
    // Lower case lets the searches below match whatever capitals qpdf uses.
    const std::string text = ascii_lower(error.what());
    if (text.find("invalid password") != std::string::npos) return EngineError::unsupported("wrong password");
    for (const char* damaged : {"not a pdf", "unable to find trailer", "can't find pdf header"}) {
        if (text.find(damaged) != std::string::npos) return EngineError::unsupported("this file is not a valid PDF");
    }
    if (text.find("loop detected in /pages") != std::string::npos) return page_tree_loops();
    return error;
}

EngineError page_tree_loops()
{
    return EngineError::message("this PDF is damaged (its page tree loops)");
}

// Relies on run_qpdf having turned qpdf's loop text into page_tree_loops(), and recognises it by
// kind and payload. The page listing itself is dropped.
bool page_tree_loops_in(const fs::path& pdf, std::stop_token stop)
{
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--show-pages", qpdf_path(pdf)});
    try {
        run_qpdf(std::move(args), std::move(stop));
        return false;
    } catch (const EngineError& error) {
        // Swallowing a cancel here would report a stopped check as a tree without loops.
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        return error.kind() == EngineError::Kind::Message && error.payload() == page_tree_loops().payload();
    }
}

std::string run_qpdf(std::vector<std::string> args, std::stop_token stop)
{
    // A missing qpdf is reported as it is, never taken for a damaged file.
    const ChildCommand command = program_command("qpdf", std::move(args));
    try {
        return run_with_limit(command, "qpdf", kQpdfTimeLimit, std::move(stop), {0, kExitWarnings}).stdout_bytes;
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled) throw;
        throw classify_qpdf_error(error);
    }
}

void run_qpdf_job(const nlohmann::ordered_json& job, const fs::path& input, const fs::path& output,
                  std::stop_token stop)
{
    std::string text;
    try {
        // The dump comes before the work folder is made, so a job that cannot be written as JSON
        // leaves nothing on disk.
        text = job.dump();
    } catch (const nlohmann::json::exception&) {
        // Only a password that is not valid UTF-8 gets here; changing it silently would lock the user out.
        throw EngineError::invalid_options("the password must be valid text");
    }
    // Must outlive the run below, because qpdf reads the job file from this folder. Passing the
    // job as a file also keeps its contents out of the argument list, which other local processes
    // can read.
    const WorkDir work;
    const fs::path job_file = work.path() / "job.json";
    write_private_file(job_file, text);
    run_qpdf({"--job-json-file=" + qpdf_path(job_file), qpdf_path(input), qpdf_path(output)}, std::move(stop));
}

std::optional<QpdfPiece> parse_split_piece(const fs::path& path)
{
    const std::string name = path.filename().native();
    constexpr std::string_view prefix = "split-";
    constexpr std::string_view extension = ".pdf";
    if (!name.starts_with(prefix) || !name.ends_with(extension)) return std::nullopt;
    // The subtraction cannot wrap: "split-" holds no ".", so prefix and extension never overlap
    // and the name has at least 10 characters. "split-01-05.pdf" has 15, which leaves the 5 of
    // "01-05".
    const std::string_view range =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - extension.size());
    const std::size_t dash = range.find('-');
    const auto first = parse_decimal<std::uint32_t>(range.substr(0, dash));
    // Without a dash the first substr took the whole range, so "07" gives first and last 7;
    // "01-05" gives 1 and 5.
    const auto last = dash == std::string_view::npos ? first : parse_decimal<std::uint32_t>(range.substr(dash + 1));
    if (!first || !last || *first == 0 || *last < *first) return std::nullopt;
    return QpdfPiece{path, *first, *last};
}

std::vector<QpdfPiece> qpdf_split_pages(const fs::path& input, std::uint32_t pages_per_file, const fs::path& folder,
                                        std::stop_token stop)
{
    // qpdf inserts each piece's page range before ".pdf", so the input is read only once
    // and the pages come back with the files.
    std::vector<std::string> args = qpdf_base_args();
    // The output name "split.pdf" and the "split-" prefix in parse_split_piece belong together;
    // changing one alone makes each piece an unexpected file.
    args.insert(args.end(),
                {"--split-pages=" + std::to_string(pages_per_file), qpdf_path(input), qpdf_path(folder / "split.pdf")});
    run_qpdf(std::move(args), std::move(stop));
    std::vector<QpdfPiece> pieces;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::optional<QpdfPiece> piece = parse_split_piece(entry.path());
        // One foreign name fails the whole call, which is why the folder must start out empty.
        if (!piece) throw EngineError::message("qpdf wrote an unexpected file: " + entry.path().filename().string());
        pieces.push_back(std::move(*piece));
    }
    // Directory iteration has no set order. Comparing the parsed numbers gives page order without
    // relying on zero padding in the names.
    std::sort(pieces.begin(), pieces.end(), [](const QpdfPiece& a, const QpdfPiece& b) { return a.first < b.first; });
    return pieces;
}

std::uint32_t parse_page_count(std::string_view output)
{
    const std::string text = valid_utf8(output);
    // Trimming removes the line end qpdf prints: "12\n" gives 12.
    const std::optional<std::uint32_t> count = parse_decimal<std::uint32_t>(trim_space(text));
    if (!count) throw EngineError::unsupported("this file is not a valid PDF");
    return *count;
}

bool ends_like_a_pdf(const fs::path& pdf)
{
    constexpr off_t kTail = 1024;
    const FileHandle file(::open(pdf.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {
    };
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
    // A 5000-byte file is read from offset 3976; a 300-byte file from 0, as the difference would
    // be negative.
    const off_t start = std::max<off_t>(0, info.st_size - kTail);
    std::string tail(static_cast<std::size_t>(info.st_size - start), '\0');
    const ssize_t got = ::pread(file.get(), tail.data(), tail.size(), start);
    // A read that returns fewer bytes than asked for counts as not whole, even if the marker is
    // among them.
    return got == static_cast<ssize_t>(tail.size()) && tail.find("%%EOF") != std::string::npos;
}

void check_written_pdf(const fs::path& pdf, std::stop_token stop)
{
    // The cheap look at the file's end comes first, and qpdf is started only when it passes.
    bool whole = ends_like_a_pdf(pdf);
    if (whole) {
        // A missing qpdf is reported as it is, not taken for a damaged output.
        const ChildCommand command = program_command("qpdf", {"--show-npages", qpdf_path(pdf)});
        try {
            // Any failure but a cancel or a password refusal, the time limit included, leaves the
            // file counted as incomplete.
            run_with_limit(command, "qpdf", kQpdfTimeLimit, std::move(stop), {0, kExitWarnings});
        } catch (const EngineError& error) {
            if (error.kind() == EngineError::Kind::Cancelled) throw;
            // An encrypted output opens as far as its password: that far is all it can show.
            whole = ascii_lower(error.what()).find("invalid password") != std::string::npos;
        }
    }
    if (whole) return;
    // Made absolute first because a bare "out.pdf" has an empty parent path. Free space is looked
    // at only after the PDF has failed, to choose between the two errors.
    if (folder_out_of_space(fs::absolute(pdf).parent_path())) throw not_enough_space();
    throw EngineError::message("the PDF was not written completely");
}

std::uint32_t qpdf_page_count(const fs::path& pdf, std::stop_token stop)
{
    // No base arguments here: a file qpdf can read with warnings still has its count
    // printed and ends with exit code 3, which run_qpdf takes as success.
    return parse_page_count(run_qpdf({"--show-npages", qpdf_path(pdf)}, std::move(stop)));
}

} // namespace ruvo
