#pragma once
// Finding, loading and binding PDFium. The library is loaded once per process and
// never unloaded; the outcome of that one attempt, success or a failure text, is
// kept, so a broken installation keeps giving the same answer until a restart.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engines/pdf/pdfium/pdfium_api.h"

namespace ruvo::pdfium
{

// Loads the library file and binds every entry point of PdfiumApi, then initialises
// PDFium. Throws EngineError::Message "could not load PDFium: ..." on any failure.
PdfiumApi load_pdfium_file(const std::filesystem::path& library);

class PdfiumLibrary
{
  public:
    // `locate` gives the library file or throws the EngineError to keep as the failure.
    explicit PdfiumLibrary(std::function<std::filesystem::path()> locate);

    // The bound library; loads it on the first call. Every later call answers the
    // same: the library, or EngineError::Message with the kept failure text.
    // Callers hold the PDFium lock.
    const PdfiumApi& ensure();

    // The bound entry points once loaded, for tests that wrap them in counting shims.
    PdfiumApi* loaded_api() { return loaded_ ? &api_ : nullptr; }

  private:
    std::function<std::filesystem::path()> locate_;
    bool tried_ = false;
    bool loaded_ = false;
    std::string failure_;
    PdfiumApi api_;
};

// "libpdfium.so" in the "pdfium" sub-folder of the first program folder that has it,
// or the engine-missing EngineError.
std::filesystem::path locate_pdfium();

// The process's PDFium, found by locate_pdfium.
PdfiumLibrary& process_pdfium();

} // namespace ruvo::pdfium
