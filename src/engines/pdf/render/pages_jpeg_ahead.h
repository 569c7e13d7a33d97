#pragma once
// The pages of a PDF drawn to JPEG pictures on a thread of their own, handed out in
// page order as they are ready: whoever takes them (text recognition) works on one page
// while the next is being drawn, instead of waiting for the whole document first.

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "engines/pdf/render/page_share.h"

namespace ruvo
{

class PagesJpegAhead
{
  public:
    // Starts drawing the share's pages at once; a stop request on `stop` ends the drawing
    // before its next page.
    PagesJpegAhead(const std::filesystem::path& pdf, const std::filesystem::path& folder, int dpi, std::stop_token stop,
                   PageShare share = {});
    // Stops the drawing if it still runs and waits for it, so that nothing writes into
    // the folder any more.
    ~PagesJpegAhead();
    PagesJpegAhead(const PagesJpegAhead&) = delete;
    PagesJpegAhead& operator=(const PagesJpegAhead&) = delete;

    // The next page's picture, waiting until it is written; nothing after the last page.
    // The drawing's error (a PDF that cannot be opened, Cancelled, ...) is thrown here
    // as soon as it is known: the pages drawn before it are of no use any more.
    std::optional<std::filesystem::path> next();

    // How far the drawing is: pages drawn, the pages of the share and of the whole
    // document (all 0 before the first page is drawn).
    struct Drawn {
        int pages = 0;
        int of = 0;
        int document = 0;
    };
    Drawn drawn() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::filesystem::path> ready_;
    Drawn drawn_;
    bool finished_ = false;
    std::exception_ptr error_;
    // Stopped and joined before the state above goes.
    std::jthread worker_;
    std::optional<std::stop_callback<std::function<void()>>> forward_stop_;
};

} // namespace ruvo
