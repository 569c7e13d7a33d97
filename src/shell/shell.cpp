/*
 * Brings up GTK and WebKit, runs the main loop and carries work from other threads to the one that
 * owns the windows. The setup hook must be stored before start, which runs it last, after claiming
 * the instance name and making the web context, the media server and the windows in that order.
 * run_loop then blocks until quit. Other threads come in through run_on_main, which queues the
 * work and returns, or call_on_main, which waits for its end; both compare the caller with
 * main_thread, which start sets.
 */
#include "shell/shell.h"

#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "config/security.h"
#include "core/error.h"
#include "core/outside_json.h"
#include "platform/folders.h"
#include "shell/bridge_script.h"
#include "shell/shell_impl.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// The thread that started GTK: the only one that may touch GTK and WebKit.
std::atomic<std::thread::id> main_thread;

// Runs on the main loop when another launch has written to the instance socket. A message that is
// no JSON object gives empty arguments and an empty folder. Arguments that are not strings are
// left out, so ["a", 5, "b"] arrives as a and b. Without a handler the message is read and
// dropped.
gboolean on_instance_ready(gint, GIOCondition, gpointer data)
{
    auto* shell = static_cast<Shell::Impl*>(data);
    auto message = shell->instance->accept_message();
    if (message && shell->second_instance) {
        std::vector<std::string> args;
        std::string cwd;
        nlohmann::json json;
        try {
            json = parse_outside_json(*message);
        } catch (const EngineError&) {
            // Taken as a launch without arguments: the window still comes forward.
        }
        if (json.is_object()) {
            if (json.contains("args") && json["args"].is_array()) {
                for (const auto& arg : json["args"]) {
                    if (arg.is_string()) args.push_back(arg.get<std::string>());
                }
            }
            if (json.contains("cwd") && json["cwd"].is_string()) cwd = json["cwd"].get<std::string>();
        }
        shell->second_instance(*shell->self, std::move(args), std::move(cwd));
    }
    return G_SOURCE_CONTINUE;
}

void set_default_icons(const AssetTable& icons)
{
    GList* list = nullptr;
    for (const char* name : {"/32x32.png", "/128x128.png", "/128x128@2x.png"}) {
        auto bytes = icons.lookup(name);
        if (!bytes) continue;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
                // The loader owns the pixbuf, so the list takes a reference that outlives the
                // loader; g_list_free_full gives it back.
                list = g_list_append(list, g_object_ref(pixbuf));
            }
        } else {
            // GdkPixbuf expects a loader to be closed before its last reference goes, even after a
            // failed write.
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (list != nullptr) gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
}

} // namespace

// On the main thread the work is done before this returns, ahead of anything queued earlier; from
// another thread it is queued and the caller goes on. Before start has set main_thread no thread
// matches, so the work waits for the loop.
void run_on_main(std::function<void()> work)
{
    if (std::this_thread::get_id() == main_thread.load()) {
        work();
        return;
    }
    // Always through the loop: GLib would run the work on the calling thread whenever
    // the main thread is between two turns of its loop.
    auto* heap = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    // At the idle source's own lower priority, steady input or drawing could keep the work
    // waiting.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    // The main context holds its own reference now. The function is deleted when the source is
    // destroyed, whether or not it ran.
    g_source_unref(source);
}

Shell::Shell(AppContext context, ShellOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->self = this;
    impl_->context = std::move(context);
    impl_->options = std::move(options);
    if (impl_->options.instance_name.empty()) {
        impl_->options.instance_name = SingleInstance::socket_name(impl_->context.identifier);
    }
    std::vector<std::string> digests{csp_script_digest(bridge_script())};
    impl_->html_policy = csp_with_script_digests(impl_->context.content_security_policy, digests);
}

Shell::~Shell()
{
    impl_->shutting_down = true;
    // Events still queued by emit and emit_to hold a weak pointer to this and a plain pointer to
    // the shell; once it expires they return without touching the shell.
    impl_->alive.reset();
    for (const auto& [combo, label] : impl_->page_shortcuts)
        impl_->shortcuts->unregister_shortcut(combo);
    for (auto& [label, window] : impl_->windows) {
        gtk_widget_destroy(window->window);
        release_content(*window);
    }
    impl_->windows.clear();
    // The server's thread reads the asset scope inside impl_ by reference, so the server must go
    // before impl_ does.
    impl_->media.reset();
    if (impl_->instance_watch != 0) g_source_remove(impl_->instance_watch);
    if (impl_->loop != nullptr) g_main_loop_unref(impl_->loop);
    if (impl_->web_context != nullptr) g_object_unref(impl_->web_context);
}

void Shell::on_invoke(InvokeFn handler)
{
    impl_->invoke = std::move(handler);
}

void Shell::on_setup(SetupFn hook)
{
    impl_->setup = std::move(hook);
}

void Shell::on_second_instance(SecondInstanceFn handler)
{
    impl_->second_instance = std::move(handler);
}

const AppContext& Shell::context() const
{
    return impl_->context;
}

void Shell::use_global_shortcuts(std::shared_ptr<GlobalShortcuts> shortcuts)
{
    impl_->shortcuts = std::move(shortcuts);
}

AssetScope& Shell::asset_scope()
{
    return impl_->scope;
}

