/*
 * Turns a preview value into the JSON object that describes it, a kind tag first and the held
 * alternative's own fields after it. std::visit picks the PreviewWriter overload for whichever
 * alternative the variant holds, so each alternative needs an overload it can be passed to or the
 * build fails.
 */
#include "engines/capture/preview_info.h"

namespace ruvo
{
namespace
{

struct PreviewWriter {
    nlohmann::ordered_json operator()(const PreviewImage& image) const
    {
        // Since each inner list is a pair starting with a string, the outer list becomes an
        // object, not an array.
        return {{"kind", "image"}, {"path", image.path}, {"width", image.width}, {"height", image.height}};
    }
    nlohmann::ordered_json operator()(const PreviewText& text) const { return {{"kind", "text"}, {"text", text.text}}; }
    nlohmann::ordered_json operator()(const PreviewColor& color) const
    {
        return {{"kind", "color"}, {"hex", color.hex}};
    }
    nlohmann::ordered_json operator()(const PreviewVideo& video) const
    {
        return {{"kind", "video"}, {"path", video.path}};
    }
    nlohmann::ordered_json operator()(const PreviewError& error) const
    {
        return {{"kind", "error"}, {"message", error.message}};
    }
    nlohmann::ordered_json operator()(const PreviewNotice& notice) const
    {
        // An absent action is written as null, so the key is there either way.
        return {{"kind", "notice"},
                {"message", notice.message},
                {"action", notice.action ? nlohmann::ordered_json(*notice.action) : nlohmann::ordered_json(nullptr)}};
    }
};

} // namespace

nlohmann::ordered_json preview_info_json(const PreviewInfo& info)
{
    return std::visit(PreviewWriter{}, info);
}

} // namespace ruvo
