// ruvo-office-worker: LibreOffice loaded once through LibreOfficeKit, converting one
// document at a time for as long as its standard input stays open.
//
//   ruvo-office-worker --program-dir DIR --profile URL --temp DIR [--memory-limit BYTES]
//
// Requests and replies are JSON, one per line:
//   -> {"input": "file:///...", "output": "file:///...", "format": "pdf"}
//   -> {"input": ..., "output": ..., "import_filter": "writer_pdf_import", "import_options": "",
//       "export_filter": "MS Word 2007 XML"}
//   <- {"ok": true}  or  {"ok": false, "error": "..."}
// Without an import filter the kit's own load and saveAs do the work, the export filter
// chosen by the format and the document's kind. The kit cannot name an import filter, so
// with one the conversion runs as a Basic routine of the worker's profile.
// The first line it writes is {"ok": true} once LibreOffice is loaded, or the reason it
// could not be. With a memory limit (RLIMIT_DATA: heap and private mappings), the first
// allocation that fails writes {"ok": false, "out_of_memory": true} at once, whatever it
// was doing: LibreOffice goes on to fail in ways that no longer tell why. The host kills the whole process group to
// stop a conversion; this program keeps no state that would need a tidy end.
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

// glibc's own allocator, under the names it keeps for those who put their own in front.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace
{

// Where a failed allocation is told, once a memory limit is set: the replies' descriptor.
std::atomic<int> memory_report_fd = -1;

void note_failed_allocation()
{
    static std::atomic<bool> reported = false;
    const int fd = memory_report_fd.load();
    if (fd < 0 || reported.exchange(true)) return;
    // No allocation on the way: write(2) of a line made at compile time.
    static constexpr char line[] = "{\"ok\":false,\"out_of_memory\":true}\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line, sizeof line - 1);
}

void* checked(void* allocated, size_t size)
{
    if (allocated == nullptr && size != 0) note_failed_allocation();
    return allocated;
}

} // namespace

