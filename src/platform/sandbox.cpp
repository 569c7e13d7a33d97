#include "platform/sandbox.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/error.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "platform/program_search.h"
#include "text/ascii.h"
#include "text/percent.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

using namespace std::chrono_literals;

// What the loader, fonts, LibreOffice's own settings and the paper size need of /etc.
constexpr std::array etc_entries = {"ld.so.cache", "ld.so.conf",    "ld.so.conf.d", "fonts",
                                    "libreoffice", "papersize",     "passwd",       "group",
                                    "localtime",   "nsswitch.conf", "mime.types",   "alternatives"};
// The top-level system folders that are links into /usr on merged systems.
constexpr std::array top_folders = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

// A text document's references are looked for in its first bytes only.
constexpr std::size_t document_bytes_read = 16 * 1024 * 1024;
// How far below the document's folder pictures are looked for, and how many entries are looked at.
constexpr int picture_depth = 4;
constexpr std::size_t folder_entries_seen = 5000;
// A picture is known by its first bytes; an SVG's root element comes after its prolog,
// which editors fill with comments and a document type.
constexpr std::size_t picture_head_bytes = 8192;

std::optional<fs::path> bwrap_program()
{
    if (auto found = find_on_path("bwrap")) return found;
    std::error_code error;
    if (fs::exists("/usr/bin/bwrap", error)) return fs::path("/usr/bin/bwrap");
    return std::nullopt;
}

fs::path home_folder()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return fs::path(home).lexically_normal();
}

bool probe_sandbox()
{
    const auto bwrap = bwrap_program();
    if (!bwrap) return false;
    try {
        ChildRunOptions options;
        options.time_limit = 10s;
        const ChildResult result = run_child({*bwrap, sandbox_args({"/usr/bin/true", {}}, {}, home_folder())}, options);
        return result.end == ChildEnd::Exited && result.exit_code == 0;
    } catch (const EngineError&) {
        return false;
    }
}

void add_system_folders(std::vector<std::string>& args)
{
    args.insert(args.end(), {"--ro-bind", "/usr", "/usr"});
    for (const std::string_view name : top_folders) {
        const fs::path path = fs::path("/") / name;
        std::error_code error;
        if (fs::is_symlink(path, error)) {
            args.insert(args.end(), {"--symlink", fs::read_symlink(path, error).native(), path.native()});
        } else if (fs::is_directory(path, error)) {
            args.insert(args.end(), {"--ro-bind", path.native(), path.native()});
        }
    }
    for (const std::string_view name : etc_entries) {
        const std::string path = "/etc/" + std::string(name);
        args.insert(args.end(), {"--ro-bind-try", path, path});
    }
    args.insert(args.end(), {"--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig"});
}

bool is_hidden(const fs::path& path)
{
    const std::string name = path.filename().native();
    return name.starts_with('.');
}

// A file that cannot be read names no pictures and is no picture.
std::string read_start(const fs::path& path, std::size_t limit)
{
    try {
        return read_file_start(path, limit);
    } catch (const EngineError&) {
        return {};
    }
}

// The three-byte sequences a text holds, hashed into a small bit set. A name holding one
// the text lacks is not in the text: most names of a folder are ruled out so, without a
// search through the whole text for each of them. A hash that two sequences share only
// lets a name through to the search.
class ByteTriples
{
  public:
    explicit ByteTriples(std::string_view text) : seen_(std::size_t{1} << key_bits)
    {
        for (std::size_t i = 0; i + 3 <= text.size(); ++i)
            seen_[key(text, i)] = true;
    }

    bool may_hold(std::string_view name) const
    {
        for (std::size_t i = 0; i + 3 <= name.size(); ++i) {
            if (!seen_[key(name, i)]) return false;
        }
        return true;
    }

  private:
    static constexpr unsigned key_bits = 20;

    static std::size_t key(std::string_view text, std::size_t at)
    {
        const std::uint32_t triple = static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8 |
                                     static_cast<unsigned char>(text[at + 2]);
        return (triple * 2654435761u) >> (32 - key_bits);
    }

