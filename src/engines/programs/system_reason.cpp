#include "engines/programs/system_reason.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace ruvo
{
namespace
{

struct Reason {
    int code;
    std::string_view c_locale_text;
};

// Most telling first: a write refused for want of space also fails the permission-free
// steps after it.
constexpr std::array kReasons = {
    Reason{ENOSPC, "No space left on device"}, Reason{EDQUOT, "Disk quota exceeded"}, Reason{EFBIG, "File too large"},
    Reason{EROFS, "Read-only file system"},    Reason{EACCES, "Permission denied"},
};

bool any_line_holds(const std::vector<std::string>& lines, std::string_view text)
{
    for (const std::string& line : lines) {
        if (!text.empty() && line.find(text) != std::string::npos) return true;
    }
    return false;
}

} // namespace

std::optional<int> system_reason_in(const std::vector<std::string>& lines)
{
    for (const Reason& reason : kReasons) {
        // A program started from here words errors in the locale it inherited, as this process does.
        const std::string local = std::generic_category().message(reason.code);
        if (any_line_holds(lines, reason.c_locale_text) || any_line_holds(lines, local)) return reason.code;
    }
    return std::nullopt;
}

bool out_of_memory_in(const std::vector<std::string>& lines)
{
    // In any case, and only as the runtimes word it: V8 writes "Fatal process out of memory",
    // "JavaScript heap out of memory" and "Out of memory: Cannot allocate Wasm memory". A bare
    // "out of memory" is not taken, for our own words on a program killed from outside say
    // the computer may have run out of memory, which is not known.
    for (std::string line : lines) {
        for (char& c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::string_view said :
             {"fatal process out of memory", "heap out of memory", "out of memory: cannot allocate",
              "could not allocate memory", "cannot allocate memory"})
            if (line.find(said) != std::string::npos) return true;
    }
    return any_line_holds(lines, std::generic_category().message(ENOMEM));
}

bool is_out_of_room(int code)
{
    return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

} // namespace ruvo
