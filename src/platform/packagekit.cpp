/*
 * Installs system packages through the PackageKit daemon over D-Bus. An installation takes two
 * transactions on one private bus connection: the first turns package names into the ids still to
 * be installed, the second installs those ids. Each is created, started, waited for and then
 * checked, in that order. The daemon's results come as signals, which are handled only while the
 * waiting loop runs the main context, so the signal handler and the loop share their fields on one
 * thread without a lock.
 */
#include "platform/packagekit.h"

#include <gio/gio.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/error.h"

namespace ruvo
{
namespace
{

constexpr const char* kService = "org.freedesktop.PackageKit";
constexpr const char* kDaemonPath = "/org/freedesktop/PackageKit";
constexpr const char* kDaemonInterface = "org.freedesktop.PackageKit";
constexpr const char* kTransactionInterface = "org.freedesktop.PackageKit.Transaction";

// PackageKit's numbers (its enumerations; filters and flags are bit sets of them).
constexpr std::uint64_t kFilterNotInstalled = 1ULL << 3;
constexpr std::uint64_t kFilterNewest = 1ULL << 16;
constexpr std::uint64_t kFilterArch = 1ULL << 18;
constexpr std::uint64_t kFlagOnlyTrusted = 1ULL << 1;
constexpr std::uint32_t kInfoAvailable = 2;
constexpr std::uint32_t kExitSuccess = 1;
constexpr std::uint32_t kExitCancelled = 3;
constexpr std::uint32_t kErrorNotAuthorized = 48;
constexpr std::uint32_t kErrorTransactionCancelled = 17;
constexpr std::uint32_t kStatusDownload = 8;

// Used both when the system bus cannot be reached and when the daemon creates no transaction.
EngineError unavailable()
{
    return EngineError::message("the system's software store (PackageKit) is not available");
}

// Frees the GError when the scope ends; GLib wants the pointer to be null when it is handed in.
struct GErrorText {
    GError* error = nullptr;
    ~GErrorText()
    {
        if (error) g_error_free(error);
    }
    std::string text() const { return error ? error->message : "unknown error"; }
};

// A connection of our own to the system bus, whose signals arrive in a main context of
// our own, run by this thread alone.
class SystemBus
{
  public:
    SystemBus() : context_(g_main_context_new())
    {
        // GDBus delivers signals to the context that is the thread's default at the time of
        // subscribing, so this has to be pushed before any subscription. It stays pushed for the
        // object's life, which ties the object to one thread.
        g_main_context_push_thread_default(context_);
        GErrorText failure;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &failure.error);
        // On failure bus_ stays null and nothing is thrown; users of the class test bus() before
        // they make a call.
        if (address != nullptr) {
            bus_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &failure.error);
            g_free(address);
        }
    }
    ~SystemBus()
    {
        // The connection is private, so it is closed here and not just released. The context goes
        // last, popped before its reference is dropped.
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    GDBusConnection* bus() const { return bus_; }
    GMainContext* context() const { return context_; }

    // Calls a method; the reply, or nothing with the error's text in `error`.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* args,
                   const GVariantType* reply, std::string* error) const
    {
        GErrorText failure;
        // A floating `args` is consumed by the call, and the caller has to unref the reply. The
        // call blocks without running our context, so signals that arrive meanwhile wait there
        // until wait() runs it. The -1 stands for GDBus's default time limit.
        GVariant* result = g_dbus_connection_call_sync(bus_, kService, path, interface, method, args, reply,
                                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &failure.error);
        if (!result && error) *error = failure.text();
        return result;
    }

  private:
    GMainContext* context_;
    GDBusConnection* bus_ = nullptr;
};

