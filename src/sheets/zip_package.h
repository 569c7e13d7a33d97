#pragma once
// Read access to the parts of a ZIP package (XLSX, XLSB, ODS), with every part's
// uncompressed size capped whatever its header claims, and the one way packages
// (ODS, PPTX) are built.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace ruvo::sheets
{

// Reads one part's bytes in order, stopping with FormatError past kMaxPartBytes
// and with Cancelled once the package's read is asked to stop.
class ZipPartReader
{
  public:
    // Fills `into` with up to `size` bytes; 0 at the part's end.
    std::size_t read(char* into, std::size_t size);

  private:
    friend class ZipPackage;
    struct Closer {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    ZipPartReader(zip_file_t* file, std::string name, std::stop_token stop)
        : file_(file), name_(std::move(name)), stop_(std::move(stop))
    {
    }
    std::unique_ptr<zip_file_t, Closer> file_;
    std::string name_;
    std::stop_token stop_;
    std::uint64_t total_ = 0;
};

// One entry of a package's directory.
struct ZipPart {
    std::string name;
    std::uint64_t size = 0; // unpacked, as the directory gives it
    zip_uint64_t index = 0;
};

class ZipPackage
{
  public:
    // Throws FormatError when the file is not a ZIP archive. Reading a part ends
    // with Cancelled once `stop` is requested.
    explicit ZipPackage(const std::filesystem::path& path, std::stop_token stop = {});
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Part names compare without regard to case, as the packaging rules have it.
    bool has(std::string_view name) const;
    // Opens a part; throws FormatError when it is missing. Reading it throws when it
    // is damaged or larger than kMaxPartBytes.
    ZipPartReader open(std::string_view name) const;
    // Opens the entry itself, also where another entry has the same name.
    ZipPartReader open(const ZipPart& part) const;
    // Hands the part's bytes over in chunks, with the errors of open and read.
    void stream(std::string_view name, const std::function<void(std::string_view)>& sink) const;
    std::string read(std::string_view name) const;
    // Every entry of the directory, in its order.
    std::vector<ZipPart> parts() const;

  private:
    std::optional<zip_uint64_t> locate(std::string_view name) const;
    zip_t* archive_ = nullptr;
    std::stop_token stop_;
};

// Builds a ZIP archive in memory, so libzip knows every size up front and writes
// plain local headers (OpenDocument readers expect them for "mimetype"). Every
// entry carries 1980-01-01 00:00:00, so the same parts always give the same bytes.
class ZipBuilder
{
  public:
    // Makes the error thrown for a libzip failure from libzip's text.
    using ErrorFn = EngineError (*)(std::string_view reason);
    explicit ZipBuilder(ErrorFn error);
    ~ZipBuilder();
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    // Adds an entry, deflated (zlib's level 6) or stored. The bytes are read
    // only by finish(): they must stay alive until then.
    void add(const char* name, std::string_view bytes, bool compress);
    // Finishes the archive and answers its bytes.
    std::string finish();

  private:
    ErrorFn error_;
    zip_source_t* buffer_ = nullptr;
    zip_t* archive_ = nullptr;
};

// The package part that a relationship target names, seen from the folder of
// the part whose relationships hold it ("xl/" for "xl/workbook.xml").
std::string resolve_part_name(std::string_view source_folder, std::string_view target);
// The folder of a part name, with its trailing slash ("" at the top).
std::string_view part_folder(std::string_view part);

} // namespace ruvo::sheets
