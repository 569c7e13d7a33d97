/*
 * Runs the program's windows, each a GTK window around one WebKit view, and carries traffic
 * between their pages and the program. Pages and local files are served through two URI schemes. A
 * page's call enters at on_script_message, passes handle_call to a facility or the program's own
 * handler, and is answered through a PendingReply; events go the other way through emit and
 * deliver. Everything shares one Impl, touched on the main thread, which other threads reach
 * through run_on_main or call_on_main. The handlers are set first, then start() makes the web
 * context and the first windows, and run_loop() runs until the last window closes or quit() is
 * called.
 */
#include "platform/shell/shell.h"

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/shell/bridge_script.h"
#include "platform/shell/facility_table.h"
#include "platform/shell/shell_impl.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Pages load from this scheme, and the page origin is built from it. The checks for the program's
// own pages and the bridge script's allow list follow from that origin.
constexpr const char* kPageScheme = "ruvo";
constexpr const char* kAssetScheme = "asset";
// The signal connected in create_window spells this name out after "::", so the two must change
// together or calls from the page go unheard.
constexpr const char* kMessageHandler = "ruvo";

// The thread that started GTK: the only one that may touch GTK and WebKit.
std::atomic<std::thread::id> main_thread;

std::string page_url(const std::string& page)
{
    return std::string(kPageScheme) + "://localhost/" + page;
}

bool is_own_page(const char* uri)
{
    if (uri == nullptr) return false;
    std::string_view text(uri);
    auto origin = Shell::page_origin();
    return text == origin || text.starts_with(origin + "/");
}

// Finishes a scheme request with a status, headers and body.
void finish(WebKitURISchemeRequest* request, int status, GInputStream* body, gint64 length,
            const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers)
{
    // The response keeps its own hold on the stream, so the callers still release theirs after
    // this function.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page's scripts read the type from the headers, not from the response's MIME field.
    if (!content_type.empty()) soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers)
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The response takes over the headers, which is why only the response is released below.
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, std::string bytes, const std::string& content_type,
                       const std::vector<std::pair<std::string, std::string>>& headers)
{
    // The length is read before the move, which leaves the old string without its content.
    auto length = static_cast<gint64>(bytes.size());
    // The bytes move into a string on the heap that the GBytes object then owns and deletes, so a
    // large body is not copied. The data pointer is taken from the new string, since a short one
    // keeps its characters inside the object and they change address with the move.
    auto* heap = new std::string(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    finish(request, status, stream, length, content_type, headers);
    g_object_unref(stream);
}

// Answers a request for one of the program's own assets. A missing one ends in a WebKit error and
// not in a page with a status, so the load itself fails.
void serve_page(WebKitURISchemeRequest* request, gpointer data)
{
    auto* shell = static_cast<Shell::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(shell->context.assets, path != nullptr ? path : "");
    if (!served) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s",
                                    percent_decode(path != nullptr ? path : "").c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    // The policy goes out only with HTML, since it governs a document and not the scripts or
    // pictures that the document loads.
    if (served->is_html) headers.emplace_back("Content-Security-Policy", shell->html_policy);
    finish_with_bytes(request, 200, std::move(served->bytes), served->mime_type, headers);
}

// Answers a request for a file on disk. What may be read is decided by respond_asset from the
// shell's scope; this function only turns its answer into a response, with the body either given
// ready or taken from a whole file.
void serve_local_file(WebKitURISchemeRequest* request, gpointer data)
{
    auto* shell = static_cast<Shell::Impl*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = percent_decode(raw_path != nullptr ? raw_path : "");
    // "asset://localhost/%2Fhome%2F..." carries the whole path after the first "/".
    if (path.starts_with("//")) path.erase(0, 1);
    const char* range = nullptr;
    if (SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request)) {
        range = soup_message_headers_get_one(request_headers, "Range");
    }
    auto answer = respond_asset(shell->scope, path, range != nullptr ? range : "");
    // The page's origin differs from the asset origin: let it read the bytes (canvas,
    // fetch) without tainting.
    answer.headers.emplace_back("Access-Control-Allow-Origin", Shell::page_origin());
    // A script of another origin sees only a few basic headers unless the rest are named here; a
    // media player written in the page needs these for its range requests.
    answer.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
    std::string type;
    // The type is taken out of the list because finish adds it again itself; left in, it would be
    // sent twice.
    for (auto it = answer.headers.begin(); it != answer.headers.end(); ++it) {
        if (it->first == "Content-Type") {
            type = it->second;
            answer.headers.erase(it);
            break;
        }
    }
    if (answer.whole_file) {
        // A large file is mapped, not read: a recording costs address space, not
        // memory. (WebKit fails small mapped bodies, so those are read.)
        GBytes* data = nullptr;
        // A file of exactly kMaxRangeBody bytes is still read; mapping begins one byte above it.
        if (answer.content_length > kMaxRangeBody) {
            if (GMappedFile* mapped = g_mapped_file_new(answer.whole_file->c_str(), FALSE, nullptr)) {
                data = g_mapped_file_get_bytes(mapped);
                // The bytes object holds the mapping from here on, so the mapping ends together
                // with the stream that reads it.
                g_mapped_file_unref(mapped);
            }
        } else {
            gchar* contents = nullptr;
            gsize size = 0;
            if (g_file_get_contents(answer.whole_file->c_str(), &contents, &size, nullptr)) {
                // The buffer passes to the bytes object, which frees it with GLib's own function.
                data = g_bytes_new_take(contents, size);
            }
        }
        if (data != nullptr) {
            GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
            // The length is that of the data now at hand and not the one in the answer, so a file
            // that changed in between is still sent with a matching length.
            auto length = static_cast<gint64>(g_bytes_get_size(data));
            g_bytes_unref(data);
            finish(request, 200, stream, length, type, answer.headers);
            g_object_unref(stream);
            return;
        }
        // The file was there when the answer was made but could not be opened now.
        answer.status = 404;
    }
    finish_with_bytes(request, answer.status, std::move(answer.body), type, answer.headers);
}

