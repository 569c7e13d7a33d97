/*
 * Checks how the PDFium shared library is found, loaded and kept apart from the rest of the
 * process. The first tests show that a failed load is remembered by its PdfiumLibrary object and
 * that a library lacking PDFium's functions is refused. The last one reads the dynamic linker's
 * own tables to prove that PDFium calls the FreeType built into it, even with the system FreeType
 * loaded globally.
 */
#include "engines/pdf/pdfium/pdfium_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::pdfium
{
namespace
{

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

std::string ensure_error(PdfiumLibrary& library)
{
    return testing::error_text([&] { library.ensure(); });
}

fs::path real_library()
{
    // Throws when RUVO_TEST_PROGRAMS is unset, so the getenv below does not return null. It also
    // points RUVO_BIN_DIR at the provisioned folder.
    testing::use_test_programs();
    return fs::path(std::getenv("RUVO_TEST_PROGRAMS")) / "pdfium" / "libpdfium.so";
}

TEST(PdfiumLibrary, MissingLibraryGivesTheEngineMissingTextEveryTime)
{
    ScratchDir empty;
    ScopedEnv bin("RUVO_BIN_DIR", empty.path());
    PdfiumLibrary library(locate_pdfium);
    const std::string missing = "The pdfium engine is missing. Reinstall the app (developers: run `make setup`).";
    EXPECT_EQ(ensure_error(library), missing);
    fs::create_directories(empty / "pdfium");
    // From here on a new search would succeed, in this folder as well as in the provisioned one
    // that real_library() has just set. The same error below therefore shows that the first result
    // is kept.
    fs::copy_file(real_library(), empty / "pdfium" / "libpdfium.so");
    EXPECT_EQ(ensure_error(library), missing); // never retried
}

TEST(PdfiumLibrary, UnloadableFileKeepsGivingTheSameFailureAfterItIsReplaced)
{
    ScratchDir dir;
    const fs::path file = dir.write("pdfium/libpdfium.so", "this is not a library");
    PdfiumLibrary library([&] { return file; });
    const std::string first = ensure_error(library);
    // Only the prefix is fixed; the whole text is compared with the second attempt below, after a
    // good library has taken the file's place.
    EXPECT_TRUE(first.starts_with("could not load PDFium: ")) << first;
    fs::copy_file(real_library(), file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ensure_error(library), first);
}

TEST(PdfiumLibrary, LibraryWithoutTheEntryPointsIsRefused)
{
    try {
        // zlib loads without trouble, so the failure has to come from looking up the PDFium
        // functions, and the message names the missing one.
        load_pdfium_file("libz.so.1");
        FAIL() << "libz was taken for PDFium";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "could not load PDFium: the library has no entry point FPDF_InitLibrary");
    }
}

// Where the loaded library's call slot for `symbol` points, read from its relocations:
// the function its own calls of that name really reach.
const void* bound_call_target(const std::string& library_name, const std::string& symbol)
{
    struct Search {
        std::string library;
        std::string symbol;
        const void* target = nullptr;
    } search{library_name, symbol};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            // Returning 0 moves on to the next loaded object, while the 1 at the end stops the
            // walk once the library has been handled.
            if (info->dlpi_name == nullptr || !std::string(info->dlpi_name).ends_with(search->library)) return 0;
            const ElfW(Dyn)* dynamic = nullptr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
                    // Program headers hold addresses relative to where the object was loaded, so
                    // the load address is added.
                    dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                }
            }
            const ElfW(Rela)* relocations = nullptr;
            std::size_t size = 0;
            const ElfW(Sym)* symbols = nullptr;
            const char* names = nullptr;
            for (const ElfW(Dyn)* entry = dynamic; entry != nullptr && entry->d_tag != DT_NULL; ++entry) {
                // The loader has already turned these into addresses.
                if (entry->d_tag == DT_JMPREL) relocations = reinterpret_cast<const ElfW(Rela)*>(entry->d_un.d_ptr);
                // This size is in bytes, not entries, so the loop below divides it: 48 bytes of
                // 24-byte records are two relocations.
                if (entry->d_tag == DT_PLTRELSZ) size = entry->d_un.d_val;
                if (entry->d_tag == DT_SYMTAB) symbols = reinterpret_cast<const ElfW(Sym)*>(entry->d_un.d_ptr);
                if (entry->d_tag == DT_STRTAB) names = reinterpret_cast<const char*>(entry->d_un.d_ptr);
            }
            for (std::size_t i = 0; relocations != nullptr && i < size / sizeof(ElfW(Rela)); ++i) {
                // A relocation carries the index of its symbol in the upper half of r_info, and
                // the symbol gives its name as an offset into the string table.
                const ElfW(Sym)& sym = symbols[ELF64_R_SYM(relocations[i].r_info)];
                if (search->symbol == names + sym.st_name) {
                    // r_offset is the place of the call slot relative to the load address. Reading
                    // the slot itself yields the function address stored there.
                    search->target = *reinterpret_cast<void* const*>(info->dlpi_addr + relocations[i].r_offset);
                }
            }
            return 1;
        },
        &search);
    return search.target;
}

std::string library_of(const void* address)
{
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object. The fixed word then makes a
    // comparison fail with a readable value.
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "nowhere";
    return fs::path(info.dli_fname).filename();
}

TEST(PdfiumLibrary, KeepsItsSymbolsAndItsFreeTypeToItself)
{
    testing::use_test_programs();
    // As in the desktop program, the system FreeType is in the global scope first.
    ASSERT_EQ(library_of(::dlsym(RTLD_DEFAULT, "FT_Load_Glyph")), "libfreetype.so.6");
    {
        // Opening a session loads PDFium, and the library stays loaded after the block ends, which
        // the lookups below rely on.
        const PdfiumSession session;
    }
    // RTLD_DEFAULT searches the global scope, so null means that PDFium's names were not added to
    // it.
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "FPDF_InitLibrary"), nullptr);
    EXPECT_EQ(library_of(bound_call_target("libpdfium.so", "FT_Load_Glyph")), "libpdfium.so");
}

} // namespace
} // namespace ruvo::pdfium
