// The preview card's buttons: what each does with the content it shows.

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "engines/capture/capture_engine.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"

namespace ruvo
{
namespace
{

// What becomes of the card once an action has succeeded. A failed action throws instead, which
// leaves the card open.
enum class Card { Stays, Closes };

// Answers the card's fate, or none when the action does not fit the content.
using ActionEffect = std::optional<Card> (*)(CaptureDesktop&, const PreviewInfo&);

template <typename Kind> const Kind* content(const PreviewInfo& info)
{
    return std::get_if<Kind>(&info);
}

std::optional<Card> close_card(CaptureDesktop&, const PreviewInfo&)
{
    return Card::Closes;
}

// Loads the file afresh and converts it to RGBA. A load error keeps its text but becomes a plain
// message; it is raised outside the caller's "could not copy the image" handler, so it does not
// get that prefix.
Picture load_picture_to_copy(const std::string& path)
{
    try {
        return into_layout(load_picture_file(path, {}).picture, PixelLayout::Rgba8);
    } catch (const EngineError& error) {
        throw EngineError::message(error.what());
    }
}

std::optional<Card> copy_content(CaptureDesktop& desktop, const PreviewInfo& info)
{
    // The content holds one kind at a time, so at most one of the two lines below fills this.
    // Being optional, it tells an empty text, which is still copied, from content that has no
    // text.
    std::optional<std::string> text;
    if (const auto* shown = content<PreviewText>(info)) text = shown->text;
    if (const auto* shown = content<PreviewColor>(info)) text = shown->hex;
    if (text) {
        try {
            desktop.copy_text(*text);
        } catch (const EngineError& error) {
            throw EngineError::message("could not copy the text: " + std::string(error.what()));
        }
        return Card::Stays;
    }
    if (const auto* image = content<PreviewImage>(info)) {
        const Picture picture = load_picture_to_copy(image->path);
        try {
            desktop.copy_image(picture);
        } catch (const EngineError& error) {
            throw EngineError::message("could not copy the image: " + std::string(error.what()));
        }
        return Card::Stays;
    }
    return std::nullopt;
}

std::optional<Card> edit_content(CaptureDesktop& desktop, const PreviewInfo& info)
{
    if (const auto* image = content<PreviewImage>(info)) {
        // The window is opened before the card's fate is returned, so a failure here leaves the
        // card in place.
        desktop.open_main_with_intent("/screenshot", image->path);
        return Card::Closes;
    }
    if (const auto* video = content<PreviewVideo>(info)) {
        desktop.open_main_with_intent("/recorder", video->path);
        return Card::Closes;
    }
    return std::nullopt;
}

std::optional<Card> delete_file(CaptureDesktop&, const PreviewInfo& info)
{
    std::string path;
    if (const auto* image = content<PreviewImage>(info)) path = image->path;
    if (const auto* video = content<PreviewVideo>(info)) path = video->path;
    // An empty path means the content has no file to delete, and it also keeps an empty path from
    // reaching remove().
    if (path.empty()) return std::nullopt;
    std::error_code failure;
    // remove() answers false both on an error and when the file is already gone. In the second
    // case `failure` stays clear, so a "no such file" error is made for it.
    if (!std::filesystem::remove(path, failure)) {
        throw EngineError::io(failure ? failure : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return Card::Closes;
}

std::optional<Card> open_notice(CaptureDesktop& desktop, const PreviewInfo& info)
{
    const auto* notice = content<PreviewNotice>(info);
    // A notice with any other action counts as not fitting, and the caller reports it as an
    // unknown action.
    if (notice == nullptr || notice->action != "shortcuts") return std::nullopt;
    desktop.open_main_with_intent("/settings", std::nullopt);
    return Card::Closes;
}

struct ActionRow {
    std::string_view action;
    ActionEffect effect;
};
constexpr ActionRow kActions[] = {
    {"close", close_card},   {"copy", copy_content}, {"edit", edit_content},
    {"delete", delete_file}, {"open", open_notice},
};

} // namespace

// Looks the name up in kActions, runs its effect on a copy of the shown content and closes the
// card only after the effect has returned.
void CaptureEngine::preview_action(std::string_view action)
{
    const std::optional<PreviewInfo> shown = last_preview();
    std::optional<Card> card;
    for (const auto& row : kActions) {
        if (row.action != action) continue;
        // Closing works even when nothing has been shown; the PreviewError then only fills the
        // parameter, which close_card ignores. The other actions are skipped without content.
        if (row.action == "close" || shown) card = row.effect(*setup_.desktop, shown.value_or(PreviewError{}));
    }
    // Reached for a name not in the table, for an action that does not fit the content, such as
    // "edit" on a colour, and for one asked for before anything was shown.
    if (!card) throw EngineError::invalid_options("unknown preview action " + std::string(action));
    if (*card == Card::Closes) setup_.desktop->close_preview();
}

} // namespace ruvo
