// The bridge between the pages and the native side: command calls from a page with
// their answers, and events to the listeners a page registered.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "config/security.h"
#include "core/error.h"
#include "core/outside_json.h"
#include "shell/bridge_script.h"
#include "shell/facility_table.h"
#include "shell/shell_impl.h"

namespace ruvo
{
namespace
{

constexpr const char* kMessageHandler = "ruvo";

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

BridgeReplyFn make_reply(WebKitScriptMessageReply* reply)
{
    auto pending = std::make_shared<PendingReply>();
    pending->reply = webkit_script_message_reply_ref(reply);
    return [pending](bool ok, std::string text) {
        std::string message = ok ? "{\"ok\":true,\"value\":" + (text.empty() ? std::string("null") : text) + "}"
                                 : json_text(nlohmann::json{{"ok", false}, {"error", text}});
        run_on_main([pending, message = std::move(message)] {
            if (pending->answered) return;
            pending->answered = true;
            webkit_script_message_reply_return_error_message(pending->reply, message.c_str());
        });
    };
}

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
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
        answer(false, "malformed command call");
        return TRUE;
    }
    nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
    window->shell->handle_call(*window, call["cmd"].get<std::string>(), args, std::move(answer));
    return TRUE;
}

// For the start-up benchmark: reports on the error stream when the page has painted
// its first frame after its scripts ran.
void add_startup_trace(WebKitUserContentManager* content)
{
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

} // namespace

std::string json_text(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void add_bridge(ShellWindow& window)
{
    window.content = webkit_user_content_manager_new();
    std::string script = bridge_label_script(window.label) + "\n";
    if (window.shell->media) script += bridge_media_script(window.shell->media->base_url()) + "\n";
    script += bridge_script();
    // Only the program's own pages get the bridge; the message handler refuses any
    // other page as well.
    const std::string own_pages = Shell::page_origin() + "/*";
    const gchar* allow_list[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(window.content, user_script);
    webkit_user_script_unref(user_script);
    if (g_getenv("RUVO_STARTUP_TRACE") != nullptr) add_startup_trace(window.content);
    webkit_user_content_manager_register_script_message_handler_with_reply(window.content, kMessageHandler, nullptr);
    g_signal_connect(window.content, "script-message-with-reply-received::ruvo", G_CALLBACK(on_script_message),
                     &window);
}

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
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
    webkit_web_view_call_async_javascript_function(window.view, "window.__RUVO_DISPATCH__(event, payload);", -1,
                                                   g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
}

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
    if (!invoke || !invoke(command, args, window.label, reply)) reply(false, "Command " + command + " not found");
}

void Shell::emit(const std::string& event, const nlohmann::json& payload)
{
    std::weak_ptr<int> alive = impl_->alive;
    run_on_main([this, alive, event, text = json_text(payload)] {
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
        if (auto* window = impl_->find(label)) impl_->deliver(*window, event, text);
    });
}

} // namespace ruvo
