#include "platform/x11/x11_property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ruvo::x11
{

unsigned long atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

std::optional<Property> read_property(Display* display, unsigned long window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units: 16 MiB covers any title, list or icon-free property.
    const int status = XGetWindowProperty(display, window, atom(display, name), 0, 1L << 22, False, AnyPropertyType,
                                          &type, &format, &count, &remaining, &data);
    if (status != Success || type == None) {
        if (data != nullptr) XFree(data);
        return std::nullopt;
    }
    Property property;
    property.type = type;
    property.format = format;
    if (format == 8) {
        property.bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 32) {
        // Xlib hands format-32 items over as longs, whatever the size of long.
        const long* items = reinterpret_cast<const long*>(data);
        property.items.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return property;
}

std::vector<long> read_items(Display* display, unsigned long window, const char* name)
{
    auto property = read_property(display, window, name);
    if (!property || property->format != 32) return {};
    return std::move(property->items);
}

} // namespace ruvo::x11
