#pragma once
// Brings the global shortcuts' presses onto the main loop: the shortcut facility reads
// its own display connection, and this watch tells it when to, so its handlers run on
// the main thread like everything else the windows do.

#include <functional>

namespace ruvo
{

struct ShortcutConnection {
    // The connection's descriptor; -1 for none (nothing is watched).
    int fd = -1;
    // Whether events were already read off the connection: they no longer make the
    // descriptor readable, so the loop asks before it sleeps.
    std::function<bool()> buffered;
    // Reads and delivers what came; false ends the watch (the connection is gone).
    std::function<bool()> dispatch;
};

// Watches the connection on the default main loop until its dispatch answers false.
// On the main thread.
void watch_shortcut_connection(ShortcutConnection connection);

} // namespace ruvo
