#include "engines/pdf/qpdf_args.h"

#include "engines/programs/qpdf.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

std::string positions_text(const std::vector<std::size_t>& positions)
{
    std::string text;
    for (const std::size_t position : positions) {
        if (!text.empty()) text += ',';
        text += std::to_string(position);
    }
    return text;
}

} // namespace

std::vector<std::string> qpdf_merge_args(const std::vector<fs::path>& inputs, const fs::path& output)
{
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--empty", "--pages"});
    for (const fs::path& input : inputs)
        args.push_back(qpdf_path(input));
    args.insert(args.end(), {"--", qpdf_path(output)});
    return args;
}

std::vector<std::string> qpdf_split_args(const fs::path& input, std::string_view range, const fs::path& output)
{
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--empty", "--pages", qpdf_path(input), std::string(range), "--", qpdf_path(output)});
    return args;
}

// qpdf 11.3 cannot set a JPEG quality: it recompresses pictures at its fixed
// quality (libjpeg's 75) and keeps a recompressed picture only when it is smaller.
// The levels differ in which pictures it may touch: none (lossless only), the
// large ones (qpdf's own size thresholds), or all of them. Streams qpdf has not been
// handed again keep their Flate data as stored unless it recompresses them.
std::vector<std::string> qpdf_compress_args(const fs::path& input, QualityLevel level, const fs::path& output,
                                            const PreparedStreams& prepared)
{
    std::vector<std::string> args = qpdf_base_args();
    if (prepared.update) args.push_back(qpdf_update_arg(*prepared.update));
    if (prepared.pictures_and_flate_done) {
        // qpdf's picture pass still runs where it ran before, trying no picture of its own:
        // it writes pages' resources into the pages (3K less on gri's manual).
        if (level != QualityLevel::High)
            args.insert(args.end(), {"--optimize-images", "--oi-min-width=4294967295", "--oi-min-height=4294967295",
                                     "--oi-min-area=4294967295"});
    } else {
        switch (level) {
        case QualityLevel::High:
            break;
        case QualityLevel::Medium:
            args.emplace_back("--optimize-images");
            break;
        case QualityLevel::Low:
            args.insert(args.end(), {"--optimize-images", "--oi-min-width=0", "--oi-min-height=0", "--oi-min-area=0"});
            break;
        }
        args.emplace_back("--recompress-flate");
    }
    args.insert(args.end(),
                {"--compression-level=9", "--object-streams=generate", qpdf_path(input), qpdf_path(output)});
    return args;
}

std::string qpdf_update_arg(const fs::path& update)
{
    return "--update-from-json=" + qpdf_path(update);
}

std::vector<std::string> qpdf_pages_args(const fs::path& input, const std::vector<PageEdit>& edits,
                                         const fs::path& output)
{
    std::vector<std::string> args = qpdf_base_args();
    // Rotations name pages of the output, that is after the reordering.
    for (const unsigned angle : {90U, 180U, 270U}) {
        std::vector<std::size_t> positions;
        for (std::size_t k = 0; k < edits.size(); ++k) {
            if (edits[k].rotate == angle) positions.push_back(k + 1);
        }
        if (!positions.empty()) args.push_back("--rotate=+" + std::to_string(angle) + ":" + positions_text(positions));
    }
    std::string pages;
    for (const PageEdit& edit : edits) {
        if (!pages.empty()) pages += ',';
        pages += std::to_string(edit.page);
    }
    args.insert(args.end(), {"--empty", "--pages", qpdf_path(input), pages, "--", qpdf_path(output)});
    return args;
}

std::vector<std::string> qpdf_repair_args(const fs::path& input, const fs::path& output)
{
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {qpdf_path(input), qpdf_path(output)});
    return args;
}

nlohmann::ordered_json qpdf_protect_job(const std::string& password)
{
    return {{"warningExit0", ""},
            {"noWarn", ""},
            {"encrypt",
             {{"userPassword", password}, {"ownerPassword", password}, {"256bit", nlohmann::ordered_json::object()}}}};
}

nlohmann::ordered_json qpdf_unlock_job(const std::string& password)
{
    return {{"warningExit0", ""}, {"noWarn", ""}, {"password", password}, {"decrypt", ""}};
}

} // namespace ruvo
