#pragma once
// Owners of PDFium's objects: each releases its object when dropped, also when an
// error unwinds the task. They exist only inside a PdfiumSession.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "core/error.h"
#include "engines/pdf/pdfium/pdfium_session.h"
#include "fs/file_handle.h"

namespace ruvo::pdfium
{

// One PDFium object and the entry point that releases it.
template <typename Handle> class Owned
{
  public:
    Owned() = default;
    Owned(Handle handle, void (*release)(Handle)) noexcept : handle_(handle), release_(release) {}
    Owned(Owned&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), release_(std::exchange(other.release_, nullptr))
    {
    }
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void reset() noexcept
    {
        if (handle_ != nullptr && release_ != nullptr) release_(handle_);
        handle_ = nullptr;
    }

  private:
    Handle handle_ = nullptr;
    void (*release_)(Handle) = nullptr;
};

using PdfPage = Owned<FPDF_PAGE>;
using PdfTextPage = Owned<FPDF_TEXTPAGE>;
using PdfBitmap = Owned<FPDF_BITMAP>;

// The memory PDFium took to read the page's content, as the C library's allocator (which
// PDFium allocates from) saw it while load_page loaded the page: a dozen bytes or so for
// every character and every point of a path the page draws. 0 for a page other than
// the one this thread loaded last.
std::uint64_t page_parse_bytes(const PdfPage& page);

// A second, separate reading of the page this thread loaded last, to take apart without
// touching the one its caller holds; none for any other page, or when PDFium cannot load
// it again. The document the page came from must still be open.
PdfPage reread_page(const PdfPage& page);

// What FPDF_GetLastError's code means, in words.
std::string engine_error_description(unsigned long code);

// The error users see when a PDF cannot be opened: the password text for a PDF that
// needs one, "could not open the PDF: ..." for everything else.
EngineError pdf_open_error(unsigned long engine_code);
EngineError pdf_read_error(int os_error);

// An open document, read through our own file access from a file that stays open as
// long as the document. Opening never gives a password: a PDF that needs one to be
// opened fails, a PDF restricted only by an owner password opens.
class PdfDocument
{
  public:
    PdfDocument(const PdfiumSession& session, const std::filesystem::path& path);
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    const PdfiumApi& api() const noexcept { return *api_; }
    FPDF_DOCUMENT get() const noexcept { return document_.get(); }
    // The form-fill environment, or null when the document has no interactive form.
    FPDF_FORMHANDLE form() const noexcept { return form_.get(); }
    int page_count() const;
    // The page at the 0-based index; EngineError::Unsupported when PDFium cannot load it.
    PdfPage load_page(int index) const;

  private:
    // Released in reverse order: the form environment, the document, then the file it reads.
    const PdfiumApi* api_;
    FileHandle file_;
    int descriptor_ = -1;
    FPDF_FILEACCESS access_{};
    FPDF_FORMFILLINFO form_info_{};
    Owned<FPDF_DOCUMENT> document_;
    Owned<FPDF_FORMHANDLE> form_;
};

} // namespace ruvo::pdfium
