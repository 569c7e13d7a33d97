#include "app/job_engines/picture_budget.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "app/job_engines/picture_peak.h"
#include "core/error.h"
#include "engines/capture/picture_header.h"
#include "engines/image/image_formats.h"
#include "engines/image/image_options.h"
#include "engines/image/image_step_needs.h"
#include "picture/decode/load_picture.h"
#include "picture/picture.h"
#include "runtime/machine_share.h"
#include "runtime/memory_budget.h"

namespace ruvo
{

namespace
{

// The budget of the machine's memory as it reads now (picture_decode_budget): one for the
// program's run, for its memory does not change; a test that stands another machine's in
// (RUVO_MACHINE_MEMORY) gets that machine's.
MemoryBudget& decode_budget()
{
    // Never destroyed: jobs on other threads may still hold shares while the program ends.
    static auto* const budgets = new std::map<std::uint64_t, MemoryBudget>;
    static auto* const mutex = new std::mutex;
    const std::uint64_t total = picture_decode_budget();
    const std::lock_guard lock(*mutex);
    return budgets->try_emplace(total, total).first->second;
}

// The size of the picture the file decodes to, as its headers declare it; none when they
// tell nothing or declare more pixels than any decoder takes (they refuse it before
// they allocate anything). A GIF decodes to its logical screen grown to hold its first
// frame, which may lie far beyond the screen its header declares.
std::optional<DeclaredSize> declared_size(const std::filesystem::path& picture)
{
    std::ifstream file(picture, std::ios::binary);
    const ReadFileBytes read = [&file](std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
        return bytes;
    };
    auto size = declared_file_picture_size(read, lower_extension(picture));
    if (size && size->width * size->height <= kMaxPicturePixels) {
        // The screen and the first frame's descriptor lie well within a GIF's first bytes.
        constexpr std::size_t kGifHeadBytes = 256 * 1024;
        const std::vector<std::uint8_t> head = read(0, kGifHeadBytes);
        if (head.size() >= 3 && std::equal(head.begin(), head.begin() + 3, "GIF")) {
            const auto canvas = gif_canvas_size(head);
            if (!canvas) return std::nullopt;
            size->width = std::max(size->width, canvas->width);
            size->height = std::max(size->height, canvas->height);
        }
    }
    if (!size || size->width * size->height > kMaxPicturePixels) return std::nullopt;
    return size;
}

// What the work on one input holds at its peak, the logo of a logo watermark included;
// none when the input's or the logo's header tells nothing.
std::optional<std::uint64_t> planned_peak(const std::filesystem::path& input, const ImageOptions& options)
{
    const auto size = declared_size(input);
    if (!size) return std::nullopt;
    std::optional<DeclaredSize> logo;
    if (options.watermark) {
        if (const auto* mark = std::get_if<WatermarkImage>(&*options.watermark)) {
            logo = declared_size(mark->path);
            if (!logo) return std::nullopt;
        }
    }
    return picture_work_peak_bytes(*size, options, logo);
}

} // namespace

std::uint64_t declared_decoded_bytes(const std::filesystem::path& picture)
{
    const auto size = declared_size(picture);
    return size ? decoded_bytes_bound(*size) : 0;
}

PictureWork picture_work(const ImageOptions& options, const std::vector<std::string>& inputs)
{
    constexpr std::uint64_t kInProgramPeak = std::uint64_t{128} << 20;
    PictureWork work;
    work.in_worker = !image_steps_models(options).empty() || image_format_row(options.format).encodes_in_worker;
    for (const std::string& input : inputs) {
        const std::optional<std::uint64_t> peak = planned_peak(input, options);
        work.in_worker = work.in_worker || !peak || *peak > kInProgramPeak;
        work.peak_bytes = std::max(work.peak_bytes, peak.value_or(decode_budget().total()));
    }
    return work;
}

std::shared_ptr<void> reserve_picture_memory(std::uint64_t bytes, std::stop_token stop)
{
    MemoryBudget& budget = decode_budget();
    if (bytes > budget.total()) throw EngineError::message("this picture needs more memory than the app allows");
    if (!budget.take(bytes, stop)) throw EngineError::cancelled();
    return std::shared_ptr<void>(nullptr, [&budget, bytes](void*) { budget.give_back(bytes); });
}

} // namespace ruvo
