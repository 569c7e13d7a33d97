#include "sheets/ods_write.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/outputs.h"
#include "text/markup.h"

namespace ruvo
{
namespace
{

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
constexpr std::string_view kContentOpening =
    R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet>)";
constexpr std::string_view kContentClosing = "</office:spreadsheet></office:body></office:document-content>";

// 1980-01-01 00:00:00, so the same sheets always give the same bytes.
constexpr zip_uint16_t kDosDate = 0x0021, kDosTime = 0x0000;

void append_cell(std::string& out, const Cell& cell)
{
    switch (cell.kind()) {
    case Cell::Kind::Empty:
        out += "<table:table-cell/>";
        break;
    case Cell::Kind::Text:
        out += R"(<table:table-cell office:value-type="string"><text:p>)";
        append_markup_text(out, cell.as_text());
        out += "</text:p></table:table-cell>";
        break;
    case Cell::Kind::Number:
        out += R"(<table:table-cell office:value-type="float" office:value=")";
        out += shortest_decimal(cell.as_number());
        out += R"("><text:p>)";
        out += cell_text(cell);
        out += "</text:p></table:table-cell>";
        break;
    case Cell::Kind::Bool:
        out += R"(<table:table-cell office:value-type="boolean" office:boolean-value=")";
        out += cell.as_bool() ? "true" : "false";
        out += R"("><text:p>)";
        out += cell.as_bool() ? "TRUE" : "FALSE";
        out += "</text:p></table:table-cell>";
        break;
    }
}

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// Builds the package in memory: libzip then knows every size up front and
// writes plain local headers, which OpenDocument readers expect for mimetype.
class PackageBuilder
{
  public:
    PackageBuilder()
    {
        zip_error_t error;
        zip_error_init(&error);
        buffer_.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
        if (buffer_) archive_.reset(zip_open_from_source(buffer_.get(), ZIP_TRUNCATE, &error));
        if (!buffer_ || !archive_) {
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw ods_write_error(reason);
        }
        zip_error_fini(&error);
        zip_source_keep(buffer_.get()); // the archive borrows it; it stays ours to read back
    }

    void add(const char* name, std::string_view bytes, bool compress)
    {
        zip_source_t* source = zip_source_buffer(archive_.get(), bytes.data(), bytes.size(), 0);
        if (source == nullptr) throw ods_write_error(zip_strerror(archive_.get()));
        const zip_int64_t index = zip_file_add(archive_.get(), name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw ods_write_error(zip_strerror(archive_.get()));
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive_.get(), entry, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     compress ? 6 : 0) != 0 ||
            zip_file_set_dostime(archive_.get(), entry, kDosTime, kDosDate, 0) != 0) {
            throw ods_write_error(zip_strerror(archive_.get()));
        }
    }

    // Finishes the archive and answers its bytes.
    std::string finish()
    {
        if (zip_close(archive_.get()) != 0) throw ods_write_error(zip_strerror(archive_.get()));
        archive_.release(); // zip_close freed it
        zip_source_t* source = buffer_.get();
        zip_stat_t stat;
        if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
            throw ods_write_error(zip_error_strerror(zip_source_error(source)));
        }
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = zip_source_read(source, bytes.data(), bytes.size());
        zip_source_close(source);
        if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
            throw ods_write_error(zip_error_strerror(zip_source_error(source)));
        }
        return bytes;
    }

  private:
    std::unique_ptr<zip_source_t, SourceFree> buffer_;
    std::unique_ptr<zip_t, ArchiveDiscard> archive_;
};

} // namespace

EngineError ods_write_error(std::string_view reason)
{
    return EngineError::message("could not write the ODS file: " + std::string(reason));
}

std::string ods_content_xml(const std::vector<Sheet>& sheets)
{
    std::string out(kContentOpening);
    const std::vector<std::string> names = sheet_names(sheets);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += R"(<table:table table:name=")";
        append_markup_text(out, names[i]);
        out += R"(">)";
        if (sheets[i].rows.empty()) out += "<table:table-row><table:table-cell/></table:table-row>";
        for (const Row& row : sheets[i].rows) {
            out += "<table:table-row>";
            for (const Cell& cell : row)
                append_cell(out, cell);
            out += "</table:table-row>";
        }
        out += "</table:table>";
    }
    out += kContentClosing;
    return out;
}

void write_ods(const std::vector<Sheet>& sheets, const std::filesystem::path& path)
{
    const FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) throw EngineError::io(errno);
    const std::string content = ods_content_xml(sheets);
    PackageBuilder package;
    package.add("mimetype", kMimeType, false);
    package.add("META-INF/manifest.xml", kManifest, true);
    package.add("content.xml", content, true);
    write_all(file.get(), package.finish());
}

} // namespace ruvo
