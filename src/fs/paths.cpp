/*
 * Tests paths with stat and turns what it finds into EngineError, and builds the text that output
 * names are made of. The functions share no state, so they can be called in any order.
 */
#include "fs/paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/error.h"
#include "text/utf8.h"

namespace ruvo
{

void ensure_file(const std::filesystem::path& path)
{
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) throw EngineError::file_not_found(path);
    if (S_ISDIR(info.st_mode)) throw EngineError::not_a_file(path);
}

void ensure_folder(const std::filesystem::path& path)
{
    struct stat info {
    };
    // A failed stat is not an error yet: a missing folder is made below, and any other trouble
    // comes back as the error of create_directories.
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) throw EngineError::not_a_folder(path);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw EngineError::io(error);
}

std::string output_stem(const std::filesystem::path& path)
{
    std::string_view text = path.native();
    // The last component; trailing separators do not count ("a/b/" names b).
    const std::size_t end = text.find_last_not_of('/');
    if (end == std::string_view::npos) return "output"; // empty, or the root
    text = text.substr(0, end + 1);
    const std::size_t slash = text.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name == "." || name == "..") return "output";
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes, so "b.tar.gz" gives "b.tar"; a sole leading dot belongs to the
    // name, so ".profile" stays whole.
    return valid_utf8(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string file_name_time(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return text;
}

} // namespace ruvo
