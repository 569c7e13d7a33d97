/*
 * Turns a choice of languages into Tesseract arguments, checks that their data files exist and
 * runs the program under a time limit. A caller first gets the data folder from find_tesseract and
 * hands it to one of the two run functions, which return text from standard output or write files
 * named after a base path. Both build their command through tesseract_command, so the thread limit
 * holds for each run. The kCodes table links languages, codes and data file names throughout.
 */
#include "engines/programs/tesseract.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "platform/program_search.h"
#include "text/line_tail.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// The order here is the order in the "-l" argument. A language added to the enum but not here
// would be skipped without an error by ocr_languages and find_tesseract.
constexpr std::array<std::pair<OcrLanguage, std::string_view>, 2> kCodes{{
    {OcrLanguage::Eng, "eng"},
    {OcrLanguage::Amh, "amh"},
}};

// Tesseract's own threads gain nothing on a quiet machine and cost many times its time
// on a busy one; pages are recognised side by side instead, one thread each.
ChildCommand tesseract_command(std::vector<std::string> args)
{
    ChildCommand command = program_command("tesseract", std::move(args));
    command.environment.emplace_back("OMP_THREAD_LIMIT=1");
    return command;
}

bool is_file(const fs::path& path)
{
    struct stat info {
    };
    // stat follows links, so a link to a regular file counts, while a folder of that name or a
    // failed call does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::optional<OcrLanguage> ocr_language_from_code(std::string_view code)
{
    for (const auto& [language, name] : kCodes) {
        if (name == code) return language;
    }
    return std::nullopt;
}

std::string ocr_languages(const std::vector<OcrLanguage>& languages)
{
    std::string joined;
    // Walking the table rather than the request fixes the order and drops duplicates: {Amh, Eng,
    // Amh} gives "eng+amh". An empty request gives an empty string.
    for (const auto& [language, name] : kCodes) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) continue;
        if (!joined.empty()) joined += '+';
        joined += name;
    }
    return joined;
}

fs::path find_tesseract(const std::vector<OcrLanguage>& languages)
{
    // The English data file marks the folder, so it must be there even when only Amh is requested.
    const fs::path tessdata = find_in_bin_dirs("tesseract", fs::path("tessdata") / "eng.traineddata").parent_path();
    if (tessdata.empty()) throw EngineError::message("tessdata folder missing");
    for (const auto& [language, code] : kCodes) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end()) continue;
        // For Amh this looks for "amh.traineddata" in the folder already chosen; other program
        // folders are not searched for it.
        if (!is_file(tessdata / (std::string(code) + ".traineddata")))
            throw EngineError::message("OCR language data for " + std::string(code) +
                                       " is missing. Reinstall the app.");
    }
    return tessdata;
}

std::vector<std::string> tesseract_args(const fs::path& tessdata, const fs::path& picture, const fs::path& base,
                                        const std::vector<OcrLanguage>& languages, bool also_text)
{
    // The base carries no extension, as Tesseract adds one for each output. "pdf" and "txt" name
    // output configurations and have to come after the options.
    std::vector<std::string> args{"--tessdata-dir",
                                  path_arg(tessdata),
                                  path_arg(picture),
                                  path_arg(base),
                                  "-l",
                                  ocr_languages(languages),
                                  "--dpi",
                                  std::to_string(kOcrDpi),
                                  "pdf"};
    if (also_text) args.emplace_back("txt");
    return args;
}

std::vector<std::string> tesseract_stdout_args(const fs::path& tessdata, const fs::path& picture,
                                               const std::vector<OcrLanguage>& languages)
{
    // "stdout" stands where the output base would be, and with no output configuration named
    // Tesseract writes plain text.
    return {"--tessdata-dir", path_arg(tessdata),     path_arg(picture), "stdout", "-l", ocr_languages(languages),
            "--dpi",          std::to_string(kOcrDpi)};
}

std::string run_tesseract_stdout(const fs::path& picture, const fs::path& tessdata,
                                 const std::vector<OcrLanguage>& languages, std::stop_token stop)
{
    const ChildCommand command = tesseract_command(tesseract_stdout_args(tessdata, picture, languages));
    // Empty output is returned as it is and not treated as a failure.
    return run_with_limit(command, "Tesseract", kTesseractTimeLimit, std::move(stop)).stdout_bytes;
}

void run_tesseract(const fs::path& picture, const fs::path& base, const fs::path& tessdata,
                   const std::vector<OcrLanguage>& languages, bool also_text, std::stop_token stop)
{
    const ChildCommand command = tesseract_command(tesseract_args(tessdata, picture, base, languages, also_text));
    RunOutput output = run_with_limit(command, "Tesseract", kTesseractTimeLimit, std::move(stop));
    fs::path pdf = base;
    // Appending keeps dots in the base: "page.1" becomes "page.1.pdf", where replacing the
    // extension would give "page.pdf".
    pdf += ".pdf";
    if (is_file(pdf)) return;
    // Exiting with 0 without its PDF is a failure too, told with what it said.
    LineTail tail(64);
    for (const std::string& line : output.stderr_lines) {
        tail.feed(line);
        // The newline keeps separate error lines from running together. Standard output is fed
        // after them, so it stands last in the tail.
        tail.feed("\n");
    }
    tail.feed(output.stdout_bytes);
    tail.finish();
    throw program_failure("Tesseract", tail.lines(), command.args);
}

} // namespace ruvo
