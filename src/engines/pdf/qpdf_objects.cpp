#include "engines/pdf/qpdf_objects.h"

#include <fstream>
#include <utility>

#include "core/error.h"
#include "engines/programs/qpdf.h"
#include "fs/output_space.h"
#include "fs/outputs.h"
#include "text/decimal.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Json = nlohmann::json;

void count_references(const Json& value, std::unordered_map<std::string, std::size_t>& counts)
{
    if (value.is_string()) {
        if (is_reference(value)) ++counts[value.get<std::string>()];
    } else if (value.is_structured()) {
        for (const Json& item : value)
            count_references(item, counts);
    }
}

} // namespace

bool is_reference(const Json& value)
{
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t first = text.find(' ');
    if (first == std::string::npos || !text.ends_with(" R")) return false;
    const std::size_t second = text.find(' ', first + 1);
    if (second != text.size() - 2) return false;
    return parse_decimal<std::uint64_t>(std::string_view(text).substr(0, first)).has_value() &&
           parse_decimal<std::uint64_t>(std::string_view(text).substr(first + 1, second - first - 1)).has_value();
}

std::string qpdf_object_key(const std::string& reference)
{
    return "obj:" + reference;
}

QpdfObjects QpdfObjects::read(const fs::path& input, std::stop_token stop)
{
    const WorkDir work;
    const fs::path dump = work.path() / "objects.json";
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--json=2", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=none",
                             qpdf_path(input), qpdf_path(dump)});
    run_qpdf(std::move(args), std::move(stop));
    try {
        std::ifstream file(dump, std::ios::binary);
        return QpdfObjects(Json::parse(file));
    } catch (const Json::exception&) {
        // qpdf can end as if all went well after its writes failed on a full disk.
        if (folder_out_of_space(work.path())) throw not_enough_space();
        throw EngineError::message("could not read the objects of the PDF");
    }
}

QpdfObjects::QpdfObjects(Json dump)
{
    try {
        for (const Json& page : dump.at("pages"))
            pages_.push_back(page.at("object").get<std::string>());
        Json& qpdf = dump.at("qpdf");
        header_ = std::move(qpdf.at(0));
        for (auto& [key, object] : qpdf.at(1).items()) {
            count_references(object, references_);
            if (!key.starts_with("obj:")) continue;
            Entry entry;
            if (object.contains("stream")) {
                entry.value = std::move(object["stream"]["dict"]);
                entry.stream = true;
            } else {
                entry.value = std::move(object["value"]);
            }
            objects_.emplace(key.substr(4), std::move(entry));
        }
    } catch (const Json::exception&) {
        throw EngineError::message("could not read the objects of the PDF");
    }
}

const Json* QpdfObjects::value(const std::string& reference) const
{
    const auto found = objects_.find(reference);
    return found == objects_.end() ? nullptr : &found->second.value;
}

bool QpdfObjects::is_stream(const std::string& reference) const
{
    const auto found = objects_.find(reference);
    return found != objects_.end() && found->second.stream;
}

std::size_t QpdfObjects::references_to(const std::string& reference) const
{
    const auto found = references_.find(reference);
    return found == references_.end() ? 0 : found->second;
}

} // namespace ruvo
