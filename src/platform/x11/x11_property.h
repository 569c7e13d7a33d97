#pragma once
// Window properties as the X11 screen layer reads them. Internal to the layer: the
// callers pass Xlib handles (windows and atoms are unsigned long in Xlib).

#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace ruvo::x11
{

struct Property {
    unsigned long type = 0;  // the property's type atom
    int format = 0;          // 8, 16 or 32 bits per item
    std::string bytes;       // the items of a format-8 property (text)
    std::vector<long> items; // the items of a format-32 property (cardinals, atoms, windows)
};

unsigned long atom(_XDisplay* display, const char* name);

// The whole property, or none when the window does not have it (or is gone).
std::optional<Property> read_property(_XDisplay* display, unsigned long window, const char* name);

// The format-32 items of a property, empty when it is missing.
std::vector<long> read_items(_XDisplay* display, unsigned long window, const char* name);

} // namespace ruvo::x11
