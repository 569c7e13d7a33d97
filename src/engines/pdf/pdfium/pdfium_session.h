#pragma once
// PDFium is not thread-safe: the whole process uses it one task at a time. A task
// opens a PdfiumSession before it loads or opens anything and keeps it until its
// last document is closed; the session holds the process-wide PDFium lock.

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "engines/pdf/pdfium/pdfium_api.h"

namespace ruvo::pdfium
{

// The one process-wide lock that stands for PDFium being in use. Waiting for it
// gives up with EngineError::Cancelled when the waiter's stop token is triggered.
class PdfiumLock
{
  public:
    void lock(std::stop_token stop);
    void unlock();

  private:
    std::mutex mutex_;
    std::condition_variable_any released_;
    bool held_ = false;
};

PdfiumLock& pdfium_lock();

class PdfiumSession
{
  public:
    // Takes the lock, then makes sure PDFium is loaded. Throws Cancelled, or the
    // kept load failure (with the lock released again).
    explicit PdfiumSession(std::stop_token stop = {});
    ~PdfiumSession();
    PdfiumSession(const PdfiumSession&) = delete;
    PdfiumSession& operator=(const PdfiumSession&) = delete;

    const PdfiumApi& api() const noexcept { return *api_; }

  private:
    const PdfiumApi* api_ = nullptr;
};

} // namespace ruvo::pdfium
