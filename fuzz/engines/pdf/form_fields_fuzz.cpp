// Any bytes as a PDF through the form-field listing: a listing that keeps its
// promises, or the refusal of a file PDFium cannot read. PDFium itself is loaded
// from $RUVO_BIN_DIR (scripts/run-fuzzers points it at build/programs).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/error.h"
#include "engines/pdf/forms/form_fields.h"

namespace
{

void require(bool holds)
{
    if (!holds) std::abort();
}

// One real file (the listing refuses links such as /proc/self/fd), rewritten for each input.
const std::filesystem::path& input_file()
{
    static const std::filesystem::path path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "ruvo-form-fuzz-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        require(fd >= 0);
        ::close(fd);
        return std::filesystem::path(name);
    }();
    return path;
}

void write_input(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(input_file().c_str(), "wb");
    require(file != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, file) == size);
    require(std::fclose(file) == 0);
}

void check_listing(const std::vector<ruvo::FormField>& fields)
{
    static const std::set<std::string> kinds = {"text", "checkbox", "radio", "choice"};
    std::set<std::string> names;
    for (const ruvo::FormField& field : fields) {
        require(names.insert(field.name).second);
        require(kinds.contains(field.kind));
        require(field.page >= 1);
        if (field.kind == "checkbox") require(field.value == "true" || field.value == "false");
        if (field.kind == "text" || field.kind == "checkbox") require(field.options.empty());
        if (field.kind == "radio") {
            require(std::set<std::string>(field.options.begin(), field.options.end()).size() == field.options.size());
        }
    }
    // Every text is valid UTF-8, or the JSON writer would throw here.
    (void)ruvo::form_fields_json(fields).dump();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("RUVO_BIN_DIR") == nullptr) {
        std::fputs("form_fields_fuzz: set RUVO_BIN_DIR to the folder holding pdfium/ (build/programs)\n", stderr);
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write_input(data, size);
    try {
        check_listing(ruvo::list_form_fields(input_file()));
    } catch (const ruvo::EngineError& error) {
        // Only the file may be at fault: an engine that cannot load is a broken set-up.
        if (error.kind() != ruvo::EngineError::Kind::Unsupported) {
            std::fprintf(stderr, "form_fields_fuzz: %s\n", error.what());
            std::abort();
        }
    }
    return 0;
}
