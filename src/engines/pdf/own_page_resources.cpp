#include "engines/pdf/own_page_resources.h"

#include <unordered_set>
#include <utility>

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Where a page finds its resources: its own entry, or the nearest one up the page tree.
struct FoundResources {
    const Json* entry = nullptr;
    bool inherited = false;
};

FoundResources find_resources(const QpdfObjects& objects, const Json& page)
{
    std::unordered_set<std::string> seen;
    const Json* node = &page;
    for (bool inherited = false;; inherited = true) {
        if (!node->is_object()) return {};
        if (const auto found = node->find("/Resources"); found != node->end()) return {&*found, inherited};
        const auto parent = node->find("/Parent");
        if (parent == node->end() || !is_reference(*parent)) return {};
        const std::string reference = parent->get<std::string>();
        if (!seen.insert(reference).second) return {}; // a page tree that loops
        node = objects.value(reference);
        if (node == nullptr) return {};
    }
}

// The page's /Resources as a dictionary of its own, or null when the one it has may
// stay: a direct or indirect dictionary that only this page names, whose dictionaries
// no one else names either.
Json own_resources(const QpdfObjects& objects, const Json& page)
{
    const FoundResources found = find_resources(objects, page);
    if (found.entry == nullptr) return nullptr;
    bool copied = found.inherited;
    Json resources = *found.entry;
    if (is_reference(resources)) {
        const std::string reference = resources.get<std::string>();
        const Json* target = objects.value(reference);
        if (target == nullptr || !target->is_object() || objects.is_stream(reference)) return nullptr;
        copied = copied || objects.references_to(reference) > 1;
        resources = *target;
    }
    if (!resources.is_object()) return nullptr;
    bool changed = copied;
    for (auto& [kind, entry] : resources.items()) {
        if (!is_reference(entry)) continue;
        const std::string reference = entry.get<std::string>();
        const Json* target = objects.value(reference);
        if (target == nullptr || !target->is_object() || objects.is_stream(reference)) continue;
        // Once the resources are copied, every copy names the dictionary: it is shared then too.
        if (!copied && objects.references_to(reference) < 2) continue;
        entry = *target;
        changed = true;
    }
    return changed ? resources : Json();
}

} // namespace

Json own_page_resources_update(const QpdfObjects& objects)
{
    Json changes = Json::object();
    for (const std::string& reference : objects.pages()) {
        const Json* page = objects.value(reference);
        if (page == nullptr || !page->is_object()) continue;
        Json resources = own_resources(objects, *page);
        if (resources.is_null()) continue;
        Json changed = *page;
        changed["/Resources"] = std::move(resources);
        changes[qpdf_object_key(reference)] = {{"value", std::move(changed)}};
    }
    if (changes.empty()) return nullptr;
    return {{"qpdf", Json::array({objects.header(), std::move(changes)})}};
}

bool give_pages_own_resources(const fs::path& input, const fs::path& output, std::stop_token stop)
{
    const Json update = own_page_resources_update(QpdfObjects::read(input, stop));
    if (update.is_null()) return false;
    write_updated_pdf(input, update, output, std::move(stop));
    return true;
}

} // namespace ruvo
