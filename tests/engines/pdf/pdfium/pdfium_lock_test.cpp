/*
 * Proves that PDFium, which is not thread-safe, is used by one thread at a time. The fixture swaps
 * some entries of the loaded function table for shims that count calls and overlaps in one shared
 * Watch and then call the originals. One test runs thumbnails, image export and text reading in
 * parallel over the same file; the other checks that a thread waiting for the session can be
 * cancelled.
 */
#include "engines/pdf/pdfium/pdfium_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/error.h"
#include "engines/pdf/pdfium/pdfium_library.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/render/thumbnails.h"
#include "engines/pdf/render/to_images.h"
#include "engines/pdf/text/page_text.h"
#include "support/scratch_dir.h"

namespace ruvo::pdfium
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchDir;

// A shim around the bound entry points that notices any PDFium use from a second
// thread while a first one is inside PDFium or has a document open.
struct Watch {
    std::atomic<int> inside{0};
    std::atomic<int> open_documents{0};
    std::atomic<std::thread::id> owner{};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    PdfiumApi original;

    void enter()
    {
        ++calls;
        // fetch_add returns the value before the addition: the first thread gets 0, and a second
        // one arriving before it leaves gets 1 and counts as an overlap.
        if (inside.fetch_add(1) > 0) ++overlaps;
        // Between calls nobody is inside, yet an open document still belongs to the thread that
        // loaded it, so a call from another thread counts too.
        if (open_documents > 0 && owner.load() != std::this_thread::get_id()) ++overlaps;
        std::this_thread::sleep_for(200us); // widen the window a missing lock would leave
    }
    void leave() { --inside; }
};
// Global because the table holds plain C function pointers, which cannot carry an object of their
// own.
Watch watch;

FPDF_DOCUMENT load_document(FPDF_FILEACCESS* access, FPDF_BYTESTRING password)
{
    watch.enter();
    FPDF_DOCUMENT document = watch.original.FPDF_LoadCustomDocument(access, password);
    if (document != nullptr) {
        // The owner is stored before the count rises, so a thread that sees an open document also
        // sees whose it is.
        watch.owner = std::this_thread::get_id();
        ++watch.open_documents;
    }
    watch.leave();
    return document;
}

void close_document(FPDF_DOCUMENT document)
{
    watch.enter();
    watch.original.FPDF_CloseDocument(document);
    // Lowered only after the close, so the document counts as open while PDFium is still closing
    // it.
    --watch.open_documents;
    watch.leave();
}

FPDF_PAGE load_page(FPDF_DOCUMENT document, int index)
{
    watch.enter();
    FPDF_PAGE page = watch.original.FPDF_LoadPage(document, index);
    watch.leave();
    return page;
}

void render(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags)
{
    watch.enter();
    watch.original.FPDF_RenderPageBitmap(bitmap, page, x, y, w, h, rotate, flags);
    watch.leave();
}

FPDF_TEXTPAGE load_text(FPDF_PAGE page)
{
    watch.enter();
    FPDF_TEXTPAGE text = watch.original.FPDFText_LoadPage(page);
    watch.leave();
    return text;
}

class PdfiumLockTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        testing::use_test_programs();
        // The session loads the library, so that there is a table to change, and holds the lock
        // while the entries are swapped. TearDown takes it for the same reason.
        const PdfiumSession session;
        PdfiumApi* api = process_pdfium().loaded_api();
        watch.original = *api;
        api->FPDF_LoadCustomDocument = load_document;
        api->FPDF_CloseDocument = close_document;
        api->FPDF_LoadPage = load_page;
        api->FPDF_RenderPageBitmap = render;
        api->FPDFText_LoadPage = load_text;
    }
    void TearDown() override
    {
        const PdfiumSession session;
        *process_pdfium().loaded_api() = watch.original;
    }
    ScratchDir dir;
};

TEST_F(PdfiumLockTest, ThumbnailsTextAndAJobNeverUsePdfiumAtTheSameTime)
{
    const fs::path pdf = dir.write("x.pdf", testing::make_pdf(testing::letter_pages(6)));
    ScratchDir out;
    std::vector<std::future<void>> tasks;
    for (int i = 0; i < 2; ++i) {
        tasks.push_back(std::async(std::launch::async, [&] { EXPECT_EQ(pdf_thumbnails(pdf, 140).size(), 6u); }));
    }
    tasks.push_back(std::async(std::launch::async, [&] {
        EXPECT_EQ(render_pages_to_images(pdf, out.path(), {PageImageFormat::jpg, 36}, {}, {}).size(), 6u);
    }));
    tasks.push_back(std::async(std::launch::async, [&] { EXPECT_EQ(page_texts(pdf).size(), 6u); }));
    for (auto& task : tasks)
        task.get();
    // Four tasks load six pages each, and the loads of the documents come on top. Without this
    // check, zero overlaps could also mean that the shims were never reached.
    EXPECT_GT(watch.calls, 4 * 6);
    EXPECT_EQ(watch.overlaps, 0);
}

TEST_F(PdfiumLockTest, AWaiterGivesUpWhenStopped)
{
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        const PdfiumSession session;
        // Signalled only once the session exists, so the waiter below cannot get the lock first.
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] {
        try {
            const PdfiumSession session(stop.get_token());
            return std::string("got the lock");
        } catch (const EngineError& error) {
            return std::string(error.what());
        }
    });
    // Still waiting after 50 ms shows that the waiter is blocked; the holder keeps its session
    // until release is set, so only the stop request can end the wait.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    stop.request_stop();
    EXPECT_EQ(waiter.get(), "Cancelled");
    release.set_value();
    holder.join();
    const PdfiumSession after; // the lock is free again
}

} // namespace
} // namespace ruvo::pdfium