// Returns false only when a running instance has taken this launch's message, at which point GTK
// has not been started.
bool Shell::start(int argc, char** argv)
{
    auto& self = *impl_;
    if (self.options.single_instance) {
        nlohmann::json message{{"args", nlohmann::json::array()}, {"cwd", ""}};
        // The program's own name, argv[0], is sent too. Arguments may hold any bytes, while JSON
        // text must be UTF-8.
        for (int i = 0; i < argc; ++i)
            message["args"].push_back(valid_utf8(argv[i]));
        // With a null buffer getcwd allocates the result, hence the free; if it fails, the folder
        // stays empty.
        if (char* cwd = ::getcwd(nullptr, 0)) {
            message["cwd"] = valid_utf8(cwd);
            std::free(cwd);
        }
        auto instance = SingleInstance::acquire(self.options.instance_name, json_text(message));
        if (instance.role() == SingleInstance::Role::Forwarded) return false;
        if (instance.role() == SingleInstance::Role::Unavailable) {
            std::fputs("single-instance guard unavailable; running without it\n", stderr);
        }
        self.instance.emplace(std::move(instance));
    }

    // Set before anything below can call run_on_main, so that work from this thread runs directly.
    main_thread.store(std::this_thread::get_id());
    gtk_init(&argc, &argv);
    if (g_get_application_name() == nullptr) g_set_application_name(self.context.product_name.c_str());
    set_default_icons(self.context.icons);

    if (self.instance && self.instance->listen_fd() >= 0) {
        self.instance_watch = g_unix_fd_add(self.instance->listen_fd(), G_IO_IN, on_instance_ready, &self);
    }

    // One web context and one persistent store for every window: local storage is
    // shared, and a change in one window reaches the others as a storage event.
    std::string data_dir = self.options.data_dir.value_or(
        local_app_dir().value_or(std::filesystem::path(g_get_user_data_dir()) / self.context.identifier) / "webkit");
    // A folder given in the options is used as it stands; "webkit" is added only to the defaults.
    // With neither an option nor an application folder, the identifier org.example.app usually
    // ends up under ~/.cache/org.example.app/webkit.
    std::string cache_dir = self.options.cache_dir.value_or(
        cache_app_dir().value_or(std::filesystem::path(g_get_user_cache_dir()) / self.context.identifier) / "webkit");
    WebKitWebsiteDataManager* store = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    self.web_context = webkit_web_context_new_with_website_data_manager(store);
    g_object_unref(store);
    webkit_web_context_set_cache_model(self.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Files are saved through the program's own commands; the page cannot start downloads.
    g_signal_connect(
        self.web_context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
        nullptr);
    register_page_schemes(self);
    // Before any window: each page learns the server's address as its bridge is made.
    self.media = MediaServer::start(self.scope);
    // Without a server the start goes on, and add_bridge leaves the media address out of the
    // pages' script.
    if (!self.media) std::fputs("no loopback port for the media player; videos are read into the page\n", stderr);

    self.loop = g_main_loop_new(nullptr, FALSE);
    for (const auto& entry : self.context.windows) {
        if (!entry.create_at_start) continue;
        std::string error;
        // A window that fails is reported and skipped; the others are still tried.
        if (!create_window(entry, &error))
            std::fprintf(stderr, "could not create the window %s: %s\n", entry.label.c_str(), error.c_str());
    }
    if (self.setup) self.setup(*this);
    return true;
}

int Shell::run_loop()
{
    // With no window there is none whose closing could end the loop, so it is not entered.
    if (impl_->windows.empty()) return impl_->exit_code;
    g_main_loop_run(impl_->loop);
    return impl_->exit_code;
}

void Shell::quit(int exit_code)
{
    impl_->exit_code = exit_code;
    if (impl_->loop != nullptr) g_main_loop_quit(impl_->loop);
}

// Hands the work over in stages guarded by one mutex: Queued, then Running and Done, or Dropped.
// The minute limits only the wait for the loop to take the work: taken after 5 seconds and running
// for 3 minutes, it keeps the caller for 3 minutes 5 seconds.
void Shell::call_on_main(const std::function<void()>& work)
{
    // Queuing and waiting here would block the very loop that has to run the work.
    if (std::this_thread::get_id() == main_thread.load()) return work();
    // Once the loop has taken the work it runs to its end and the caller waits for it;
    // work the loop never took is dropped, so it cannot run after its caller gave up.
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        enum class Stage { Queued, Running, Done, Dropped } stage = Stage::Queued;
        std::exception_ptr failure;
    };
    // Shared because a dropped handover is still in the loop's queue after the caller has left.
    auto handover = std::make_shared<Handover>();
    // `work` is captured by reference, which holds only because the caller stays until Done or
    // marks the handover Dropped.
    run_on_main([&work, handover] {
        {
            const std::lock_guard lock(handover->mutex);
            if (handover->stage == Handover::Stage::Dropped) return;
            handover->stage = Handover::Stage::Running;
        }
        // The work runs without the lock, and its exception is caught here because it must not
        // pass through GLib's C frames; the caller rethrows it on its own thread.
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(handover->mutex);
        handover->failure = failure;
        handover->stage = Handover::Stage::Done;
        handover->changed.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    // The move to Running is not notified, but the condition is checked once more at the time-out,
    // so work begun by then counts as taken.
    const bool taken = handover->changed.wait_for(lock, std::chrono::minutes(1),
                                                  [&] { return handover->stage != Handover::Stage::Queued; });
    if (!taken) {
        // The lock has been held since that check, so the loop cannot start the work in between.
        handover->stage = Handover::Stage::Dropped;
        throw EngineError::message("the window shell is not running");
    }
    // No time limit here: leaving early would destroy what the running work still refers to.
    handover->changed.wait(lock, [&] { return handover->stage == Handover::Stage::Done; });
    if (handover->failure) std::rethrow_exception(handover->failure);
}

} // namespace ruvo
