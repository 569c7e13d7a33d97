/*
 * Keeps the pointer and keyboard input an X11 grab reports while overlay windows are still hidden,
 * and emits it to their pages once they are mapped. hold_input_for_overlay starts a hold in g_hold
 * or adds a window to the running one. From then on the grab's callback and the windows' map
 * events both go through read_input, which sorts new input and then tries to hand it over. The
 * timer and the window signals carry raw pointers into the hold, so they must be undone before it
 * is freed. A hold that is over is replaced when the next overlay is added.
 */
#include "shell/overlay_input_hold.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "shell/x11_input_grab.h"

namespace ruvo
{
namespace
{

constexpr unsigned kLeftButton = 1;
constexpr unsigned kRightButton = 3;

struct DesktopPoint {
    int x = 0;
    int y = 0;
};

// The first press made while the overlays were hidden, and where its button came up.
struct HeldGesture {
    unsigned button = 0;
    DesktopPoint from;
    DesktopPoint to;
};

// The right and bottom edges lie outside, so screens side by side do not both claim a press: with
// x 1920 and width 1280, 1920 to 3199 are inside and 3200 is not.
bool contains(const ScreenBox& box, DesktopPoint p)
{
    return p.x >= box.x && p.y >= box.y && p.x - box.x < box.width && p.y - box.y < box.height;
}

nlohmann::json point_json(DesktopPoint p)
{
    return {{"x", p.x}, {"y", p.y}};
}

class OverlayInputHold
{
  public:
    OverlayInputHold(Shell& shell, std::unique_ptr<X11InputGrab> grab, std::chrono::milliseconds limit)
        : shell_(shell), grab_(std::move(grab))
    {
        limit_ = g_timeout_add(static_cast<guint>(limit.count()), on_limit, this);
    }

    ~OverlayInputHold()
    {
        // The timer holds `this` and the signals hold Overlay pointers; left in place, GLib would
        // call into freed memory.
        if (limit_ != 0) g_source_remove(limit_);
        for (const auto& overlay : overlays_)
            forget_window(*overlay);
    }
    OverlayInputHold(const OverlayInputHold&) = delete;
    OverlayInputHold& operator=(const OverlayInputHold&) = delete;

    // Whether the desktop was let go and what was held handed over.
    bool over() const { return over_; }

    void add(const std::string& label, const ScreenBox& box, GtkWidget* window)
    {
        // Each Overlay has a heap block of its own because its address is the signals' data and
        // must not move when the vector grows.
        auto overlay = std::make_unique<Overlay>(Overlay{this, label, box, window});
        overlay->mapped = g_signal_connect(window, "map-event", G_CALLBACK(on_map), overlay.get());
        overlay->destroyed = g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), overlay.get());
        overlays_.push_back(std::move(overlay));
    }

    // What the grab reported since the last call.
    void read_input()
    {
        if (grab_) {
            for (const GrabbedInput& input : grab_->take_input())
                take(input);
        }
        hand_over_when_shown();
    }

  private:
    struct Overlay {
        OverlayInputHold* hold = nullptr;
        std::string label;
        ScreenBox box;
        // Null once the signals are disconnected; the hand-over then neither waits for this
        // overlay nor sends it anything.
        GtkWidget* window = nullptr;
        gulong mapped = 0;
        gulong destroyed = 0;
        bool shown = false;
    };