// Every allocation of the process, LibreOffice's included, passes through these, so a
// failed one is seen wherever LibreOffice asked for it.
extern "C" void* malloc(size_t size)
{
    return checked(__libc_malloc(size), size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    return checked(__libc_calloc(count, size), count * size);
}

extern "C" void* realloc(void* old, size_t size)
{
    return checked(__libc_realloc(old, size), size);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    return checked(__libc_memalign(alignment, size), size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* allocated = memalign(alignment, size);
    if (allocated == nullptr && size != 0) return ENOMEM;
    *out = allocated;
    return 0;
}

namespace
{

struct Arguments {
    std::string program_dir;
    std::string profile_url;
    std::string temp_dir;
    unsigned long long memory_limit = 0; // none
};

bool read_arguments(int argc, char** argv, Arguments& out)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--program-dir") {
            out.program_dir = argv[i + 1];
        } else if (name == "--profile") {
            out.profile_url = argv[i + 1];
        } else if (name == "--temp") {
            out.temp_dir = argv[i + 1];
        } else if (name == "--memory-limit") {
            out.memory_limit = std::strtoull(argv[i + 1], nullptr, 10);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !out.program_dir.empty() && !out.profile_url.empty() && !out.temp_dir.empty();
}

// The replies go to a private copy of standard output; LibreOffice's own chatter on
// descriptor 1 is sent to standard error so it can never break a reply line.
FILE* take_reply_stream()
{
    const int replies = ::dup(STDOUT_FILENO);
    if (replies < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
    return ::fdopen(replies, "w");
}

void reply(FILE* out, bool ok, const std::string& error = {})
{
    nlohmann::json message = {{"ok", ok}};
    if (!ok) message["error"] = error;
    const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

std::string take_error(LibreOfficeKit* office)
{
    char* text = office->pClass->getError(office);
    if (text == nullptr) return {};
    std::string error = text;
    if (LIBREOFFICEKIT_HAS(office, freeError)) {
        office->pClass->freeError(text);
    } else {
        ::free(text);
    }
    return error;
}

// The routine that loads with a named import filter and stores with a named export
// filter. Its failures end in the output file missing, which the host judges.
constexpr const char* convert_module = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="RuvoConvert" script:language="StarBasic">
Sub Run(sIn As String, sOut As String, sImport As String, sOptions As String, sExport As String)
  Dim oDoc As Object
  On Error GoTo Failed
  Dim aLoad(2) As New com.sun.star.beans.PropertyValue
  aLoad(0).Name = &quot;Hidden&quot; : aLoad(0).Value = True
  aLoad(1).Name = &quot;FilterName&quot; : aLoad(1).Value = sImport
  aLoad(2).Name = &quot;FilterOptions&quot; : aLoad(2).Value = Replace(sOptions, &quot;%2C&quot;, &quot;,&quot;)
  oDoc = StarDesktop.loadComponentFromURL(sIn, &quot;_blank&quot;, 0, aLoad())
  Dim aSave(0) As New com.sun.star.beans.PropertyValue
  aSave(0).Name = &quot;FilterName&quot; : aSave(0).Value = sExport
  oDoc.storeToURL(sOut, aSave())
  oDoc.close(True)
  Exit Sub
Failed:
  On Error Resume Next
  If Not IsNull(oDoc) Then oDoc.close(True)
End Sub
</script:module>
)";

std::string read_whole(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The folder of a file URL, its %XX escapes decoded.
std::filesystem::path url_path(const std::string& url)
{
    std::string path;
    for (std::size_t i = 7; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

// Puts the routine into the profile's Standard library. LibreOffice writes that library
// while it makes a fresh profile and reads it on the first routine run, so this comes
// between the two.
bool install_convert_module(const std::string& profile_url)
{
    if (profile_url.rfind("file://", 0) != 0) return false;
    const std::filesystem::path folder = url_path(profile_url) / "user/basic/Standard";
    const std::filesystem::path index = folder / "script.xlb";
    std::string listing = read_whole(index);
    const std::size_t end = listing.find("</library:library>");
    if (end == std::string::npos) return false;
    if (listing.find("library:name=\"RuvoConvert\"") == std::string::npos) {
        listing.insert(end, " <library:element library:name=\"RuvoConvert\"/>\n");
        std::ofstream(index, std::ios::trunc) << listing;
    }
    std::ofstream(folder / "RuvoConvert.xba", std::ios::trunc) << convert_module;
    return true;
}

// A Basic string literal. Commas are sent as %2C: the routine's arguments are split at
// every comma before Basic reads them.
std::string basic_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == ',') {
            out += "%2C";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string text_field(const nlohmann::json& request, const char* name)
{
    const auto found = request.find(name);
    return found != request.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Loads the input, saves it in the asked format and closes it again. The text of the
// failure, or nothing on success.
std::string convert(LibreOfficeKit* office, const nlohmann::json& request)
{
    const std::string input = text_field(request, "input");
    const std::string output = text_field(request, "output");
    const std::string format = text_field(request, "format");
    if (input.empty() || output.empty()) return "the request names no input or output";

    // Tests make a conversion hang LibreOffice with this switch, by the name of its input or
    // output (the input is handed over under a name of the host's); it is never set otherwise.
    if (const char* hang = std::getenv("RUVO_OFFICE_WORKER_HANG_ON");
        hang != nullptr && *hang != '\0' &&
        (input.find(hang) != std::string::npos || output.find(hang) != std::string::npos)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

    const std::string import_filter = text_field(request, "import_filter");
    if (!import_filter.empty()) {
        const std::string call = "macro:///Standard.RuvoConvert.Run(" + basic_text(input) + "," + basic_text(output) +
                                 "," + basic_text(import_filter) + "," +
                                 basic_text(text_field(request, "import_options")) + "," +
                                 basic_text(text_field(request, "export_filter")) + ")";
        if (office->pClass->runMacro(office, call.c_str()) != 0) return {};
        const std::string error = take_error(office);
        return error.empty() ? "the conversion routine failed" : error;
    }

    if (format.empty()) return "the request names no format";
    LibreOfficeKitDocument* document = office->pClass->documentLoad(office, input.c_str());
    if (document == nullptr) {
        const std::string error = take_error(office);
        return error.empty() ? "the document could not be loaded" : error;
    }
    const int saved = document->pClass->saveAs(document, output.c_str(), format.c_str(), "");
    std::string error;
    if (saved == 0) {
        error = take_error(office);
        if (error.empty()) error = "the document could not be saved";
    }
    document->pClass->destroy(document);
    return error;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!read_arguments(argc, argv, arguments)) {
        std::fputs("usage: ruvo-office-worker --program-dir DIR --profile URL --temp DIR [--memory-limit BYTES]\n",
                   stderr);
        return 2;
    }
    FILE* replies = take_reply_stream();
    if (replies == nullptr) return 1;
    if (arguments.memory_limit != 0) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_DATA, &limit) != 0) return 1;
        limit.rlim_cur = std::min<rlim_t>(arguments.memory_limit, limit.rlim_max);
        if (::setrlimit(RLIMIT_DATA, &limit) != 0) return 1;
        memory_report_fd = ::fileno(replies);
    }
    // LibreOffice's temporary files (lu*.tmp) go into the folder the host gave us.
    ::setenv("TMPDIR", arguments.temp_dir.c_str(), 1);

    LibreOfficeKit* office = lok_init_2(arguments.program_dir.c_str(), arguments.profile_url.c_str());
    if (office == nullptr) {
        reply(replies, false, "LibreOfficeKit could not be loaded from " + arguments.program_dir);
        return 1;
    }
    if (!install_convert_module(arguments.profile_url)) {
        reply(replies, false, "the conversion routine could not be put into the profile");
        return 1;
    }
    reply(replies, true);

    std::string line;
    while (std::getline(std::cin, line)) {
        const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        if (!request.is_object()) {
            reply(replies, false, "the request is not a JSON object");
            continue;
        }
        const std::string error = convert(office, request);
        reply(replies, error.empty(), error);
    }
    // Tearing LibreOffice down takes seconds and writes nothing we need.
    std::fflush(nullptr);
    ::_exit(0);
}
