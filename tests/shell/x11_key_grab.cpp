/*
 * Holds a key combination by grabbing it on the root window, and learns of a refusal through a
 * temporary Xlib error handler, since XGrabKey reports none itself.
 */
#include "shell/x11_key_grab.h"

#include <X11/Xlib.h>

namespace ruvo::testing
{
namespace
{

bool refused = false;

int note_refusal(Display*, XErrorEvent* error)
{
    refused = refused || error->error_code == BadAccess;
    return 0;
}

} // namespace

KeyGrabbedElsewhere::KeyGrabbedElsewhere(const std::string& key, bool control, bool shift, bool alt)
{
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    if (display == nullptr) return;
    const unsigned modifiers = (control ? ControlMask : 0) | (shift ? ShiftMask : 0) | (alt ? Mod1Mask : 0);
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
    refused = false;
    auto* previous = XSetErrorHandler(note_refusal);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    // The round trip delivers any BadAccess while note_refusal is still installed; without it the
    // error could reach the previous handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    held_ = code != 0 && !refused;
}

KeyGrabbedElsewhere::~KeyGrabbedElsewhere()
{
    // Closing the connection releases the grab.
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

} // namespace ruvo::testing