    static void forget_window(Overlay& overlay)
    {
        if (overlay.window == nullptr) return;
        g_signal_handler_disconnect(overlay.window, overlay.mapped);
        g_signal_handler_disconnect(overlay.window, overlay.destroyed);
        overlay.window = nullptr;
    }

    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* overlay = static_cast<Overlay*>(data);
        overlay->shown = true;
        // Takes in what the grab still has queued before judging whether this was the last overlay
        // to show.
        overlay->hold->read_input();
        return FALSE;
    }

    static void on_destroy(GtkWidget*, gpointer data)
    {
        auto* overlay = static_cast<Overlay*>(data);
        forget_window(*overlay);
        OverlayInputHold& hold = *overlay->hold;
        // A capture whose overlays are all gone holds nothing.
        for (const auto& other : hold.overlays_)
            if (other->window != nullptr) return;
        hold.let_go();
        hold.over_ = true;
    }

    static gboolean on_limit(gpointer data)
    {
        auto* hold = static_cast<OverlayInputHold*>(data);
        // Returning G_SOURCE_REMOVE ends the source, so its id must not be passed to
        // g_source_remove later.
        hold->limit_ = 0;
        // What was held is still handed over when the overlays show.
        hold->grab_.reset();
        return G_SOURCE_REMOVE;
    }

    // Keeps one gesture at most: the first left or right press and the release of that same
    // button. A left press at (100, 200), a right click meanwhile and a left release at (300, 250)
    // give button 1 from (100, 200) to (300, 250). After Escape no new press is kept, but one
    // already held may still finish.
    void take(const GrabbedInput& input)
    {
        if (input.kind == GrabbedInput::Kind::Escape) {
            if (escape_) return;
            escape_ = true;
            // At once for a page that listens already; again when the overlays show.
            for (const auto& overlay : overlays_)
                shell_.emit_to(overlay->label, kHeldInputEvent, {{"escape", true}, {"gesture", nullptr}});
            return;
        }
        if (input.button != kLeftButton && input.button != kRightButton) return;
        const DesktopPoint at{input.x, input.y};
        if (input.kind == GrabbedInput::Kind::Press) {
            if (!pressed_ && !gesture_ && !escape_) pressed_ = HeldGesture{input.button, at, at};
        } else if (pressed_ && pressed_->button == input.button) {
            gesture_ = HeldGesture{input.button, pressed_->from, at};
            pressed_.reset();
        }
    }

    // Once every overlay shows and no press still held waits for its release.
    void hand_over_when_shown()
    {
        // A press still down delays the hand-over only while the grab lives; once the limit has
        // dropped it, no release can be reported.
        if (over_ || (pressed_ && grab_)) return;
        for (const auto& overlay : overlays_)
            if (overlay->window != nullptr && !overlay->shown) return;
        // The desktop is let go before the pages hear of the input, and over_ bars a second
        // hand-over.
        let_go();
        over_ = true;
        for (const auto& overlay : overlays_) {
            // The place of the press alone picks the overlay; the release may lie outside its box.
            const bool made_here = gesture_ && contains(overlay->box, gesture_->from);
            if (overlay->window == nullptr || !(escape_ || made_here)) continue;
            nlohmann::json gesture = nullptr;
            if (made_here) {
                // Numbered as the page's pointer events number the buttons.
                gesture = {{"button", gesture_->button == kRightButton ? 2 : 0},
                           {"from", point_json(gesture_->from)},
                           {"to", point_json(gesture_->to)}};
            }
            shell_.emit_to(overlay->label, kHeldInputEvent, {{"escape", escape_}, {"gesture", gesture}});
        }
        for (const auto& overlay : overlays_)
            forget_window(*overlay);
    }

    void let_go()
    {
        grab_.reset();
        if (limit_ != 0) g_source_remove(limit_);
        limit_ = 0;
    }

    Shell& shell_;
    std::unique_ptr<X11InputGrab> grab_;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    std::optional<HeldGesture> pressed_;
    std::optional<HeldGesture> gesture_;
    bool escape_ = false;
    bool over_ = false;
    guint limit_ = 0;
};

// The hold of the capture whose overlays are up, if any.
std::unique_ptr<OverlayInputHold> g_hold;

} // namespace

void hold_input_for_overlay(Shell& shell, const std::string& label, const ScreenBox& box,
                            std::chrono::milliseconds limit)
{
    auto* window = static_cast<GtkWidget*>(shell.gtk_window(label));
    if (window == nullptr || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) return;
    if (!g_hold || g_hold->over()) {
        // g_hold stays empty until the new hold is stored below, which is why the grab's callback
        // checks it first.
        g_hold.reset();
        auto grab = X11InputGrab::start([] {
            if (g_hold) g_hold->read_input();
        });
        // With no hold stored, the next overlay tries for a grab again.
        if (!grab) return;
        g_hold = std::make_unique<OverlayInputHold>(shell, std::move(grab), limit);
    }
    g_hold->add(label, box, window);
}

void end_overlay_input_hold()
{
    // Destroying the hold emits nothing, so a gesture not yet handed over is dropped.
    g_hold.reset();
}

} // namespace ruvo
