#include "engines/pdf/pdfium/pdfium_library.h"

#include <dlfcn.h>

#include "core/error.h"
#include "engines/programs/program_runner.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RUVO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RUVO_SANITIZED_BUILD 1
#endif
#endif

namespace ruvo::pdfium
{
namespace
{

std::string load_failure(const std::string& description)
{
    return "could not load PDFium: " + description;
}

// PDFium carries its own FreeType and exports it. Loaded plainly, its calls to
// FT_* would bind to the system FreeType that GTK has already put in the global
// scope: a different version behind the same names. RTLD_DEEPBIND makes the
// library resolve its own symbols first, RTLD_LOCAL keeps them out of ours.
void* open_library(const std::filesystem::path& library)
{
    const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#ifdef RUVO_SANITIZED_BUILD
    // The sanitizer runtime refuses RTLD_DEEPBIND outright, because a deep-bound
    // library would free with the C library what the sanitizer allocated. PDFium
    // never frees our memory nor we its, so call the C library's own dlopen.
    using DlopenFn = void* (*)(const char*, int);
    static const auto libc_dlopen = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc == nullptr ? nullptr : reinterpret_cast<DlopenFn>(::dlsym(libc, "dlopen"));
    }();
    if (libc_dlopen != nullptr) return libc_dlopen(library.c_str(), flags);
#endif
    return ::dlopen(library.c_str(), flags);
}

} // namespace

PdfiumApi load_pdfium_file(const std::filesystem::path& library)
{
    void* handle = open_library(library);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        throw EngineError::message(load_failure(reason != nullptr ? reason : "the library could not be opened"));
    }
    PdfiumApi api;
#define RUVO_PDFIUM_BIND(name, result, params)                                                                         \
    api.name = reinterpret_cast<result(*) params>(::dlsym(handle, #name));                                             \
    if (api.name == nullptr) {                                                                                         \
        ::dlclose(handle);                                                                                             \
        throw EngineError::message(load_failure("the library has no entry point " #name));                             \
    }
    RUVO_PDFIUM_FUNCTIONS(RUVO_PDFIUM_BIND)
#undef RUVO_PDFIUM_BIND
    api.FPDF_InitLibrary();
    return api;
}

PdfiumLibrary::PdfiumLibrary(std::function<std::filesystem::path()> locate) : locate_(std::move(locate)) {}

const PdfiumApi& PdfiumLibrary::ensure()
{
    if (!tried_) {
        tried_ = true;
        try {
            api_ = load_pdfium_file(locate_());
            loaded_ = true;
        } catch (const EngineError& error) {
            failure_ = error.what();
        }
    }
    if (!loaded_) throw EngineError::message(failure_);
    return api_;
}

std::filesystem::path locate_pdfium()
{
    return find_in_bin_dirs("pdfium", "libpdfium.so");
}

PdfiumLibrary& process_pdfium()
{
    static PdfiumLibrary library(locate_pdfium);
    return library;
}

} // namespace ruvo::pdfium
