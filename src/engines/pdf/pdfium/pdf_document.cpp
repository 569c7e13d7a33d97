/*
 * Opens a PDF through a block reader on a descriptor of our own and loads its pages, turning
 * PDFium's codes and errno into EngineErrors. The constructor sets up file, document and form
 * environment in that order, since each rests on the one before. load_page leaves a thread-local
 * record of the page it read, and page_parse_bytes and reread_page answer from that record alone,
 * so they belong on the same thread, before the next load_page.
 */
#include "engines/pdf/pdfium/pdf_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>

#include "engines/pdf/pdfium/page_watch.h"
#include "platform/heap_in_use.h"

namespace ruvo::pdfium
{
std::string engine_error_description(unsigned long code)
{
    switch (code) {
    case FPDF_ERR_FILE:
        return "the file could not be read";
    case FPDF_ERR_FORMAT:
        return "the file is not a PDF or is damaged";
    case FPDF_ERR_SECURITY:
        return "its encryption is not supported";
    case FPDF_ERR_PAGE:
        return "a page is damaged";
    default:
        return "unknown error";
    }
}

namespace
{

// PDFium's block reader: reads exactly `size` bytes at `position`, 0 on any failure.
int read_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
{
    const int fd = *static_cast<const int*>(param);
    unsigned long done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked, so the loop goes on from `done`. An interrupted
        // call is repeated; 0, the end of the file, counts as failure because the block is
        // incomplete.
        const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        done += static_cast<unsigned long>(got);
    }
    return 1;
}

} // namespace

EngineError pdf_open_error(unsigned long engine_code)
{
    // Tested first because engine_error_description has no case for this code.
    if (engine_code == FPDF_ERR_PASSWORD) {
        return EngineError::unsupported("this PDF is password-protected; unlock it first");
    }
    return EngineError::unsupported("could not open the PDF: " + engine_error_description(engine_code));
}

EngineError pdf_read_error(int os_error)
{
    return EngineError::unsupported("could not open the PDF: " + std::generic_category().message(os_error));
}

PdfDocument::PdfDocument(const PdfiumSession& session, const std::filesystem::path& path)
    : api_(&session.api()), file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (!file_) throw pdf_read_error(errno);
    struct stat info {
    };
    if (::fstat(file_.get(), &info) != 0) throw pdf_read_error(errno);
    // Opening a directory for reading succeeds, so it is turned away here with the system's own
    // text for it.
    if (S_ISDIR(info.st_mode)) throw pdf_read_error(EISDIR);

    descriptor_ = file_.get();
    access_.m_FileLen = static_cast<unsigned long>(info.st_size);
    access_.m_GetBlock = read_block;
    // Points into this object, which therefore must stay at its address; the deleted copy
    // operations see to that.
    access_.m_Param = &descriptor_;
    document_ = Owned<FPDF_DOCUMENT>(api_->FPDF_LoadCustomDocument(&access_, ""), api_->FPDF_CloseDocument);
    if (!document_) throw pdf_open_error(api_->FPDF_GetLastError());

    form_info_.version = 1;
    form_ = Owned<FPDF_FORMHANDLE>(api_->FPDFDOC_InitFormFillEnvironment(document_.get(), &form_info_),
                                   api_->FPDFDOC_ExitFormFillEnvironment);
    // Dropping the environment here is what makes form() null for a document without a form.
    if (form_ && api_->FPDF_GetFormType(document_.get()) == FORMTYPE_NONE) form_.reset();
}

int PdfDocument::page_count() const
{
    return api_->FPDF_GetPageCount(document_.get());
}

namespace
{

std::function<void(int)>& page_load_watch()
{
    static std::function<void(int)> watch;
    return watch;
}

// The page this thread loaded last, where it came from and what its reading took. Every
// call to PDFium holds one lock, so no other page is read on this thread meanwhile.
struct PageParse {
    FPDF_PAGE page = nullptr;
    std::uint64_t bytes = 0;
    const PdfiumApi* api = nullptr;
    FPDF_DOCUMENT document = nullptr;
    int index = 0;
};
thread_local PageParse last_parse;

} // namespace

void watch_page_loads(std::function<void(int page)> loading)
{
    page_load_watch() = std::move(loading);
}

PdfPage PdfDocument::load_page(int index) const
{
    // Told before the load, so the number is already out if PDFium ends the process while reading.
    if (const auto& watch = page_load_watch()) watch(index + 1);
    const std::uint64_t before = c_heap_in_use();
    FPDF_PAGE page = api_->FPDF_LoadPage(document_.get(), index);
    const std::uint64_t after = c_heap_in_use();
    // The heap can also shrink during a load: 1000 before and 900 after is recorded as 0, where
    // the unsigned difference would wrap.
    last_parse = {page, after > before ? after - before : 0, api_, document_.get(), index};
    if (page == nullptr) {
        throw EngineError::unsupported("could not read page " + std::to_string(index + 1) + " of the PDF");
    }
    return PdfPage(page, api_->FPDF_ClosePage);
}

std::uint64_t page_parse_bytes(const PdfPage& page)
{
    return page && page.get() == last_parse.page ? last_parse.bytes : 0;
}

PdfPage reread_page(const PdfPage& page)
{
    if (!page || page.get() != last_parse.page) return {};
    const PdfiumApi& api = *last_parse.api;
    // The record is left alone, so the caller's page still counts as the last one loaded; the
    // result is empty when PDFium returns null.
    return PdfPage(api.FPDF_LoadPage(last_parse.document, last_parse.index), api.FPDF_ClosePage);
}

} // namespace ruvo::pdfium
