// GIF through giflib, record by record up to the first image, so that the frames
// after it are never read.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "picture/decode/codecs.h"

namespace ruvo
{
namespace
{

struct MemoryInput {
    Bytes bytes;
    std::size_t at = 0;
};

int read_input(GifFileType* gif, GifByteType* out, int length)
{
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), input->bytes.size() - input->at);
    std::memcpy(out, input->bytes.data() + input->at, count);
    input->at += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

[[noreturn]] void fail(const GifFileType* gif)
{
    const char* text = GifErrorString(gif->Error);
    throw decode_error("GIF", text != nullptr ? text : "damaged file");
}

// Reads one extension; a graphic control extension sets the transparent colour index.
void read_extension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail(gif);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail(gif);
    }
}

// Row order of an interlaced frame: every 8th from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced)
{
    std::vector<std::uint32_t> order;
    order.reserve(height);
    if (!interlaced) {
        for (std::uint32_t y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
    constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    }
    return order;
}

using GifFile = std::unique_ptr<GifFileType, GifCloser>;

GifFile open_gif(MemoryInput& input)
{
    int error = 0;
    GifFile gif(DGifOpen(&input, read_input, &error));
    if (!gif) {
        const char* text = GifErrorString(error);
        throw decode_error("GIF", text != nullptr ? text : "damaged file");
    }
    return gif;
}

// Reads the records up to the first image's descriptor (left in gif->Image); answers the
// transparent colour index its graphic control extension sets, -1 without one.
int read_to_first_frame(GifFileType* gif)
{
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) fail(gif);
        if (record == TERMINATE_RECORD_TYPE) throw decode_error("GIF", "the file holds no image");
        if (record == EXTENSION_RECORD_TYPE) {
            read_extension(gif, transparent);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) fail(gif);
        return transparent;
    }
}

// The logical screen grown to hold the first frame: some writers declare a screen
// smaller than the frame, and the frame is kept whole.
PictureExtent canvas_of(const GifFileType* gif)
{
    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
        throw decode_error("GIF", "the first frame has no pixels");
    return {std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                    std::uint64_t{static_cast<std::uint32_t>(frame.Left)} +
                                        static_cast<std::uint32_t>(frame.Width)),
            std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SHeight, 0)),
                                    std::uint64_t{static_cast<std::uint32_t>(frame.Top)} +
                                        static_cast<std::uint32_t>(frame.Height))};
}

} // namespace

Picture decode_gif(Bytes bytes)
{
    MemoryInput input{bytes, 0};
    const GifFile gif = open_gif(input);
    const int transparent = read_to_first_frame(gif.get());
    const PictureExtent canvas = canvas_of(gif.get());
    check_picture_size(canvas.width, canvas.height);
    const GifImageDesc& frame = gif->Image;
    const auto frame_width = static_cast<std::uint32_t>(frame.Width);
    const auto frame_height = static_cast<std::uint32_t>(frame.Height);
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr) throw decode_error("GIF", "the file has no colour table");

    Picture picture = Picture::blank(static_cast<std::uint32_t>(canvas.width),
                                     static_cast<std::uint32_t>(canvas.height), PixelLayout::Rgba8);
    std::vector<GifPixelType> line(frame_width);
    for (const std::uint32_t y : row_order(frame_height, frame.Interlace)) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) fail(gif.get());
        auto row = picture.row<std::uint8_t>(static_cast<std::uint32_t>(frame.Top) + y);
        for (std::uint32_t x = 0; x < frame_width; ++x) {
            const int index = line[x];
            // Indices past the table are left transparent, like the transparent colour.
            if (index == transparent || index >= colors->ColorCount) continue;
            std::uint8_t* pixel = &row[(static_cast<std::size_t>(frame.Left) + x) * 4];
            pixel[0] = colors->Colors[index].Red;
            pixel[1] = colors->Colors[index].Green;
            pixel[2] = colors->Colors[index].Blue;
            pixel[3] = 255;
        }
    }
    return picture;
}

std::optional<PictureExtent> gif_canvas_size(std::span<const std::uint8_t> head)
{
    try {
        MemoryInput input{head, 0};
        const GifFile gif = open_gif(input);
        read_to_first_frame(gif.get());
        return canvas_of(gif.get());
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

} // namespace ruvo
