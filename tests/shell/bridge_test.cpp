// The command channel: answers, refusals, grants by window label and origin.

#include <gtest/gtest.h>

#include "shell/shell_support.h"

namespace ruvo::testing
{
namespace
{

TEST(Bridge, PageSeesFrozenBridgeAndGetsAnswers)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    EXPECT_EQ(run_in_page(view, "return [typeof window.__RUVO__, Object.isFrozen(window.__RUVO__), "
                                "window.__RUVO__.label];"),
              nlohmann::json::array({"object", true, "main"}));
    // The page cannot replace the bridge or its event entry.
    EXPECT_EQ(run_in_page(view, "try { window.__RUVO__ = 1; } catch (_) {} "
                                "try { window.__RUVO_DISPATCH__ = null; } catch (_) {} "
                                "return [typeof window.__RUVO__, typeof window.__RUVO_DISPATCH__];"),
              nlohmann::json::array({"object", "function"}));

    // An answer from a worker thread resolves the call with the JSON value.
    auto echoed = run_in_page(view, "return await window.__RUVO__.invoke('echo', {outputDir: '/tmp/ü', n: 3});");
    EXPECT_EQ(echoed, (nlohmann::json{{"args", {{"outputDir", "/tmp/ü"}, {"n", 3}}}, {"label", "main"}}));
    // A failure rejects with the plain error text.
    EXPECT_EQ(
        run_in_page(view, "try { await window.__RUVO__.invoke('fail'); } catch (e) { return typeof e + ':' + e; }"),
        "string:File not found: /nowhere");
    EXPECT_EQ(run_in_page(view, "try { await window.__RUVO__.invoke('no_such_command'); } catch (e) { return e; }"),
              "Command no_such_command not found");
    // The stand-in page asked for the pending intent when it started.
    EXPECT_EQ(run_in_page(view, "return window.__pageRecord.intents;"), nlohmann::json::array({nullptr}));
}

// WebKit reads the page's calls and the program's answers with a script context it drops
// after ten idle seconds and makes anew. Answers given before and after such drops, many
// of them, all arrive, and the program lives through them.
TEST(Bridge, AnswersKeepArrivingWhileWebKitRenewsItsScriptContext)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(run_in_page(view, R"(
            let sum = 0;
            for (let i = 0; i < 300; i++) {
              const answer = await window.__RUVO__.invoke('echo', {i, text: 'ü'.repeat(i * 7)});
              sum += answer.args.i + answer.args.text.length - i * 7;
            }
            return sum;)"),
                  300 * 299 / 2);
        // Nothing passes between the page and the program: WebKit drops its context.
        spin_for(std::chrono::seconds(11));
    }
}

TEST(Bridge, FacilitiesFollowTheGrantTable)
{
    TestShell t;
    auto* main = t.open(test_window("main"));
    auto* overlay = t.open(test_window("overlay-1"));
    auto* ring = t.open(test_window("cursor-ring"));
    auto call = [](WebKitWebView* view, const std::string& command) {
        return run_in_page(view, "try { return {ok: await window.__RUVO__.invoke('" + command +
                                     "')}; } catch (e) { return {error: e}; }");
    };
    EXPECT_EQ(call(overlay, "plugin:window|is_visible"), (nlohmann::json{{"ok", true}}));
    EXPECT_EQ(call(main, "plugin:app|version"), (nlohmann::json{{"ok", "1.0.0"}}));
    EXPECT_EQ(call(ring, "plugin:window|close"),
              (nlohmann::json{{"error", "Command plugin:window|close not allowed by ACL"}}));
    // Operations outside the table are refused for every window.
    EXPECT_EQ(call(main, "plugin:window|set_position"),
              (nlohmann::json{{"error", "Command plugin:window|set_position not allowed by ACL"}}));
    EXPECT_EQ(call(main, "plugin:process|exit"),
              (nlohmann::json{{"error", "Command plugin:process|exit not allowed by ACL"}}));
    // The program's own commands are not gated: the cursor ring may call them.
    EXPECT_EQ(call(ring, "take_intent"), (nlohmann::json{{"ok", nullptr}}));
    // The opener opens web, e-mail and telephone addresses only.
    EXPECT_EQ(run_in_page(main, "try { await window.__RUVO__.invoke('plugin:opener|open_url', {url: "
                                "'file:///etc/passwd'}); } catch (e) { return e; }"),
              "Not allowed to open url file:///etc/passwd");
    // The overlay closes itself: granted (the page is gone before any answer).
    run_in_page(overlay, "window.__RUVO__.invoke('plugin:window|close'); return null;");
    EXPECT_TRUE(spin_until([&] { return !t.shell->has_window("overlay-1"); }));
}

TEST(Bridge, CommandsFromAnotherOriginAreRefused)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    t.invoked.clear();
    // Put a page of another origin into the window behind the navigation guard's back,
    // as a page that got there somehow would be.
    guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    gulong guard = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, signal, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(guard, 0u);
    g_signal_handler_block(view, guard);
    webkit_web_context_register_uri_scheme(
        webkit_web_view_get_context(view), "elsewhere",
        [](WebKitURISchemeRequest* request, gpointer) {
            static const char page[] = "<html><body>elsewhere</body></html>";
            GInputStream* body = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
            webkit_uri_scheme_request_finish(request, body, sizeof page - 1, "text/html");
            g_object_unref(body);
        },
        nullptr, nullptr);
    webkit_web_view_load_uri(view, "elsewhere://site/page.html");
    bool loaded = spin_until([&] { return run_in_page(view, "return location.href;") == "elsewhere://site/page.html"; },
                             std::chrono::seconds(3));
    ASSERT_TRUE(loaded) << webkit_web_view_get_uri(view) << " "
                        << run_in_page(view, "return location.href + document.body.innerHTML;");
    g_signal_handler_unblock(view, guard);

    // That page gets no bridge, and a hand-made call is refused without reaching a command
    // (an answer comes as the text of the call's rejection).
    EXPECT_EQ(run_in_page(view, "return typeof window.__RUVO__;"), "undefined");
    auto answer = run_in_page(view, "try { await window.webkit.messageHandlers.ruvo.postMessage("
                                    "JSON.stringify({cmd: 'echo', args: {}})); return 'resolved'; } "
                                    "catch (e) { return e.message; }");
    ASSERT_TRUE(answer.is_string()) << answer;
    auto reply = nlohmann::json::parse(answer.get<std::string>());
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "Command refused: the page is not the program's own");
    EXPECT_TRUE(t.invoked.empty());
}

TEST(Bridge, NavigationStaysOnTheProgramsOrigin)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    run_in_page(view, "location.href = 'https://elsewhere.example/'; return null;");
    run_in_page(view, "window.open('https://elsewhere.example/', '_blank'); return null;");
    spin_for(std::chrono::milliseconds(500));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), "ruvo://localhost/index.html");
    EXPECT_EQ(t.shell->window_labels(), std::vector<std::string>{"main"});
    // Moving within the program's own pages is fine.
    run_in_page(view, "location.href = '/nested/'; return null;");
    EXPECT_TRUE(spin_until([&] { return run_in_page(view, "return document.title;") == "nested"; }));
}

} // namespace
} // namespace ruvo::testing