// One transaction of the daemon, followed from its creation to its Finished signal.
class Transaction
{
  public:
    explicit Transaction(const SystemBus& bus) : bus_(bus)
    {
        std::string error;
        GVariant* reply =
            bus_.call(kDaemonPath, kDaemonInterface, "CreateTransaction", nullptr, G_VARIANT_TYPE("(o)"), &error);
        if (!reply) throw unavailable();
        const gchar* path = nullptr;
        // "&o" lends a pointer into the reply, so the path is copied before the reply is released.
        g_variant_get(reply, "(&o)", &path);
        path_ = path;
        g_variant_unref(reply);
        // Subscribed before start(), so that no signal of a quick transaction is missed. The
        // interface is left open because property changes come from another interface than the
        // transaction's own signals. `this` is handed over as it is, hence no copying.
        subscription_ = g_dbus_connection_signal_subscribe(bus_.bus(), kService, nullptr, nullptr, path_.c_str(),
                                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    }
    ~Transaction() { g_dbus_connection_signal_unsubscribe(bus_.bus(), subscription_); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Starts the transaction's method; throws the software store's error.
    void start(const char* method, GVariant* args)
    {
        std::string error;
        // A reply only says that the daemon took the request; how it went is told later by the
        // ErrorCode and Finished signals.
        GVariant* reply = bus_.call(path_.c_str(), kTransactionInterface, method, args, nullptr, &error);
        if (!reply) throw EngineError::message("the software store could not install the packages: " + error);
        g_variant_unref(reply);
    }

    // Runs the bus until the Finished signal, the deadline or a stop request; the
    // transaction's progress goes to `progress` as it changes.
    void wait(std::chrono::steady_clock::time_point deadline, std::stop_token stop,
              const std::function<void(const PackageProgress&)>& progress)
    {
        progress_ = progress;
        // on_signal sets exit_ during an iteration below. It is tested before the stop request, so
        // a transaction that has already finished counts as finished.
        while (!exit_) {
            if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) {
                // Asks the daemon to stop but does not wait for its Finished signal. When the stop
                // request and the deadline fall together, the stop request decides which error is
                // thrown.
                cancel();
                if (stop.stop_requested()) throw EngineError::cancelled();
                throw EngineError::message("installing through the software store took too long and was stopped");
            }
            // The iteration blocks until something happens, and a stop request does not wake it.
            // The timer does, so stop and deadline are looked at about every 100 ms even when the
            // daemon is silent.
            GSource* tick = g_timeout_source_new(100);
            g_source_set_callback(
                tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(tick, bus_.context());
            g_main_context_iteration(bus_.context(), TRUE);
            // When a signal ended the iteration first, the timer is still attached; without this,
            // each round could leave one behind.
            g_source_destroy(tick);
            g_source_unref(tick);
        }
    }

    // Filled by on_signal and read once wait() has returned. Empty means that no such signal came.
    std::optional<std::uint32_t> exit_;
    std::optional<std::uint32_t> error_code_;
    std::string error_details_;
    std::vector<std::string> available_;

  private:
    // A change of the transaction's status or of what is left to download.
    void report(std::optional<std::uint32_t> status, std::optional<std::uint64_t> remaining)
    {
        if (status) status_ = *status;
        // The signal tells only what is left, so the largest value seen serves as the total. With
        // 1000 and then 400 left, the total is 1000 and 600 are done; a rise to 1500 makes the
        // total 1500 and done 0. The total never shrinks, so the subtraction below cannot go under
        // zero.
        if (remaining) download_total_ = std::max(download_total_, *remaining);
        if (!progress_) return;
        PackageProgress now;
        // A download is reported only when this very change carries the remaining size. Status
        // numbers above the download's count as installing, and lower ones report nothing.
        if (status_ == kStatusDownload && remaining) {
            now.total = download_total_;
            now.done = download_total_ - *remaining;
        } else if (status_ > kStatusDownload) {
            now.phase = PackageProgress::Phase::Install;
        } else {
            return;
        }
        progress_(now);
    }

    void cancel()
    {
        GVariant* reply = bus_.call(path_.c_str(), kTransactionInterface, "Cancel", nullptr, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }

    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                          GVariant* args, gpointer self_pointer)
    {
        auto& self = *static_cast<Transaction*>(self_pointer);
        const std::string signal = name;
        // The type is tested before any unpacking, here and for the other signals, because
        // g_variant_get demands a format that fits the value.
        if (std::string_view(interface) == "org.freedesktop.DBus.Properties" && signal == "PropertiesChanged" &&
            g_variant_is_of_type(args, G_VARIANT_TYPE("(sa{sv}as)"))) {
            GVariant* changed = g_variant_get_child_value(args, 1);
            guint32 status = 0;
            guint64 remaining = 0;
            std::optional<std::uint32_t> new_status;
            std::optional<std::uint64_t> new_remaining;
            // A change lists only the properties that changed, so either one may be absent; its
            // optional then stays empty and report() keeps the earlier status.
            if (g_variant_lookup(changed, "Status", "u", &status)) new_status = status;
            if (g_variant_lookup(changed, "DownloadSizeRemaining", "t", &remaining)) new_remaining = remaining;
            g_variant_unref(changed);
            self.report(new_status, new_remaining);
        } else if (std::string_view(interface) != kTransactionInterface) {
            // Signals of other interfaces on this path end here, so the names below are the
            // transaction's own.
            return;
        } else if (signal == "Package" && g_variant_is_of_type(args, G_VARIANT_TYPE("(uss)"))) {
            guint32 info = 0;
            const gchar* id = nullptr;
            g_variant_get(args, "(u&s&s)", &info, &id, nullptr);
            // The borrowed id is copied into the list, since `args` belongs to GDBus and lasts
            // only for this callback.
            if (info == kInfoAvailable) self.available_.emplace_back(id);
        } else if (signal == "ErrorCode" && g_variant_is_of_type(args, G_VARIANT_TYPE("(us)"))) {
            guint32 code = 0;
            const gchar* details = nullptr;
            g_variant_get(args, "(u&s)", &code, &details);
            self.error_code_ = code;
            self.error_details_ = details;
        } else if (signal == "Finished" && g_variant_is_of_type(args, G_VARIANT_TYPE("(uu)"))) {
            guint32 exit = 0;
            g_variant_get(args, "(uu)", &exit, nullptr);
            self.exit_ = exit;
        }
    }

    // Only a reference: the bus has to outlive the transaction, whose destructor still uses it to
    // unsubscribe.
    const SystemBus& bus_;
    std::string path_;
    guint subscription_ = 0;
    std::function<void(const PackageProgress&)> progress_;
    std::uint32_t status_ = 0;
    std::uint64_t download_total_ = 0;
};

// The end of a transaction as the caller sees it.
void check_finished(const Transaction& transaction)
{
    if (transaction.exit_ == kExitSuccess) return;
    // A refused authorisation is treated like a cancelled transaction, so the caller sees a
    // cancellation and not a failed installation.
    if (transaction.exit_ == kExitCancelled || transaction.error_code_ == kErrorNotAuthorized ||
        transaction.error_code_ == kErrorTransactionCancelled)
        throw EngineError::cancelled();
    throw EngineError::message(
        "the software store could not install the packages: " +
        (transaction.error_details_.empty() ? std::string("it gave no reason") : transaction.error_details_));
}

} // namespace

bool packagekit_available()
{
    const SystemBus bus;
    // Without a system bus the answer is simply no; this function does not throw unavailable().
    if (!bus.bus()) return false;
    GErrorText failure;
    GVariant* owned = g_dbus_connection_call_sync(
        bus.bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure.error);
    bool available = false;
    if (owned) {
        gboolean has_owner = FALSE;
        g_variant_get(owned, "(b)", &has_owner);
        available = has_owner;
        g_variant_unref(owned);
    }
    // A daemon that is not running can still be usable, because the bus starts activatable
    // services on demand. Hence the second question, asked only when nobody owns the name.
    if (available) return true;
    GVariant* activatable = g_dbus_connection_call_sync(
        bus.bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!activatable) return false;
    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    g_variant_get(activatable, "(as)", &names);
    // "&s" lends each name, so the strings need no freeing, only the iterator and the reply do.
    while (g_variant_iter_next(names, "&s", &name))
        available = available || std::string_view(name) == kService;
    g_variant_iter_free(names);
    g_variant_unref(activatable);
    return available;
}

void packagekit_install(const std::vector<std::string>& names,
                        const std::function<void(const PackageProgress&)>& progress, std::chrono::seconds time_limit,
                        std::stop_token stop)
{
    // One deadline covers both transactions: with a limit of 600 seconds, a search that takes 20
    // leaves 580 for the installation.
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    const SystemBus bus;
    if (!bus.bus()) throw unavailable();

    // Which of the names still need installing.
    std::vector<std::string> wanted;
    {
        Transaction resolve(bus);
        std::vector<const gchar*> name_list;
        for (const std::string& name : names)
            name_list.push_back(name.c_str());
        // "^as" reads the array up to a null pointer. The pointers borrow from `names`, which
        // stays unchanged meanwhile.
        name_list.push_back(nullptr);
        resolve.start("Resolve",
                      g_variant_new("(t^as)", kFilterNotInstalled | kFilterNewest | kFilterArch, name_list.data()));
        // No progress function is passed, so the caller hears only of the installation.
        resolve.wait(deadline, stop, {});
        check_finished(resolve);
        wanted = resolve.available_;
    }
    // When the search succeeds but finds nothing left to install, the call ends normally without a
    // second transaction.
    if (wanted.empty()) return;

    Transaction install(bus);
    std::vector<const gchar*> ids;
    // The ids come from the search as the daemon wrote them and go back unchanged; `wanted` keeps
    // them alive after the first transaction is gone.
    for (const std::string& id : wanted)
        ids.push_back(id.c_str());
    ids.push_back(nullptr);
    install.start("InstallPackages", g_variant_new("(t^as)", kFlagOnlyTrusted, ids.data()));
    install.wait(deadline, stop, progress);
    check_finished(install);
}

} // namespace ruvo
