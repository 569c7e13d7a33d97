/*
 * Keeps a window's position as data attached to the GTK object itself, so it is freed with the
 * window. Hiding stores it and the next showing uses it up.
 */
#include "shell/window_place.h"

namespace ruvo
{
namespace
{

constexpr char kPlaceKey[] = "ruvo-hidden-place";

struct Place {
    int x = 0;
    int y = 0;
};

} // namespace

void hide_keeping_place(GtkWidget* window)
{
    if (window == nullptr) return;
    // A second hide must not replace the stored place with the position of an unmapped window.
    if (gtk_widget_get_visible(window)) {
        auto* place = g_new0(Place, 1);
        gtk_window_get_position(GTK_WINDOW(window), &place->x, &place->y);
        g_object_set_data_full(G_OBJECT(window), kPlaceKey, place, g_free);
    }
    gtk_widget_hide(window);
}

void show_in_place(GtkWidget* window)
{
    if (window == nullptr) return;
    if (!gtk_widget_get_visible(window)) {
        // Moved while it is unmapped, the window is mapped with that place asked for.
        if (const auto* place = static_cast<const Place*>(g_object_get_data(G_OBJECT(window), kPlaceKey)))
            gtk_window_move(GTK_WINDOW(window), place->x, place->y);
    }
    // Clearing the key also frees the stored place through g_free.
    g_object_set_data(G_OBJECT(window), kPlaceKey, nullptr);
    gtk_widget_show(window);
}

} // namespace ruvo
