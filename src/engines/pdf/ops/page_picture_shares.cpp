#include "engines/pdf/ops/page_picture_shares.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/share_run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfa/pdfa_pages.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"

namespace ruvo
{
namespace fs = std::filesystem;
using nlohmann::json;
namespace
{

// The list of a share's pages, beside their pictures.
constexpr std::string_view kPagesList = "pages.json";

json pdfa_page_json(const PdfaPage& page)
{
    json runs = json::array();
    for (const TextRun& run : page.runs)
        runs.push_back({run.text, run.x, run.y, run.size});
    return {{"image", page.image}, {"width", page.width}, {"height", page.height}, {"runs", std::move(runs)}};
}

PdfaPage pdfa_page_from_json(const json& value)
{
    PdfaPage page{
        value.at("image").get<std::string>(), {}, value.at("width").get<float>(), value.at("height").get<float>()};
    for (const json& run : value.at("runs"))
        page.runs.push_back(
            {run.at(0).get<std::string>(), run.at(1).get<float>(), run.at(2).get<float>(), run.at(3).get<float>()});
    return page;
}

// The share's pages drawn as slide pictures into the run's output folder, and their list.
json draw_slides(const PdfRun& run, PageShare share)
{
    json pages = json::array();
    int number = 0;
    for (const SlidePicture& picture : render_slide_pictures(run.input(), run.progress, run.stop, share)) {
        const std::string name = page_picture_name(++number);
        write_text_file(run.output_dir / name, picture.jpeg);
        pages.push_back({{"image", name}, {"width", picture.width}, {"height", picture.height}});
    }
    return pages;
}

// The share's pages drawn as PDF/A page pictures into the run's output folder and read for
// their text, and their list.
json draw_pdfa_pages(const PdfRun& run, PageShare share)
{
    json pages = json::array();
    for (const PdfaPage& page : render_pdfa_pages(run.input(), run.output_dir, run.progress, run.stop, share))
        pages.push_back(pdfa_page_json(page));
    return pages;
}

// The pages of every share in order, each with the folder its picture is in.
std::vector<std::pair<fs::path, json>> joined_pages(const std::vector<JobOutputs>& shares)
{
    std::vector<std::pair<fs::path, json>> pages;
    for (const JobOutputs& share : shares)
        for (const fs::path& list : share)
            for (json& page : json::parse(read_text_file(list)))
                pages.emplace_back(list.parent_path(), std::move(page));
    return pages;
}

} // namespace

JobOutputs run_page_picture_share(const PdfOptions& options, PageShare share, const JobContext& context)
{
    const ShareRun job(context);
    return io_errors_as_engine_errors([&] {
        const PdfRun& run = job.run();
        const json pages =
            std::holds_alternative<ToSlidesOp>(options) ? draw_slides(run, share) : draw_pdfa_pages(run, share);
        // Text runs hold what PDFium read; a byte that is not UTF-8 must not end the copy.
        write_text_file(run.output_dir / kPagesList, pages.dump(-1, ' ', false, json::error_handler_t::replace));
        run.report(1.0);
        return JobOutputs{run.output_dir / kPagesList};
    });
}

JobOutputs join_page_picture_shares(const JobContext& context, const std::vector<JobOutputs>& shares)
{
    const ShareRun job(context);
    return io_errors_as_engine_errors([&] {
        const std::vector<std::pair<fs::path, json>> pages = joined_pages(shares);
        if (context.job.options.value("op", "") == ToSlidesOp::name) {
            std::vector<SlidePicture> pictures;
            for (const auto& [folder, page] : pages)
                pictures.push_back({read_text_file(folder / page.at("image").get<std::string>()),
                                    page.at("width").get<std::uint32_t>(), page.at("height").get<std::uint32_t>()});
            return JobOutputs{write_slides(job.run(), pictures)};
        }
        // Typst reads the pictures beside its source: each page's is moved there, its
        // name (the page's number) its own among them all.
        const WorkDir work;
        std::vector<PdfaPage> copy;
        for (const auto& [folder, page] : pages) {
            copy.push_back(pdfa_page_from_json(page));
            fs::rename(folder / copy.back().image, work.path() / copy.back().image);
        }
        return JobOutputs{write_pdfa_copy(job.run(), work.path(), copy)};
    });
}

} // namespace ruvo
