/*
 * Starts a private D-Bus daemon and answers on it as PackageKit, with scripted replies instead of
 * real installs. The service runs on its own thread with its own GLib main loop, connecting to the
 * address in DBUS_SYSTEM_BUS_ADDRESS, which must therefore be set before the service is
 * constructed. A client asks for a transaction, calls methods on the returned path and gets the
 * results as signals. The mutex and condition variable carry readiness, the install request and
 * the release between that thread and the test.
 */
#include "support/standin_packagekit.h"
#include "support/waits.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace ruvo::testing
{

using namespace std::chrono_literals;

PrivateBus::PrivateBus()
{
    // The socket lies in the scratch folder, and its appearance is the sign that the daemon is
    // listening.
    const auto socket = dir_ / "bus";
    address_ = "unix:path=" + socket.string();
    dir_.write("bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>"
                           "<type>session</type><listen>" +
                               address_ +
                               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                               "<allow user=\"*\"/></policy></busconfig>\n");
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    // posix_spawn wants pointers to non-const char, hence the casts; the array ends with a null
    // pointer. The config string must outlive the call.
    char* args[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()), const_cast<char*>("--nofork"),
                    nullptr};
    // A pid of 0 stands for no daemon: it skips both the wait below and the destructor's signal.
    if (posix_spawn(&pid_, "/usr/bin/dbus-daemon", nullptr, nullptr, args, environ) != 0) pid_ = 0;
    // The bus takes seconds to start on a busy machine; a daemon that ended early has
    // nothing more to wait for.
    const auto limit = std::chrono::steady_clock::now() + testing::kEventLimit;
    while (pid_ > 0 && !std::filesystem::exists(socket) && std::chrono::steady_clock::now() < limit) {
        // This call reaps a daemon that ended early. Its id may then be reused, so it is cleared
        // to keep the destructor from signalling a stranger.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

PrivateBus::~PrivateBus()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Blocks until the daemon has ended, so that no zombie is left and the daemon is gone
        // before the scratch folder is removed.
        waitpid(pid_, nullptr, 0);
    }
}

namespace
{

// The order of the interfaces matters, because serve() picks them by index: 0 for the main object,
// 1 for the transactions.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.PackageKit">
    <method name="CreateTransaction"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.PackageKit.Transaction">
    <method name="Resolve"><arg type="t" direction="in"/><arg type="as" direction="in"/></method>
    <method name="InstallPackages"><arg type="t" direction="in"/><arg type="as" direction="in"/></method>
    <method name="Cancel"/>
  </interface>
</node>)";

} // namespace

StandInPackageKit::StandInPackageKit(Answer answer, std::chrono::milliseconds step_pause)
    : answer_(answer), step_pause_(step_pause)
{
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // The predicate covers a service that became ready before this wait began. When the limit
    // passes, the constructor returns anyway.
    changed_.wait_for(lock, testing::kEventLimit, [this] { return ready_; });
}

StandInPackageKit::~StandInPackageKit()
{
    // An install held back in on_call blocks the loop's thread. It has to be released first, or
    // the quit would take effect only when that wait ran out, and join would block until then.
    release();
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
}

std::vector<std::string> StandInPackageKit::installed()
{
    const std::lock_guard lock(mutex_);
    return installed_;
}

// Returns nothing about the outcome: it comes back both on a request and when the limit passes, so
// a test has to check installed() to tell them apart.
void StandInPackageKit::wait_for_install_request()
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, testing::kEventLimit, [this] { return install_requested_; });
}