// A pending answer to one page call. The WebKit object is only touched on the main
// thread; whichever thread drops the last copy, the release goes there too.
//
// The answer travels as text, never as a JavaScript value: WebKit reads a reply's value
// with the script context it keeps for messages at that moment, which it drops after
// idle seconds and makes anew, and a value of any other context (the one a message came
// with, or one of the program's own) is used across two script engines and corrupts
// their heaps (an answer given after a file dialog had been open a while crashed the
// program). A reply's text needs no context: the page gets it as the message of the
// rejected call, and its bridge reads the answer from there (see bridge_script.h).
struct PendingReply {
    WebKitScriptMessageReply* reply = nullptr;
    bool answered = false;

    // Runs when the last copy of the reply function is gone. If nobody answered, the page is told
    // so; its call would otherwise wait for ever. Both values are copied first, because this
    // object no longer exists when the work runs on the main thread.
    ~PendingReply()
    {
        auto* reply_object = reply;
        bool was_answered = answered;
        run_on_main([reply_object, was_answered] {
            if (!was_answered) {
                webkit_script_message_reply_return_error_message(reply_object, "the command gave no answer");
            }
            webkit_script_message_reply_unref(reply_object);
        });
    }
};

// Wraps WebKit's reply in a function that can be copied, kept and called from another thread. The
// reference taken here keeps the reply alive after the message handler has returned; the
// destructor above gives it back.
BridgeReplyFn make_reply(WebKitScriptMessageReply* reply)
{
    auto pending = std::make_shared<PendingReply>();
    pending->reply = webkit_script_message_reply_ref(reply);
    return [pending](bool ok, std::string text) {
        // On success the text is already JSON and is set in as it is: "5" gives
        // {"ok":true,"value":5}, and empty text gives null. It must therefore be valid JSON. An
        // error is plain text and gets quoted by the JSON library.
        std::string message = ok ? "{\"ok\":true,\"value\":" + (text.empty() ? std::string("null") : text) + "}"
                                 : json_text(nlohmann::json{{"ok", false}, {"error", text}});
        run_on_main([pending, message = std::move(message)] {
            // Only the first answer counts. The flag needs no lock because it is read and set on
            // the main thread alone.
            if (pending->answered) return;
            pending->answered = true;
            webkit_script_message_reply_return_error_message(pending->reply, message.c_str());
        });
    };
}

