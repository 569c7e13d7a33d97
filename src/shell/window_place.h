#pragma once
// Hiding a top-level window and showing it again where it was. GTK forgets a window's
// place when it is hidden, and the window manager would put it somewhere new when it
// comes back. On the main thread.

#include <gtk/gtk.h>

namespace ruvo
{

// Hides the window and remembers where it stood; a hidden window keeps what it had.
void hide_keeping_place(GtkWidget* window);
// Shows the window, at the place hide_keeping_place remembered when it hid it.
void show_in_place(GtkWidget* window);

} // namespace ruvo
