/*
 * Builds the qpdf JSON updates from which redact_pdf writes its temporary copies of the input. One
 * drops page thumbnails and gives each unseen drawing a page of its own, so that its text can be
 * searched like a page's. The other replaces the data of the drawings that hold a term, so that
 * comparing pictures shows where they draw. Both gather changed objects by key, edit copies of the
 * parsed values, and end in update_of.
 */
#include "engines/pdf/redact/unseen_drawings.h"

#include <cstdint>

#include "core/error.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;

Json update_of(const QpdfObjects& objects, Json changes)
{
    // With null, redact_pdf writes no working copy and reads the input itself.
    if (changes.empty()) return nullptr;
    return {{"qpdf", Json::array({objects.header(), std::move(changes)})}};
}

[[noreturn]] void cannot_add_pages()
{
    throw EngineError::message("the drawings of the pages could not all be searched");
}

// The reference of the page tree's root, from the trailer's catalogue.
std::string page_tree_root(const QpdfObjects& objects)
{
    const Json& catalog = objects.trailer().is_object() ? objects.trailer().value("/Root", Json()) : Json();
    const Json* catalog_value = is_reference(catalog) ? objects.value(catalog.get<std::string>()) : nullptr;
    if (catalog_value == nullptr || !catalog_value->is_object()) cannot_add_pages();
    const Json root = catalog_value->value("/Pages", Json());
    if (!is_reference(root)) cannot_add_pages();
    return root.get<std::string>();
}

} // namespace

Json working_copy_update(const QpdfObjects& objects, const std::vector<UnseenDrawing>& drawings)
{
    Json changes = Json::object();
    for (const std::string& reference : objects.pages()) {
        const Json* page = objects.value(reference);
        if (page == nullptr || !page->is_object() || !page->contains("/Thumb")) continue;
        // The entry carries the page's whole dictionary, so the other keys are copied along.
        Json without = *page;
        without.erase("/Thumb");
        changes[qpdf_object_key(reference)] = {{"value", std::move(without)}};
    }
    if (!drawings.empty()) {
        const std::string root = page_tree_root(objects);
        const Json* root_value = objects.value(root);
        const Json next = objects.header().value("maxobjectid", Json());
        if (root_value == nullptr || !root_value->is_object() || !next.is_number_integer() || next < 0)
            cannot_add_pages();
        Json tree = *root_value;
        // A missing /Kids is inserted here as null and so fails the same test.
        if (!tree["/Kids"].is_array()) cannot_add_pages();
        std::uint64_t number = next.get<std::uint64_t>();
        // Room enough for any drawing in glyph or pattern space; the page box clips nothing the search reads.
        const Json box = Json::array({-30000, -30000, 30000, 30000});
        for (const UnseenDrawing& drawing : drawings) {
            // New objects are numbered above the highest in use: with maxobjectid 41, the first
            // drawing becomes 42 0 R. Appending in order puts drawing i at page index pages + i,
            // where search_unseen_drawings loads it.
            const std::string page = std::to_string(++number) + " 0 R";
            tree["/Kids"].push_back(page);
            // Resources, boxes and rotation are inheritable, so each is set here to keep the
            // tree's values out.
            changes[qpdf_object_key(page)] = {
                {"value",
                 {{"/Type", "/Page"},
                  {"/Parent", root},
                  {"/MediaBox", box},
                  {"/CropBox", box},
                  {"/Rotate", 0},
                  {"/Resources", drawing.resources.is_null() ? Json::object() : drawing.resources},
                  {"/Contents", drawing.reference}}}};
        }
        // /Count is the number of leaf pages, not of /Kids entries, which may be nested nodes: 10
        // pages and 2 drawings give 12.
        tree["/Count"] = objects.pages().size() + drawings.size();
        changes[qpdf_object_key(root)] = {{"value", std::move(tree)}};
    }
    return update_of(objects, std::move(changes));
}

Json emptied_drawings_update(const QpdfObjects& objects, const std::vector<std::string>& references)
{
    Json changes = Json::object();
    for (const std::string& reference : references) {
        const Json* dict = objects.value(reference);
        if (dict == nullptr || !objects.is_stream(reference)) continue;
        Json kept = *dict;
        // These entries describe the replaced bytes; the rest of the dictionary stays.
        for (const char* key : {"/Length", "/Filter", "/DecodeParms", "/DL"})
            kept.erase(key);
        changes[qpdf_object_key(reference)] = {{"stream", {{"dict", std::move(kept)}, {"data", ""}}}};
    }
    return update_of(objects, std::move(changes));
}

} // namespace ruvo