// Receives one call from a page and checks it step by step before it reaches the commands. TRUE is
// returned on each path, since the answer comes through the reply object, perhaps much later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    auto answer = make_reply(reply);
    // Commands are taken only from the program's own page, whatever the window.
    if (!is_own_page(webkit_web_view_get_uri(window->view))) {
        answer(false, "Command refused: the page is not the program's own");
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        answer(false, "malformed command call");
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    const std::string text(raw);
    g_free(raw);
    nlohmann::json call;
    try {
        call = parse_outside_json(text);
    } catch (const EngineError& error) {
        answer(false, error.what());
        return TRUE;
    }
    // A call is an object with a command name and, if it has any, arguments: {"cmd": "name",
    // "args": {...}}. Missing arguments become an empty object, so commands can look up keys
    // without a further check.
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
        answer(false, "malformed command call");
        return TRUE;
    }
    nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
    window->shell->handle_call(*window, call["cmd"].get<std::string>(), args, std::move(answer));
    return TRUE;
}

// Passes a link to the system's handler if the program's rules allow it. A failure is only written
// to the error stream, since no page call is waiting for an answer.
void open_externally(const char* uri)
{
    if (!opener_url_allowed(uri)) return;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::fprintf(stderr, "could not open %s: %s\n", uri, error->message);
        g_error_free(error);
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // Returning FALSE leaves other decisions, such as those about a response, to WebKit's own
    // handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view text = uri != nullptr ? uri : "";
    // The two "about:" addresses are the empty document and a frame with inline content. They load
    // nothing from outside, and refusing them would break frames that a page makes itself.
    bool own = is_own_page(uri) || text == "about:blank" || text == "about:srcdoc";
    if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Nothing leaves the program's origin inside its windows. A link the user clicked
    // goes to the system's handler instead (web, e-mail and telephone links only).
    if (!own && webkit_navigation_action_is_user_gesture(action)) open_externally(uri);
    // Reached also by the program's own pages when they ask for a new window: that request is
    // dropped without going to the system's handler.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    // A new document starts without listeners.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(data)->listeners.clear();
}

// The content manager may outlive the view a little; it must not call into a window
// record that is gone.
void release_content(ShellWindow& window)
{
    if (window.content == nullptr) return;
    // Disconnecting must come before the reference is dropped, while the pointer is sure to be
    // valid. Setting it to null makes a second call harmless, which the Shell destructor relies
    // on.
    g_signal_handlers_disconnect_by_data(window.content, &window);
    g_object_unref(window.content);
    window.content = nullptr;
}

// Runs when GTK destroys a window, whether the user, a page or the program closed it. It removes
// the window's record, so no code may use that record afterwards.
void on_window_destroy(GtkWidget*, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    release_content(*window);
    cancel_pending_leave(*window);
    // Copied out first, because erasing the entry below deletes the window record this would be
    // read from.
    auto* shell = window->shell;
    // The destructor is walking through the windows at that point; erasing one here would break
    // its loop.
    if (shell->shutting_down) return;
    auto found = shell->windows.find(window->label);
    if (found == shell->windows.end() || found->second.get() != window) return;
    shell->windows.erase(found);
    // Closing the last window ends the program.
    if (shell->windows.empty() && shell->loop != nullptr) g_main_loop_quit(shell->loop);
}

// Runs when a later launch of the program has connected. Its arguments and working directory go to
// the handler; without a handler the message is taken and dropped.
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
                    // Entries that are not strings are left out, so the remaining arguments move
                    // up.
                    if (arg.is_string()) args.push_back(arg.get<std::string>());
                }
            }
            if (json.contains("cwd") && json["cwd"].is_string()) cwd = json["cwd"].get<std::string>();
        }
        shell->second_instance(*shell->self, std::move(args), std::move(cwd));
    }
    // Keeps the watch in place for the next launch.
    return G_SOURCE_CONTINUE;
}

// For the start-up benchmark: reports on the error stream when the page has painted
// its first frame after its scripts ran.
void add_startup_trace(WebKitUserContentManager* content)
{
    // A callback asked for inside another one runs a frame later, so by the second one the first
    // frame has been drawn.
    static constexpr const char* trace =
        "document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => requestAnimationFrame("
        "() => window.webkit.messageHandlers.ruvoTrace.postMessage('paint'))));";
    WebKitUserScript* script = webkit_user_script_new(trace, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, "ruvoTrace");
    g_signal_connect(content, "script-message-received::ruvoTrace",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                         std::fputs("ruvo: first paint\n", stderr);
                         std::fflush(stderr);
                     }),
                     nullptr);
}