void StandInPackageKit::release()
{
    // The flag stays set, so a release that comes before the install request lets that install
    // pass without holding.
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void StandInPackageKit::serve()
{
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default at registration. Pushing
    // this one first makes on_call run on this thread, inside the loop below.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SYSTEM_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/PackageKit", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // This pointer borrows from the node, which is therefore released only after the loop has
    // ended.
    interface_ = node->interfaces[1];
    const guint owner = g_bus_own_name_on_connection(bus, "org.freedesktop.PackageKit", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                     nullptr, nullptr, nullptr, nullptr);
    // The name is ours once the bus has answered a round trip after the request.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    GVariant* ping =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (ping) g_variant_unref(ping);
    {
        // The loop is not running yet, but calls that arrive in between wait in the context until
        // it is.
        const std::lock_guard lock(mutex_);
        ready_ = true;
        changed_.notify_all();
    }
    g_main_loop_run(loop_);
    // Teardown goes backwards: the name, the connection, the interface descriptions, then the loop
    // and its context, which is popped on the thread that pushed it.
    g_bus_unown_name(owner);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

// Handles calls on the main object and on the transactions alike, told apart by method name alone.
// It runs on the service's thread, so while one call is being handled the next one waits.
void StandInPackageKit::on_call(GDBusConnection* bus, const gchar*, const gchar* path, const gchar*,
                                const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                                gpointer self_pointer)
{
    auto& self = *static_cast<StandInPackageKit*>(self_pointer);
    const std::string name = method;
    if (name == "CreateTransaction") {
        // The counter gives each transaction a path of its own: "/1", then "/2".
        const std::string transaction = "/" + std::to_string(++self.transactions_);
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        // The object is registered before its path is sent, so the client's first call cannot
        // arrive too early.
        g_dbus_connection_register_object(bus, transaction.c_str(), self.interface_, &vtable, &self, nullptr, nullptr);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", transaction.c_str()));
        return;
    }
    // The transaction methods get their empty reply at once, and results follow as signals. Cancel
    // gets this reply and nothing more.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string at = path;
    // The null destination broadcasts the signal, so a client receives it by subscribing. The emit
    // call takes over the floating value, so nothing is freed here.
    const auto signal = [&](const char* signal_name, GVariant* value) {
        g_dbus_connection_emit_signal(bus, nullptr, at.c_str(), "org.freedesktop.PackageKit.Transaction", signal_name,
                                      value, nullptr);
    };
    // Reports progress the standard way, as changed properties of the transaction interface; the
    // last null stands for an empty list of invalidated properties.
    const auto properties = [&](guint32 status, guint64 remaining) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "Status", g_variant_new_uint32(status));
        g_variant_builder_add(&changed, "{sv}", "DownloadSizeRemaining", g_variant_new_uint64(remaining));
        g_dbus_connection_emit_signal(
            bus, nullptr, at.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", "org.freedesktop.PackageKit.Transaction", &changed, nullptr), nullptr);
    };
    if (name == "Resolve") {
        GVariantIter* names = nullptr;
        const gchar* package = nullptr;
        // The null skips the leading number. The iterator is ours to free, while "&s" only lends
        // each string, so the names are not freed.
        g_variant_get(args, "(tas)", nullptr, &names);
        while (g_variant_iter_next(names, "&s", &package))
            signal("Package",
                   g_variant_new("(uss)", 2u, (std::string(package) + ";1.0;amd64;debian").c_str(), "LibreOffice"));
        g_variant_iter_free(names);
        // Finished comes after all packages: "foo" has by then been announced as
        // "foo;1.0;amd64;debian". Every name asked for is found.
        signal("Finished", g_variant_new("(uu)", 1u, 5u));
    } else if (name == "InstallPackages") {
        GVariantIter* ids = nullptr;
        const gchar* id = nullptr;
        g_variant_get(args, "(tas)", nullptr, &ids);
        {
            // The ids and the flag change under one lock, so a test woken by
            // wait_for_install_request() sees the whole list.
            const std::lock_guard lock(self.mutex_);
            while (g_variant_iter_next(ids, "&s", &id))
                self.installed_.emplace_back(id);
            self.install_requested_ = true;
            self.changed_.notify_all();
        }
        g_variant_iter_free(ids);
        // The ids were recorded above, so installed() lists them for a refused request too: it
        // tells what was asked for.
        if (self.answer_ == Answer::RefuseConsent) {
            signal("ErrorCode", g_variant_new("(us)", 48u, "Failed to obtain authentication."));
            signal("Finished", g_variant_new("(uu)", 2u, 5u));
            return;
        }
        if (self.answer_ == Answer::HoldUntilReleased) {
            std::unique_lock lock(self.mutex_);
            // The wait gives up the mutex while it sleeps, which lets release() set the flag. It
            // holds up the loop as well, so a Cancel sent meanwhile is answered only afterwards.
            // After the limit the install goes on by itself.
            self.changed_.wait_for(lock, testing::kEventLimit, [&] { return self.released_; });
        }
        // Each step goes out before the pause, as a daemon that is really working sends it.
        const auto pause = [&] {
            if (self.step_pause_ == 0ms) return;
            // Emitting only queues a message; without the flush a step might still be unsent when
            // the sleep starts.
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            std::this_thread::sleep_for(self.step_pause_);
        };
        // Four steps with status 8 count down to 0, then one with status 9 follows. Each has its
        // pause, so a step pause of 100 ms makes an install last about half a second.
        for (const guint64 remaining : {3000u, 2000u, 1000u, 0u}) {
            properties(8, remaining);
            pause();
        }
        properties(9, 0);
        pause();
        // Finished is the last signal here, with 1 as its first number, where the refusal above
        // sends 2.
        signal("Finished", g_variant_new("(uu)", 1u, 5u));
    }
}

} // namespace ruvo::testing
