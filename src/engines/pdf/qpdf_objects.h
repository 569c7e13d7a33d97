#pragma once
// The objects of a PDF as qpdf's JSON describes them, stream data left out, and its
// pages in order: what a change or a search needs that PDFium's interface neither
// shows nor makes (shared resource dictionaries, the strings of actions, the streams a
// page reaches).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo
{

class QpdfObjects
{
  public:
    using Json = nlohmann::json;

    // Reads the objects of `input` through qpdf; its failures are qpdf's errors.
    static QpdfObjects read(const std::filesystem::path& input, std::stop_token stop);
    // From qpdf's JSON (version 2, keys "pages" and "qpdf"); a dump of another shape
    // fails with EngineError::Message.
    explicit QpdfObjects(Json dump);

    // The references ("12 0 R") of the pages, in document order.
    const std::vector<std::string>& pages() const noexcept { return pages_; }
    // The first element of the "qpdf" key, which an update hands back unchanged.
    const Json& header() const noexcept { return header_; }
    // The trailer dictionary; null when the dump has none.
    const Json& trailer() const noexcept { return trailer_; }
    // The value of the object the reference names, a stream's dictionary for a stream;
    // null when the file has no such object.
    const Json* value(const std::string& reference) const;
    bool is_stream(const std::string& reference) const;
    // How many times the object is named anywhere in the file, the trailer included.
    std::size_t references_to(const std::string& reference) const;

  private:
    struct Entry {
        Json value;
        bool stream = false;
    };

    std::vector<std::string> pages_;
    Json header_;
    Json trailer_;
    std::unordered_map<std::string, Entry> objects_;
    std::unordered_map<std::string, std::size_t> references_;
};

// Whether the JSON value is a reference ("12 0 R"): qpdf writes strings with a "u:" or
// "b:" prefix and names with "/", so a bare string of that form names an object.
bool is_reference(const nlohmann::json& value);

// The key of an object in qpdf's JSON update for a reference.
std::string qpdf_object_key(const std::string& reference);

// `input` with qpdf's JSON `update` applied, written to `output`; qpdf's failures are its errors.
void write_updated_pdf(const std::filesystem::path& input, const nlohmann::json& update,
                       const std::filesystem::path& output, std::stop_token stop);

// Where each object stored outside object streams begins in the file, by its key in
// qpdf's JSON ("obj:12 0 R"), as qpdf's cross-reference table (repaired where broken)
// gives it; qpdf's failures are its errors.
std::unordered_map<std::string, std::uint64_t> qpdf_object_offsets(const std::filesystem::path& input,
                                                                   std::stop_token stop);
// The same from the text of "qpdf --show-xref"; lines of another form are passed over.
std::unordered_map<std::string, std::uint64_t> parse_object_offsets(std::string_view shown);

// Bytes of a file: `length` of them from `offset`.
struct FileBytes {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const FileBytes&, const FileBytes&) = default;
};

// Where the raw data of stream object `key` ("obj:12 0 R") lies in `file`, its object
// beginning at `object_offset` and its dictionary giving `length`: none unless the bytes
// there are that object's header, one dictionary, the keyword "stream" and its end of
// line, then `length` bytes and "endstream" (after an end of line at most), so a wrong
// offset or length can never pass another stream's bytes off as this one's.
std::optional<FileBytes> stream_data_at(std::istream& file, std::string_view key, std::uint64_t object_offset,
                                        std::uint64_t length);

// The bytes `where` names of `file`; fails with EngineError when the file is shorter.
std::string read_file_bytes(const std::filesystem::path& file, FileBytes where);

} // namespace ruvo