// Decodes the icons that the program carries and makes them GTK's default for all windows. A size
// that is missing or cannot be decoded is left out, and with none at all GTK keeps its own
// default.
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
                // The loader owns the picture, so the list needs a reference of its own before the
                // loader is released.
                list = g_list_append(list, g_object_ref(pixbuf));
            }
        } else {
            // A loader has to be closed before its last reference goes, also when its data was
            // bad.
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (list != nullptr) gtk_window_set_default_icon_list(list);
    // GTK has taken its own references by now; this gives back the list's.
    g_list_free_full(list, g_object_unref);
}

} // namespace

// Writes compact JSON. Bytes that are not valid UTF-8 are replaced, where the default setting
// would throw, so an odd file name cannot make an answer fail.
std::string json_text(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs the work at once on the main thread and queues it from any other. Callers elsewhere must
// not expect it to be done on return. Before start() has stored the main thread, no thread matches
// and everything is queued.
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
    // An idle source would normally wait until nothing else is due; at the default priority,
    // replies and events are not held back by a busy loop.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// The pointer is borrowed from the map and ends with the window's entry, so it should be looked up
// again after anything that may close a window.
ShellWindow* Shell::Impl::find(const std::string& label) const
{
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
}

// Hands one event to a window's page. A window without a listener for that name is skipped, so its
// page's script engine is not woken for nothing. One call is made however many listeners share the
// name; the page passes it on among them.
void Shell::Impl::deliver(ShellWindow& window, const std::string& event, const std::string& payload_text)
{
    bool listening = false;
    for (const auto& [id, name] : window.listeners)
        listening = listening || name == event;
    if (!listening) return;
    // The event and its payload travel as arguments of a call, never inside script text.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
    // The payload goes as JSON text in a string, which lets one variant type carry any value. A
    // variant string must be valid UTF-8, and json_text sees to that.
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
    // No callback is given: the program does not learn whether the page's function ran.
    webkit_web_view_call_async_javascript_function(window.view, "window.__RUVO_DISPATCH__(event, payload);", -1,
                                                   g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
}

// Decides who answers a call. Names in the facility form are checked against the grants for this
// window's label before anything is looked up, and they never reach the program's own handler.
// Everything else goes to that handler.
void Shell::Impl::handle_call(ShellWindow& window, const std::string& command, const nlohmann::json& args,
                              BridgeReplyFn reply)
{
    if (auto name = facility_name(command)) {
        if (!facility_command_granted(command, window.label)) {
            reply(false, "Command " + command + " not allowed by ACL");
            return;
        }
        if (const FacilityRow* row = find_facility(*name))
            row->handle(FacilityCall{*this, window, command, args, reply});
        else
            reply(false, "Command " + command + " not found");
        return;
    }
    // The handler returns false for a command it does not know, and the page is told so here.
    // Without a handler each command ends this way.
    if (!invoke || !invoke(command, args, window.label, reply)) reply(false, "Command " + command + " not found");
}

// Only stores settings and prepares text; GTK is not touched before start().
Shell::Shell(AppContext context, ShellOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->self = this;
    impl_->context = std::move(context);
    impl_->options = std::move(options);
    // The name decides which launches count as the same program. By default it comes from the
    // identifier, so two programs with different identifiers do not block each other.
    if (impl_->options.instance_name.empty()) {
        impl_->options.instance_name = SingleInstance::socket_name(impl_->context.identifier);
    }
    std::vector<std::string> digests{csp_script_digest(bridge_script())};
    // Made once here, as neither the bridge script nor the configured policy changes later;
    // serve_page sends it with each HTML page.
    impl_->html_policy = csp_with_script_digests(impl_->context.content_security_policy, digests);
}

// Must run on the main thread, since it destroys windows. The order matters: callbacks are told to
// stand back first, then the windows go, and the loop and web context they use are released last.
Shell::~Shell()
{
    impl_->shutting_down = true;
    // Events that other threads have queued hold a weak pointer to this and give up once it is
    // gone, instead of using a deleted shell.
    impl_->alive.reset();
    for (const auto& [combo, label] : impl_->page_shortcuts)
        impl_->shortcuts->unregister_shortcut(combo);
    for (auto& [label, window] : impl_->windows) {
        gtk_widget_destroy(window->window);
        // The destroy handler has usually done this already, and then it does nothing.
        release_content(*window);
    }
    impl_->windows.clear();
    // The watch carries a pointer to the Impl and would otherwise call into it after its end.
    if (impl_->instance_watch != 0) g_source_remove(impl_->instance_watch);
    if (impl_->loop != nullptr) g_main_loop_unref(impl_->loop);
    if (impl_->web_context != nullptr) g_object_unref(impl_->web_context);
}

// Calls that arrive while no handler is set are answered as not found, so this belongs before
// start().
void Shell::on_invoke(InvokeFn handler)
{
    impl_->invoke = std::move(handler);
}

// The hook runs once, at the end of start(); one set later is not called.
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

std::string Shell::page_origin()
{
    return std::string(kPageScheme) + "://localhost";
}

// The object is shared with the caller. The destructor uses it to unregister the shortcuts that
// pages have set, so it has to stay in place while such shortcuts exist.
void Shell::use_global_shortcuts(std::shared_ptr<GlobalShortcuts> shortcuts)
{
    impl_->shortcuts = std::move(shortcuts);
}

// Gives the scope itself and not a copy: what the caller changes applies to the next file request.
AssetScope& Shell::asset_scope()
{
    return impl_->scope;
}

// Brings the program up to the point where run_loop() can take over. False means that a running
// instance has received this launch and the caller should simply end; in that case GTK has not
// been started and there is no web context.
bool Shell::start(int argc, char** argv)
{
    auto& self = *impl_;
    if (self.options.single_instance) {
        // The message has the form that on_instance_ready reads at the other end, so both must
        // change together. The program's own name is in it as the first argument.
        nlohmann::json message{{"args", nlohmann::json::array()}, {"cwd", ""}};
        for (int i = 0; i < argc; ++i)
            message["args"].push_back(valid_utf8(argv[i]));
        // Given null, getcwd allocates the buffer itself, which must be freed with free. If the
        // folder no longer exists, "cwd" stays empty.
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

    // Comes before anything that may queue or run work, since run_on_main compares against it.
    // start() must be called on the thread that will run the loop.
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
    std::string cache_dir = self.options.cache_dir.value_or(
        cache_app_dir().value_or(std::filesystem::path(g_get_user_cache_dir()) / self.context.identifier) / "webkit");
    WebKitWebsiteDataManager* store = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    self.web_context = webkit_web_context_new_with_website_data_manager(store);
    // The web context holds the store from now on.
    g_object_unref(store);
    webkit_web_context_set_cache_model(self.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Files are saved through the program's own commands; the page cannot start downloads.
    g_signal_connect(
        self.web_context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
        nullptr);
    // Both schemes must be known before the first window loads its page, hence before the loop
    // over the windows below.
    webkit_web_context_register_uri_scheme(self.web_context, kPageScheme, serve_page, &self, nullptr);
    webkit_web_context_register_uri_scheme(self.web_context, kAssetScheme, serve_local_file, &self, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(self.web_context);
    for (const char* scheme : {kPageScheme, kAssetScheme}) {
        // Counting as secure gives pages the browser functions that are kept for secure origins.
        // The second call lets scripts fetch across the two schemes, which the headers in
        // serve_local_file then permit.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }

    self.loop = g_main_loop_new(nullptr, FALSE);
    for (const auto& entry : self.context.windows) {
        if (!entry.create_at_start) continue;
        std::string error;
        // A window that cannot be made is reported and the others still open; start() returns true
        // all the same.
        if (!create_window(entry, &error))
            std::fprintf(stderr, "could not create the window %s: %s\n", entry.label.c_str(), error.c_str());
    }
    // The hook runs with the windows made but the loop not yet turning, so work queued from other
    // threads has not run at this point.
    if (self.setup) self.setup(*this);
    return true;
}

// Blocks until the last window is gone or quit() is called. Without windows it returns at once,
// because nothing would be left to close and so to end the loop.
int Shell::run_loop()
{
    if (impl_->windows.empty()) return impl_->exit_code;
    g_main_loop_run(impl_->loop);
    return impl_->exit_code;
}

// Only asks the loop to stop; run_loop() returns the code when the current callback is done.
// Windows stay until the destructor.
void Shell::quit(int exit_code)
{
    impl_->exit_code = exit_code;
    if (impl_->loop != nullptr) g_main_loop_quit(impl_->loop);
}

// Builds a window around a new web view and starts loading its page. On failure nothing is
// created, and the reason is stored if the caller passed a place for it. Must run on the main
// thread.
bool Shell::create_window(const WindowEntry& entry, std::string* error)
{
    auto& self = *impl_;
    // The web context is made in start(), and a view without it would know neither the program's
    // schemes nor its shared storage.
    if (self.web_context == nullptr) {
        if (error) *error = "the shell is not started";
        return false;
    }
    if (self.find(entry.label) != nullptr) {
        if (error) *error = "a window labelled " + entry.label + " already exists";
        return false;
    }
    // The callbacks below get this object's address. It stays the same when the pointer moves into
    // the map at the end, because only ownership moves.
    auto window = std::make_unique<ShellWindow>();
    window->shell = &self;
    window->label = entry.label;
    window->entry = entry;

    window->content = webkit_user_content_manager_new();
    // The label comes first so that the bridge already finds it when it runs. Both are injected
    // before the page's own scripts.
    std::string script = bridge_label_script(entry.label) + "\n" + std::string(bridge_script());
    // Only the program's own pages get the bridge; the message handler refuses any
    // other page as well.
    const std::string own_pages = page_origin() + "/*";
    // The list needs its closing null, and WebKit copies it, so a local array is enough.
    const gchar* allow_list[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(window->content, user_script);
    webkit_user_script_unref(user_script);
    if (g_getenv("RUVO_STARTUP_TRACE") != nullptr) add_startup_trace(window->content);
    webkit_user_content_manager_register_script_message_handler_with_reply(window->content, kMessageHandler, nullptr);
    // Connected on the content manager and not on the view, which is why release_content has to
    // disconnect it separately.
    g_signal_connect(window->content, "script-message-with-reply-received::ruvo", G_CALLBACK(on_script_message),
                     window.get());

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, g_getenv("RUVO_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The context and the content manager can only be given while the view is being made. The view
    // takes its own references; the window record keeps the one on the content manager until
    // release_content.
    window->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self.web_context, "user-content-manager",
                                     window->content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    if (entry.drag_drop) watch_file_drags(*window);

    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk = GTK_WINDOW(window->window);
    gtk_window_set_title(gtk, entry.title.c_str());
    gtk_window_set_default_size(gtk, entry.width, entry.height);
    // A side without a minimum is passed as 0, which sets no limit: only a width of 400 gives 400
    // by 0.
    if (entry.min_width || entry.min_height) {
        GdkGeometry hints{};
        hints.min_width = entry.min_width.value_or(0);
        hints.min_height = entry.min_height.value_or(0);
        gtk_window_set_geometry_hints(gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(gtk, entry.resizable);
    gtk_window_set_decorated(gtk, entry.decorations);
    gtk_window_set_keep_above(gtk, entry.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk, entry.skip_taskbar);
    gtk_window_set_accept_focus(gtk, entry.focus);
    if (entry.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window->window);
        // The visual has to be chosen before the window is realized. Without an alpha visual the
        // window keeps its normal one and is merely not transparent.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window->window, visual);
        // Keeps GTK from painting the theme's background behind the page; the view's own
        // background is cleared below for the same reason.
        gtk_widget_set_app_paintable(window->window, TRUE);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(window->view, &clear);
    }
    // The window now owns the view and destroys it along with itself.
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
    g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroy), window.get());
    gtk_widget_show(GTK_WIDGET(window->view));

    webkit_web_view_load_uri(window->view, page_url(entry.page).c_str());
    // A window that starts hidden loads its page all the same, so it can be ready when it is first
    // shown.
    if (entry.visible) gtk_widget_show(window->window);
    self.windows.emplace(entry.label, std::move(window));
    return true;
}

bool Shell::has_window(const std::string& label) const
{
    return impl_->find(label) != nullptr;
}

std::vector<std::string> Shell::window_labels() const
{
    std::vector<std::string> labels;
    for (const auto& [label, window] : impl_->windows)
        labels.push_back(label);
    return labels;
}

// The pointer is borrowed and ends with the window; an unknown label gives null. The caller casts
// it back to the GTK type.
void* Shell::gtk_window(const std::string& label) const
{
    auto* window = impl_->find(label);
    return window != nullptr ? window->window : nullptr;
}

void* Shell::web_view(const std::string& label) const
{
    auto* window = impl_->find(label);
    return window != nullptr ? window->view : nullptr;
}

void Shell::show_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_widget_show(window->window);
}

void Shell::hide_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_widget_hide(window->window);
}

// A close request can still be handled by whoever listens for it, and the record goes only when
// GTK destroys the window. An unknown label is ignored.
void Shell::close_window(const std::string& label)
{
    auto* window = impl_->find(label);
    if (window == nullptr) return;
    // GTK only asks shown windows to close; one never shown is simply destroyed.
    if (gtk_widget_get_realized(window->window)) {
        gtk_window_close(GTK_WINDOW(window->window));
    } else {
        gtk_widget_destroy(window->window);
    }
}

// Tells whether the window is set to be shown; a minimized window still counts as visible. An
// unknown label gives false.
bool Shell::window_visible(const std::string& label) const
{
    auto* window = impl_->find(label);
    return window != nullptr && gtk_widget_get_visible(window->window);
}

// Takes device pixels, the unit that the window operations give to pages. At scale 2, a place of
// 100, 60 with 800 by 600 becomes 50, 30 with 400 by 300.
void Shell::place_window(const std::string& label, int x, int y, int width, int height)
{
    auto* window = impl_->find(label);
    if (window == nullptr) return;
    // GTK places windows in logical pixels.
    const int scale = std::max(1, gtk_widget_get_scale_factor(window->window));
    gtk_window_move(GTK_WINDOW(window->window), x / scale, y / scale);
    // GTK refuses a size below 1, which the division could give: a width of 1 at scale 2 comes out
    // as 0.
    gtk_window_resize(GTK_WINDOW(window->window), std::max(1, width / scale), std::max(1, height / scale));
}

// Runs the work on the main thread and waits for it, passing on what it throws. On the main thread
// it is called directly, since waiting there would block the very loop that has to run it.
void Shell::call_on_main(const std::function<void()>& work)
{
    if (std::this_thread::get_id() == main_thread.load()) return work();
    // Once the loop has taken the work it runs to its end and the caller waits for it;
    // work the loop never took is dropped, so it cannot run after its caller gave up.
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        enum class Stage { Queued, Running, Done, Dropped } stage = Stage::Queued;
        std::exception_ptr failure;
    };
    // Shared by both sides, because the queued function may still run after the caller has timed
    // out and left.
    auto handover = std::make_shared<Handover>();
    // The work is captured by reference. That holds because the caller stays until the stage is
    // Done, and a dropped function returns before it touches the work.
    run_on_main([&work, handover] {
        {
            const std::lock_guard lock(handover->mutex);
            if (handover->stage == Handover::Stage::Dropped) return;
            handover->stage = Handover::Stage::Running;
        }
        std::exception_ptr failure;
        try {
            // Runs without the lock, so the caller can look at the stage meanwhile. An exception
            // is kept and carried over, as it must not pass through GLib's C code.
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
    // The minute limits the wait for the start and not the work itself. The change to Running
    // wakes nobody, but the stage is checked again when the time is up, so work that takes 90
    // seconds is seen as taken and then awaited below.
    const bool taken = handover->changed.wait_for(lock, std::chrono::minutes(1),
                                                  [&] { return handover->stage != Handover::Stage::Queued; });
    if (!taken) {
        // Set while the lock is held, so the main thread sees either Dropped or has already begun;
        // it cannot start the work after this exception.
        handover->stage = Handover::Stage::Dropped;
        throw EngineError::message("the window shell is not running");
    }
    handover->changed.wait(lock, [&] { return handover->stage == Handover::Stage::Done; });
    if (handover->failure) std::rethrow_exception(handover->failure);
}

void Shell::unminimize_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_window_deiconify(GTK_WINDOW(window->window));
}

void Shell::focus_window(const std::string& label)
{
    if (auto* window = impl_->find(label)) gtk_window_present(GTK_WINDOW(window->window));
}

// Can be called from any thread. The payload becomes text here, on the calling thread, so the
// caller may change or drop it afterwards, and all windows share one conversion.
void Shell::emit(const std::string& event, const nlohmann::json& payload)
{
    std::weak_ptr<int> alive = impl_->alive;
    run_on_main([this, alive, event, text = json_text(payload)] {
        // The shell may have been destroyed while this waited in the queue. The check comes before
        // any use of its members.
        if (alive.expired()) return;
        for (auto& [label, window] : impl_->windows)
            impl_->deliver(*window, event, text);
    });
}

void Shell::emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload)
{
    std::weak_ptr<int> alive = impl_->alive;
    run_on_main([this, alive, label, event, text = json_text(payload)] {
        if (alive.expired()) return;
        // The window is looked up only when the work runs, since it may have closed in the
        // meantime; the event is then dropped.
        if (auto* window = impl_->find(label)) impl_->deliver(*window, event, text);
    });
}

} // namespace ruvo
