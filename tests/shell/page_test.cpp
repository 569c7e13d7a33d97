// The embedded page as windows receive it: every file intact, the policy enforced,
// the fallbacks of the page protocol.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/embedded.h"
#include "fs/sha256.h"
#include "shell/shell_support.h"

namespace ruvo::testing
{
namespace
{

// Compares two JSON objects that map URL path to SHA-256, one computed from the files on disk and
// one by the page from what it fetches. Digests are needed because an unknown path can answer 200
// with the fallback page, so status alone would not reveal a missing file.
TEST(Page, EveryBuiltFileIsServedByteIdentical)
{
    // The program's own table: the interface's build output, or the stand-in page.
    TestShell t(embedded_page_assets());
    std::string error;
    ASSERT_TRUE(t.shell->create_window(test_window("main"), &error)) << error;
    auto* view = t.view("main");
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));

    nlohmann::json expected = nlohmann::json::object();
    nlohmann::json paths = nlohmann::json::array();
    const std::filesystem::path root = RUVO_PAGE_DIR;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        std::string url;
        // A file at assets/app.js under the root becomes "/assets/app.js", one slash and one name
        // per round.
        for (const auto& part : std::filesystem::relative(item.path(), root))
            url += "/" + part.string();
        expected[url] = sha256_hex(read_file(item.path()));
        paths.push_back(url);
    }
    // With no files both objects would be empty, and the final comparison would pass without
    // testing anything.
    ASSERT_FALSE(paths.empty());
    // Fetched by the page itself, each name percent-encoded the way a browser does.
    auto served = run_in_page(view, "const paths = " + paths.dump() + R"(;
        const out = {};
        for (const p of paths) {
          const response = await fetch(p.split('/').map(encodeURIComponent).join('/'));
          const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
          out[p] = Array.from(new Uint8Array(digest)).map((b) => b.toString(16).padStart(2, '0')).join('');
        }
        return out;)");
    EXPECT_EQ(served, expected);
}

TEST(Page, PolicyBlocksInlineScriptAndEvaluation)
{
    TestShell t;
    std::string error;
    ASSERT_TRUE(t.shell->create_window(test_window("main", "inline.html"), &error)) << error;
    auto* view = t.view("main");
    // At readyState complete the parser has finished, so an undefined marker below means the
    // inline script was refused, not that it had yet to run. Checking the pathname keeps a blank
    // initial document from ending the wait.
    ASSERT_TRUE(spin_until([&] {
        return run_in_page(view, "return location.pathname + ' ' + document.readyState;") == "/inline.html complete";
    }));
    EXPECT_EQ(run_in_page(view, "return [typeof window.inlineScriptRan, typeof window.inlineHandlerRan];"),
              nlohmann::json::array({"undefined", "undefined"}));
    // Under a policy that forbids evaluating strings, eval throws an EvalError, whose name comes
    // back; a permitted eval would return 'evaluated'.
    EXPECT_EQ(run_in_page(view, "try { eval('1 + 1'); return 'evaluated'; } catch (e) { return e.name; }"),
              "EvalError");
    // A script from another origin is not loaded either.
    EXPECT_EQ(run_in_page(view, R"(return await new Promise((resolve) => {
        const s = document.createElement('script');
        s.src = 'https://elsewhere.example/x.js';
        s.onload = () => resolve('loaded');
        s.onerror = () => resolve('blocked');
        document.head.appendChild(s);
      });)"),
              "blocked");
}

TEST(Page, UnknownPathsAndRoutesFallBackToThePage)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    // Status, type and the policy header of each request, as the page sees them.
    auto probe = [&](const std::string& path) {
        // The path is pasted into a single-quoted script string, so it must contain no quote or
        // backslash.
        return run_in_page(view,
                           "const r = await fetch('" + path +
                               "'); const text = await r.text(); return [r.status, "
                               "r.headers.get('content-type'), r.headers.get('content-security-policy') !== null, "
                               "text.includes('id=\"root\"')];");
    };
    EXPECT_EQ(probe("/"), nlohmann::json::array({200, "text/html", true, true}));
    EXPECT_EQ(probe("/settings/general"), nlohmann::json::array({200, "text/html", true, true}));
    // The trailing slash still reaches the script rather than the fallback page, and neither this
    // file nor the stylesheet carries a policy header.
    EXPECT_EQ(probe("/assets/app.js/"), nlohmann::json::array({200, "text/javascript", false, false}));
    EXPECT_EQ(probe("/assets/style.css"), nlohmann::json::array({200, "text/css", false, false}));
    // HTML with the policy but without the root element, so this is a different page from the one
    // "/" gives.
    EXPECT_EQ(probe("/nested"), nlohmann::json::array({200, "text/html", true, false}));
}

} // namespace
} // namespace ruvo::testing