    std::vector<bool> seen_;
};

bool named_in(const std::string& text, const ByteTriples& triples, const fs::path& relative)
{
    const auto holds = [&](const std::string& name) {
        return triples.may_hold(name) && text.find(name) != std::string::npos;
    };
    const std::string name = relative.generic_string();
    if (holds(name)) return true;
    const std::string encoded = percent_encode(name, "/");
    return encoded != name && holds(encoded);
}

// The end of the markup `text` opens with (a comment, a processing instruction, a
// document type with its internal subset), just past its closing ">"; npos when the
// markup goes on beyond the text.
std::size_t markup_end(std::string_view text)
{
    if (text.starts_with("<!--")) {
        const std::size_t close = text.find("-->", 4);
        return close == std::string_view::npos ? close : close + 3;
    }
    if (text.starts_with("<?")) {
        const std::size_t close = text.find("?>", 2);
        return close == std::string_view::npos ? close : close + 2;
    }
    // <!DOCTYPE ...>: quoted text and the [...] subset may hold ">".
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The name of the root element of XML in `text`, past a byte-order mark, white space,
// the XML declaration, processing instructions, comments and the document type. Empty
// when the text is not XML so or the root lies beyond it.
std::string_view root_element_name(std::string_view text)
{
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    for (;;) {
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos || text[start] != '<') return {};
        text.remove_prefix(start);
        if (!text.starts_with("<?") && !text.starts_with("<!--") && !text.starts_with("<!DOCTYPE")) break;
        const std::size_t end = markup_end(text);
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end);
    }
    text.remove_prefix(1);
    const std::size_t end = text.find_first_of(" \t\r\n/>");
    if (end == std::string_view::npos) return {};
    return text.substr(0, end);
}

} // namespace

SandboxView& SandboxView::read_only(const fs::path& path)
{
    return read_only_as(path, path);
}

SandboxView& SandboxView::read_only_as(const fs::path& source, const fs::path& inside)
{
    entries_.push_back({fs::absolute(source).lexically_normal(), fs::absolute(inside).lexically_normal(), false});
    return *this;
}

SandboxView& SandboxView::program_folder(const fs::path& program)
{
    std::error_code error;
    const fs::path real = fs::canonical(program, error);
    return read_only((error ? program : real).parent_path());
}

SandboxView& SandboxView::writable(const fs::path& path)
{
    const fs::path absolute = fs::absolute(path).lexically_normal();
    entries_.push_back({absolute, absolute, true});
    return *this;
}

SandboxView& SandboxView::writable_as(const fs::path& source, const fs::path& inside)
{
    entries_.push_back({fs::absolute(source).lexically_normal(), inside, true});
    return *this;
}

fs::path SandboxView::input_document(const fs::path& document, const fs::path& seen_name)
{
    if (!sandbox_available()) return document;
    const fs::path name = seen_name.empty() ? document.filename() : seen_name;
    const fs::path inside = sandbox_input_folder / name;
    read_only_as(document, inside);
    const fs::path folder = fs::absolute(document).parent_path();
    for (const fs::path& picture : pictures_beside(document)) {
        if (*picture.begin() != name) read_only_as(folder / picture, sandbox_input_folder / picture);
    }
    return inside;
}

bool sandbox_available()
{
    static std::once_flag probed;
    static bool available = false;
    std::call_once(probed, [] {
        available = probe_sandbox();
        if (!available) {
            std::fputs("ruvo: bubblewrap sandboxes cannot be made on this system; document converters run without "
                       "one\n",
                       stderr);
        }
    });
    return available;
}

ChildCommand sandboxed(const ChildCommand& command, const SandboxView& view)
{
    if (!sandbox_available()) return command;
    return {*bwrap_program(), sandbox_args(command, view, home_folder())};
}

