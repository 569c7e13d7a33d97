/*
 * Reads the text in a picture by running Tesseract on a PNG of it and tidying what the program
 * prints. The picture is first enlarged by a factor taken from its height, and the PNG lives in a
 * work folder made for that one call.
 */
#include "engines/capture/screen_text.h"

#include "core/error.h"
#include "engines/capture/capture_step.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "picture/encode/png.h"
#include "picture/transform/resample.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

Picture enlarged(const Picture& area)
{
    const std::uint32_t times = ocr_enlargement(area.height);
    if (times == 1) return area;
    return resample(area, area.width * times, area.height * times, ResampleFilter::CatmullRom);
}

void write_region(const Picture& area, const fs::path& path)
{
    capture_step([&] { write_text_file(path, encode_png(enlarged(area), std::nullopt)); });
}

} // namespace

std::uint32_t ocr_enlargement(std::uint32_t height)
{
    // Heights of 400 and 401 become 1200 and 802.
    if (height <= 400) return 3;
    if (height <= 1200) return 2;
    return 1;
}

std::vector<OcrLanguage> ocr_languages_from_codes(const std::vector<std::string>& codes)
{
    std::vector<OcrLanguage> languages;
    for (const std::string& code : codes) {
        // Unknown codes are dropped without an error, while a code given twice stays twice.
        if (const auto language = ocr_language_from_code(code)) languages.push_back(*language);
    }
    if (languages.empty()) languages.push_back(OcrLanguage::Eng);
    return languages;
}

std::string read_screen_text(const Picture& area, const std::vector<OcrLanguage>& languages, std::stop_token stop)
{
    // Looked up first, so a missing program or language fails before the picture is enlarged and
    // written.
    const fs::path tessdata = find_tesseract(languages);
    const WorkDir work;
    const fs::path region = work.path() / "region.png";
    write_region(area, region);
    const std::string output = run_tesseract_stdout(region, tessdata, languages, std::move(stop));
    return std::string(trim_space(valid_utf8(output)));
}

} // namespace ruvo
