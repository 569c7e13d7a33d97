#pragma once
// The annotation editor's file work: its page cannot touch local files, so it loads
// a picture as a data URL and hands the edited picture back as Base64 to be saved as
// a new PNG beside the one it edited.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "picture/picture.h"

namespace ruvo
{

// Files larger than this are not loaded into the editor.
inline constexpr std::uint64_t kMaxEditorFileBytes = 62'914'560;
// Edited pictures whose decoded pixels would take more than this are refused.
inline constexpr std::uint64_t kMaxEditedPixelBytes = 536'870'912;

// "data:{media type};base64,{the whole file}" for a .png, .jpg, .jpeg, .webp, .gif or
// .bmp file (the name decides, in any letter case; the content is not examined).
// Throws FileNotFound or NotAFile, Unsupported "the editor opens PNG, JPG, WebP, GIF
// and BMP pictures" for another name, Unsupported "this picture is too large to edit",
// or Io.
std::string image_data_url(const std::filesystem::path& path);

struct SavedEdit {
    std::filesystem::path path;
    // The saved picture in 8-bit RGBA, for the clipboard.
    Picture rgba;
};

// Saves the edited picture, canonical Base64 of a picture file, as
// "{stem of original} (edited).png" (numbered when taken) in the original's folder.
// PNG bytes are saved as received; a picture in another format is saved re-encoded as
// PNG, so the file is what its name says. Throws FileNotFound or NotAFile for the
// original, InvalidOptions "the edited picture is damaged" for text that is not
// canonical Base64 of a readable picture of at most kMaxEditedPixelBytes of pixels
// (the size its header declares is checked before decoding), Message "no folder for
// the edited picture", or Io; no temporary file is left behind.
SavedEdit save_annotated(const std::filesystem::path& original, std::string_view png_base64);

} // namespace ruvo