std::vector<std::string> sandbox_args(const ChildCommand& command, const SandboxView& view, const fs::path& home)
{
    // No session of its own: the program stays in bubblewrap's process group, so that a
    // stop or a time-out kills it with the group at once rather than after bubblewrap, and
    // so does the child guard when this process ends. No parent-death signal: it fires when
    // the thread that started bubblewrap ends, and pool threads end while a service they
    // started still runs conversions for others.
    std::vector<std::string> args = {"--unshare-net", "--unshare-ipc", "--unshare-pid", "--unshare-uts"};
    add_system_folders(args);
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    const fs::path seen_home = home.empty() ? fs::path("/tmp") : home;
    if (!home.empty() && home != "/") args.insert(args.end(), {"--tmpfs", home.native()});
    args.insert(args.end(), {"--setenv", "HOME", seen_home.native(), "--setenv", "TMPDIR", "/tmp"});

    // Outer folders first, so that a file named inside a folder already shown stays visible.
    std::vector<SandboxView::Entry> entries = view.entries();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::distance(a.inside.begin(), a.inside.end()) < std::distance(b.inside.begin(), b.inside.end());
    });
    for (const SandboxView::Entry& entry : entries)
        args.insert(args.end(),
                    {entry.writable ? "--bind" : "--ro-bind", entry.source.native(), entry.inside.native()});

    args.insert(args.end(), {"--", command.program.native()});
    args.insert(args.end(), command.args.begin(), command.args.end());
    return args;
}

bool is_text_document(const fs::path& document)
{
    const std::string extension = ascii_lower(document.extension().native());
    for (const std::string_view text : {".md", ".markdown", ".txt", ".html", ".htm", ".xhtml"}) {
        if (extension == text) return true;
    }
    return false;
}

std::vector<fs::path> pictures_beside(const fs::path& document)
{
    std::vector<fs::path> pictures;
    if (!is_text_document(document)) return pictures;
    const std::string text = read_start(document, document_bytes_read);
    const ByteTriples triples(text);
    const fs::path folder = fs::absolute(document).parent_path();
    std::error_code error;
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end && seen < folder_entries_seen;
         it.increment(error), ++seen) {
        if (is_hidden(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (it.depth() >= picture_depth) it.disable_recursion_pending();
        std::error_code status_error;
        const fs::file_status status = it->symlink_status(status_error);
        if (status_error || !fs::is_regular_file(status) || it->path() == fs::absolute(document)) continue;
        const fs::path relative = it->path().lexically_relative(folder);
        if (named_in(text, triples, relative) && is_picture_file(it->path())) pictures.push_back(relative);
    }
    return pictures;
}

void stage_document(const fs::path& document, const fs::path& folder, const fs::path& name)
{
    fs::create_directories(folder);
    copy_onto(document, folder / name);
    const fs::path beside = fs::absolute(document).parent_path();
    for (const fs::path& picture : pictures_beside(document)) {
        if (*picture.begin() == name) continue; // the document's own place
        fs::create_directories((folder / picture).parent_path());
        copy_onto(beside / picture, folder / picture);
    }
}

bool is_picture_file(const fs::path& path)
{
    const std::string head = read_start(path, picture_head_bytes);
    const auto starts = [&head](std::string_view magic, std::size_t at = 0) {
        return head.size() >= at + magic.size() && std::string_view(head).substr(at, magic.size()) == magic;
    };
    if (starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") || starts("GIF89a")) return true;
    if (starts("RIFF") && starts("WEBP", 8)) return true;
    if ((starts("BM") && starts(std::string_view("\0\0\0\0", 4), 6)) || starts(std::string_view("II*\0", 4)) ||
        starts(std::string_view("MM\0*", 4)))
        return true;
    if (starts("ftyp", 4)) {
        for (const std::string_view brand : {"avif", "avis", "heic", "heix", "mif1", "msf1"}) {
            if (starts(brand, 8)) return true;
        }
    }
    // SVG: XML whose root element is svg. Markup that only holds an svg element somewhere
    // (a web page, a note in XML) is text, and text is never staged as a picture.
    const std::string_view root = root_element_name(head);
    return root == "svg" || root.ends_with(":svg");
}

} // namespace ruvo
