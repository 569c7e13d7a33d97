/*
 * Reads parts out of a ZIP archive through libzip and builds new archives in memory. On the
 * reading side a name is located, opened as a ZipPartReader and unpacked chunk by chunk; stream
 * and read both go through that reader, so its stop check and size limit hold for them too. On the
 * writing side entries are added to a ZipBuilder and finish, called once and last, writes the
 * archive and returns its bytes.
 */
#include "sheets/zip_package.h"

#include <memory>
#include <vector>

#include "sheets/workbook.h"

namespace ruvo::sheets
{
namespace
{

// The message belongs to the error object, so it is copied before zip_error_fini releases it.
std::string zip_reason(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

ZipPackage::ZipPackage(const std::filesystem::path& path, std::stop_token stop) : stop_(std::move(stop))
{
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive_ == nullptr) {
        if (code == ZIP_ER_NOZIP) throw FormatError("not a ZIP package");
        throw FormatError("cannot open the ZIP package: " + zip_reason(code));
    }
}

ZipPackage::~ZipPackage()
{
    if (archive_ != nullptr) zip_discard(archive_);
}

// An exact match wins over one that differs only in case, so "xl/A.xml" is found as itself even
// when "xl/a.xml" comes earlier. The copy supplies the terminating null that libzip needs.
std::optional<zip_uint64_t> ZipPackage::locate(std::string_view name) const
{
    const std::string key(name);
    zip_int64_t index = zip_name_locate(archive_, key.c_str(), 0);
    if (index < 0) index = zip_name_locate(archive_, key.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(index);
}

std::vector<ZipPart> ZipPackage::parts() const
{
    std::vector<ZipPart> parts;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const auto index = static_cast<zip_uint64_t>(i);
        // A skipped entry makes positions in the result differ from archive indexes, which is why
        // each part carries its own index.
        if (zip_stat_index(archive_, index, 0, &stat) != 0) continue;
        ZipPart part;
        part.name = (stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr ? stat.name : "";
        part.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        part.index = index;
        parts.push_back(std::move(part));
    }
    return parts;
}

bool ZipPackage::has(std::string_view name) const
{
    return locate(name).has_value();
}

ZipPartReader ZipPackage::open(std::string_view name) const
{
    const auto index = locate(name);
    if (!index) throw FormatError("the part " + std::string(name) + " is missing");
    // The size is left at 0 because opening uses only the index, and the name for messages.
    return open(ZipPart{std::string(name), 0, *index});
}

ZipPartReader ZipPackage::open(const ZipPart& part) const
{
    zip_file_t* file = zip_fopen_index(archive_, part.index, 0);
    if (file == nullptr) throw FormatError("cannot open the part " + part.name + ": " + zip_strerror(archive_));
    return ZipPartReader(file, part.name, stop_);
}

std::size_t ZipPartReader::read(char* into, std::size_t size)
{
    // A part may unpack to a gigabyte that costs seconds to parse: every chunk
    // looks at the stop request.
    if (stop_.stop_requested()) throw EngineError::cancelled();
    const zip_int64_t got = zip_fread(file_.get(), into, size);
    if (got < 0) throw FormatError("the part " + name_ + " is damaged: " + zip_file_strerror(file_.get()));
    // The limit counts the bytes really unpacked, not the size the archive states. A part of
    // exactly kMaxPartBytes passes; one byte more fails.
    total_ += static_cast<std::uint64_t>(got);
    if (total_ > kMaxPartBytes) {
        throw FormatError("the part " + name_ + " is larger than " + std::to_string(kMaxPartBytes >> 20) +
                          " MiB uncompressed");
    }
    return static_cast<std::size_t>(got);
}

// The buffer is reused, so a chunk is valid only during the call to `sink`.
void ZipPackage::stream(std::string_view name, const std::function<void(std::string_view)>& sink) const
{
    ZipPartReader part = open(name);
    std::vector<char> buffer(256 * 1024);
    while (const std::size_t got = part.read(buffer.data(), buffer.size()))
        sink(std::string_view(buffer.data(), got));
}

std::string ZipPackage::read(std::string_view name) const
{
    std::string bytes;
    stream(name, [&](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

// Keeps the final slash so that a relative target can be appended directly: "xl/worksheets/a.xml"
// gives "xl/worksheets/", and a name without a slash gives an empty folder.
std::string_view part_folder(std::string_view part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// A target with a leading slash ignores the source folder. From "xl/worksheets/", "../media/a.png"
// becomes the segments xl, worksheets, "..", media, a.png; ".." removes worksheets, leaving
// "xl/media/a.png". Empty and "." segments are dropped, and ".." with nothing left to remove has
// no effect.
std::string resolve_part_name(std::string_view source_folder, std::string_view target)
{
    std::string joined = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                             : std::string(source_folder) + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string name;
    for (const std::string& segment : segments) {
        if (!name.empty()) name.push_back('/');
        name += segment;
    }
    return name;
}

ZipBuilder::ZipBuilder(ErrorFn error) : error_(error)
{
    zip_error_t failure;
    zip_error_init(&failure);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &failure);
    if (buffer_ != nullptr) archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &failure);
    // The destructor does not run when a constructor throws, so the source is released here. The
    // reason is copied before the error object is cleaned up.
    if (buffer_ == nullptr || archive_ == nullptr) {
        const std::string reason = zip_error_strerror(&failure);
        zip_error_fini(&failure);
        if (buffer_ != nullptr) zip_source_free(buffer_);
        throw error_(reason);
    }
    zip_error_fini(&failure);
    zip_source_keep(buffer_); // the archive borrows it; it stays ours to read back
}

// Discarding the archive drops its reference to the buffer; the second call drops the one kept by
// the constructor.
ZipBuilder::~ZipBuilder()
{
    if (archive_ != nullptr) zip_discard(archive_);
    zip_source_free(buffer_);
}

// `bytes` is not copied: libzip reads it when finish closes the archive, so the caller must keep
// it alive and unchanged until then. A name already added is an error, since overwriting is not
// asked for.
void ZipBuilder::add(const char* name, std::string_view bytes, bool compress)
{
    // 1980-01-01 00:00:00 in MS-DOS form.
    constexpr zip_uint16_t dos_date = 0x0021, dos_time = 0x0000;
    zip_source_t* source = zip_source_buffer(archive_, bytes.data(), bytes.size(), 0);
    if (source == nullptr) throw error_(zip_strerror(archive_));
    const zip_int64_t index = zip_file_add(archive_, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when zip_file_add succeeds; after a failure it is
        // still ours to free.
        zip_source_free(source);
        throw error_(zip_strerror(archive_));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, entry, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 6 : 0) != 0 ||
        zip_file_set_dostime(archive_, entry, dos_time, dos_date, 0) != 0) {
        throw error_(zip_strerror(archive_));
    }
}

std::string ZipBuilder::finish()
{
    // Compression and writing into buffer_ happen here. If closing fails, archive_ stays set and
    // the destructor discards it.
    if (zip_close(archive_) != 0) throw error_(zip_strerror(archive_));
    archive_ = nullptr; // zip_close freed it
    zip_stat_t stat;
    if (zip_source_stat(buffer_, &stat) != 0 || zip_source_open(buffer_) != 0) {
        throw error_(zip_error_strerror(zip_source_error(buffer_)));
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t got = zip_source_read(buffer_, bytes.data(), bytes.size());
    zip_source_close(buffer_);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
        throw error_(zip_error_strerror(zip_source_error(buffer_)));
    }
    return bytes;
}

} // namespace ruvo::sheets
