/*
 * Copies a rectangle of the X root window into RGBA pixels. grab_area() checks the rectangle,
 * tries a shared-memory grab and, if that is not possible, falls back to an ordinary XGetImage();
 * both paths end in to_screen_pixels(). X errors arrive asynchronously, so sync_errors() follows
 * the requests whose failure matters, and its result decides whether the grab counts.
 */
#include "platform/x11/screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/x11/pixel_layout.h"
#include "platform/x11/x11_display.h"

namespace ruvo
{
namespace
{

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

ScreenRect screen_bounds(Display* display)
{
    const int screen = DefaultScreen(display);
    return ScreenRect{0, 0, static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                      static_cast<std::uint32_t>(DisplayHeight(display, screen))};
}

std::string describe(const ScreenRect& area)
{
    return std::to_string(area.x) + "," + std::to_string(area.y) + " " + std::to_string(area.width) + "x" +
           std::to_string(area.height);
}

// Takes the byte order and pixel size from the image but the masks from the visual. An unsupported
// layout throws on both paths, so it does not lead from the shared grab to the plain one.
ScreenPixels to_screen_pixels(const XImage& image, const Visual& visual)
{
    PixelLayout layout;
    layout.bits_per_pixel = static_cast<unsigned>(image.bits_per_pixel);
    layout.most_significant_first = image.byte_order == MSBFirst;
    layout.red_mask = static_cast<std::uint32_t>(visual.red_mask);
    layout.green_mask = static_cast<std::uint32_t>(visual.green_mask);
    layout.blue_mask = static_cast<std::uint32_t>(visual.blue_mask);
    if (!supported_layout(layout)) {
        throw EngineError::message("the screen's pixel format (" + std::to_string(image.bits_per_pixel) +
                                   " bits per pixel) is not supported");
    }
    ScreenPixels pixels;
    pixels.width = static_cast<std::uint32_t>(image.width);
    pixels.height = static_cast<std::uint32_t>(image.height);
    pixels.stride = pixels.width * 4;
    // Widened before multiplying, so the byte count is not computed in 32 bits. The output stride
    // is exactly four bytes per pixel, while the source rows may be padded to bytes_per_line.
    pixels.rgba.resize(std::size_t{pixels.stride} * pixels.height);
    convert_to_rgba(layout, reinterpret_cast<const unsigned char*>(image.data),
                    static_cast<std::size_t>(image.bytes_per_line), pixels.width, pixels.height, pixels.rgba.data());
    return pixels;
}

// A shared-memory segment attached to us and to the server for one grab. It is marked
// for removal as soon as both are attached, so it cannot outlive the process.
class SharedImage
{
  public:
    // Does not throw when a step fails: it returns early with attached_ still false, which
    // usable() reports, and the destructor releases whatever was set up by then.
    SharedImage(X11Display& display, Visual* visual, int depth, const ScreenRect& area) : display_(display)
    {
        Display* x = display.get();
        image_.reset(XShmCreateImage(x, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_, area.width,
                                     area.height));
        if (!image_) return;
        // The size comes from the image's own row length, which can include padding, and not from
        // the area's width.
        const auto size = static_cast<std::size_t>(image_->bytes_per_line) * area.height;
        segment_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (segment_.shmid < 0) return;
        void* address = shmat(segment_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            // Nobody is attached at this point, so the removal takes effect at once; otherwise the
            // segment would outlive the process.
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            return;
        }
        // The server side uses the segment's address and the image reads through `data`, so both
        // must point at the same mapping.
        segment_.shmaddr = image_->data = static_cast<char*>(address);
        segment_.readOnly = False;
        // A server on another machine (or one that may not map our memory) refuses the
        // attach with an error that only a round trip reveals.
        attached_ = XShmAttach(x, &segment_) != 0 && !display.sync_errors();
        // Runs after a refused attach as well. A segment marked for removal lives on until its
        // last user detaches, so the grab can still use it.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
    }

    ~SharedImage()
    {
        // The server is told to detach, and the round trip completes, before our own mapping goes
        // away. image_ is destroyed after this body, which is why its data pointer is cleared
        // here.
        if (attached_) {
            XShmDetach(display_.get(), &segment_);
            display_.sync_errors();
        }
        if (segment_.shmaddr != nullptr) shmdt(segment_.shmaddr);
        // The image does not own the shared memory: XDestroyImage must not free it.
        if (image_) image_->data = nullptr;
    }

    // The image keeps the address of segment_, so a copy would refer to the wrong object and
    // detach the same memory twice.
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    bool usable() const { return attached_; }

    // The pixels of `area`, or none when the server refused.
    std::optional<ScreenPixels> grab(const ScreenRect& area, const Visual& visual)
    {
        Display* x = display_.get();
        // The picture has the size the image was created with; `area` supplies only the corner
        // here, so it must be the same area the constructor got.
        if (!XShmGetImage(x, DefaultRootWindow(x), image_.get(), area.x, area.y, AllPlanes) || display_.sync_errors()) {
            return std::nullopt;
        }
        return to_screen_pixels(*image_, visual);
    }

  private:
    // A reference, used again in the destructor: the display must outlive this object.
    X11Display& display_;
    XShmSegmentInfo segment_{};
    ImagePtr image_;
    bool attached_ = false;
};

// Every empty result means "use the plain way": no extension, no usable segment or a refused grab.
std::optional<ScreenPixels> grab_shared(X11Display& display, const ScreenRect& area)
{
    Display* x = display.get();
    if (!XShmQueryExtension(x)) return std::nullopt;
    const int screen = DefaultScreen(x);
    Visual* visual = DefaultVisual(x, screen);
    SharedImage image(display, visual, DefaultDepth(x, screen), area);
    if (!image.usable()) return std::nullopt;
    return image.grab(area, *visual);
}

ScreenPixels grab_plain(X11Display& display, const ScreenRect& area)
{
    Display* x = display.get();
    ImagePtr image(XGetImage(x, DefaultRootWindow(x), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap));
    // Collected before the null check, so the server's reason can go into the message and no error
    // stays pending for a later call.
    const auto error = display.sync_errors();
    if (!image) throw EngineError::message("the X server refused the screen grab: " + error.value_or("no image"));
    return to_screen_pixels(*image, *DefaultVisual(x, DefaultScreen(x)));
}

} // namespace

ScreenPixels grab_area(X11Display& display, const ScreenRect& area)
{
    const ScreenRect screen = screen_bounds(display.get());
    // The area must lie wholly on the screen. On a 1920x1080 screen, 100 pixels from x = 1900
    // would be cut to 20, so the comparison fails and the call throws instead of returning a
    // smaller picture.
    if (area.width == 0 || area.height == 0 || intersect(area, screen) != area) {
        throw EngineError::message("the area " + describe(area) + " is not on the screen (" + describe(screen) + ")");
    }
    if (auto pixels = grab_shared(display, area)) return std::move(*pixels);
    return grab_plain(display, area);
}

std::array<std::uint8_t, 3> read_pixel(X11Display& display, std::int32_t x, std::int32_t y)
{
    // A grab of one pixel with the same checks, so a point off the screen throws. The fourth byte,
    // the constant alpha, is left out.
    const ScreenPixels pixel = grab_area(display, ScreenRect{x, y, 1, 1});
    return {pixel.rgba[0], pixel.rgba[1], pixel.rgba[2]};
}

} // namespace ruvo
