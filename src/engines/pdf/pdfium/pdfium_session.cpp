/*
 * Serialises PDFium use across the process: a session waits for one shared flag, then has the
 * library loaded, and its destructor hands the flag on.
 */
#include "engines/pdf/pdfium/pdfium_session.h"

#include "core/error.h"
#include "engines/pdf/pdfium/pdfium_library.h"

namespace ruvo::pdfium
{

void PdfiumLock::lock(std::stop_token stop)
{
    std::unique_lock guard(mutex_);
    // False means stop was requested while the lock was still held.
    if (!released_.wait(guard, stop, [this] { return !held_; })) throw EngineError::cancelled();
    held_ = true;
}

void PdfiumLock::unlock()
{
    {
        const std::lock_guard guard(mutex_);
        held_ = false;
    }
    released_.notify_one();
}

PdfiumLock& pdfium_lock()
{
    static PdfiumLock lock;
    return lock;
}

PdfiumSession::PdfiumSession(std::stop_token stop)
{
    pdfium_lock().lock(std::move(stop));
    try {
        api_ = &process_pdfium().ensure();
    } catch (...) {
        // A throwing constructor runs no destructor.
        pdfium_lock().unlock();
        throw;
    }
}

PdfiumSession::~PdfiumSession()
{
    pdfium_lock().unlock();
}

} // namespace ruvo::pdfium
