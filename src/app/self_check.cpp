/*
 * Looks up the external programs, libraries and language data the app relies on. parts() pairs
 * each name with a lookup, and run_self_check() runs them in order, going on past a failure so
 * that one run covers the whole list.
 */
#include "app/self_check.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/tesseract.h"
#include "platform/program_search.h"

namespace ruvo
{
namespace
{

// locate must throw when its part is absent: a returned path, even an empty one, counts as found.
struct Part {
    std::string name;
    std::function<std::filesystem::path()> locate;
};

std::vector<Part> parts()
{
    std::vector<Part> list;
    for (const char* program :
         {"pandoc", "typst", "qpdf", "tesseract", "ffmpeg", "ffprobe", "ruvo-office-worker", "ruvo-job-worker"})
        list.push_back({program, [program] { return find_program(program); }});
    list.push_back({"pdfium", [] { return find_in_bin_dirs("pdfium", "libpdfium.so"); }});
    list.push_back({"tessdata", [] { return find_tesseract({OcrLanguage::Eng, OcrLanguage::Amh}); }});
    list.push_back({"libreoffice", [] {
                        const auto found = find_soffice(std::nullopt);
                        // An empty optional is not an exception, so it is turned into one here for
                        // the check to count.
                        if (!found) throw EngineError::message(engine_missing_message("libreoffice"));
                        return *found;
                    }});
    return list;
}

} // namespace

int run_self_check(std::ostream& out)
{
    int missing = 0;
    for (const Part& part : parts()) {
        try {
            out << part.name << ": " << part.locate().string() << '\n';
        } catch (const std::exception& error) {
            ++missing;
            out << part.name << ": missing: " << error.what() << '\n';
        }
    }
    out << (missing == 0 ? "self-check passed\n" : "self-check failed\n");
    return missing == 0 ? 0 : 1;
}

} // namespace ruvo
