// The web views: where each sits in its window, its size, and the inspector. Every
// window holds exactly one view, labelled as the window is.

#include "shell/facility_table.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;

// The view an operation acts on: the one named by "label", else the caller's. Its
// place and size are in device pixels.
using ViewOperation = void (*)(const FacilityCall&, WebKitWebView*, const GtkAllocation&, int scale);

FacilityHandler on_view(ViewOperation operation)
{
    return [operation](const FacilityCall& call) {
        ShellWindow* target = call.target();
        if (target == nullptr) return call.fail("webview not found");
        GtkAllocation allocation{};
        gtk_widget_get_allocation(GTK_WIDGET(target->view), &allocation);
        operation(call, target->view, allocation, gtk_widget_get_scale_factor(GTK_WIDGET(target->view)));
    };
}

void get_all_webviews(const FacilityCall& call)
{
    Json list = Json::array();
    for (const auto& [label, window] : call.shell.windows)
        list.push_back({{"label", label}, {"windowLabel", label}});
    call.ok(list);
}

void webview_position(const FacilityCall& call, WebKitWebView*, const GtkAllocation& allocation, int scale)
{
    call.ok(Json{{"x", allocation.x * scale}, {"y", allocation.y * scale}});
}

void webview_size(const FacilityCall& call, WebKitWebView*, const GtkAllocation& allocation, int scale)
{
    call.ok(Json{{"width", allocation.width * scale}, {"height", allocation.height * scale}});
}

void toggle_devtools(const FacilityCall& call, WebKitWebView* view, const GtkAllocation&, int)
{
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (webkit_web_inspector_get_web_view(inspector) != nullptr)
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    call.ok(nullptr);
}

} // namespace

std::vector<FacilityRow> webview_facility_rows()
{
    return {
        {"webview|get_all_webviews", get_all_webviews},
        {"webview|webview_position", on_view(webview_position)},
        {"webview|webview_size", on_view(webview_size)},
        {"webview|toggle_devtools", on_view(toggle_devtools)},
    };
}

} // namespace ruvo
