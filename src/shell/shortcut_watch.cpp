/*
 * Wraps a shortcut connection in a custom GLib source on the default main context. Each loop turn
 * asks whether events are already buffered, then whether the descriptor is ready, and either one
 * leads to the connection's own dispatch. When that answers false, GLib drops the source and
 * finalize frees the connection.
 */
#include "shell/shortcut_watch.h"

#include <glib.h>

#include <utility>

namespace ruvo
{
namespace
{

// The GSource must stay the first member, since GLib's pointer to it is cast to this struct. GLib
// allocates the memory without running constructors, so the connection is held by pointer.
struct ShortcutSource {
    GSource source;
    ShortcutConnection* connection;
    gpointer fd_tag;
};

ShortcutConnection& connection_of(GSource* source)
{
    return *reinterpret_cast<ShortcutSource*>(source)->connection;
}

gboolean prepare(GSource* source, gint* timeout)
{
    *timeout = -1;
    return connection_of(source).buffered();
}

gboolean check(GSource* source)
{
    const GIOCondition condition = g_source_query_unix_fd(source, reinterpret_cast<ShortcutSource*>(source)->fd_tag);
    // A closed or broken connection is "ready" too: its dispatch then ends the watch.
    return (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR | G_IO_NVAL)) != 0 || connection_of(source).buffered();
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer)
{
    return connection_of(source).dispatch() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void finalize(GSource* source)
{
    delete reinterpret_cast<ShortcutSource*>(source)->connection;
}

GSourceFuncs kShortcutSourceFuncs{prepare, check, dispatch, finalize, nullptr, nullptr};

} // namespace

void watch_shortcut_connection(ShortcutConnection connection)
{
    if (connection.fd < 0) return;
    GSource* source = g_source_new(&kShortcutSourceFuncs, sizeof(ShortcutSource));
    auto* shortcut_source = reinterpret_cast<ShortcutSource*>(source);
    shortcut_source->fd_tag =
        g_source_add_unix_fd(source, connection.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    shortcut_source->connection = new ShortcutConnection(std::move(connection));
    g_source_set_name(source, "global shortcuts");
    g_source_attach(source, nullptr);
    // The context holds its own reference after attaching, so the source lives until it is
    // removed.
    g_source_unref(source);
}

} // namespace ruvo
