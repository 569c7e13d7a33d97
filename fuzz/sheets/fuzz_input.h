#pragma once
// Hands each fuzz input to a reader that takes a path: the bytes go into one
// anonymous in-memory file, named through /proc so libzip and libgsf can open it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <zip.h>

#include <utility>
#include <vector>

#include "core/error.h"
#include "sheets/read.h"

namespace ruvo::fuzz
{

// The path of the in-memory file, now holding these bytes.
inline std::filesystem::path as_file(const std::uint8_t* data, std::size_t size)
{
    static const int fd = [] {
        const int made = ::memfd_create("fuzz-input", 0);
        if (made < 0) std::abort();
        return made;
    }();
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// Reads the bytes as a workbook of the given extension's format; refusals are expected.
inline void read_workbook(const std::uint8_t* data, std::size_t size, const std::string& ext)
{
    // A symbolic link gives the in-memory file the extension that picks the reader.
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/ruvo-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    const std::filesystem::path file = as_file(data, size);
    const std::filesystem::path link = folder / ("input." + ext);
    if (!std::filesystem::is_symlink(link)) std::filesystem::create_symlink(file, link);
    try {
        ruvo::read_sheets(link);
    } catch (const ruvo::EngineError&) {
    }
}

// A ZIP package of these entries (stored, with correct checksums), so that
// mutations reach the parts' parsers instead of failing the archive's checks.
inline std::string zip_package(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) std::abort();
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        if (index < 0) std::abort();
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) std::abort();
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    std::string bytes(stat.size, '\0');
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

inline void read_package(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& ext)
{
    const std::string bytes = zip_package(entries);
    read_workbook(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ext);
}

} // namespace ruvo::fuzz
