// Desktop-wide shortcuts a page registers for itself (the recorder's pause and stop):
// each press and release reaches the window that registered it as the event
// "global-shortcut://event" {shortcut, state}. A page can only remove what a page
// registered: the program's own shortcuts stay out of its reach.

#include <map>
#include <string>
#include <vector>

#include "shell/facility_table.h"

namespace ruvo
{
namespace
{

constexpr const char* kShortcutEvent = "global-shortcut://event";

// The accelerators of a call: {shortcuts: [text, ...]} or {shortcut: text}.
std::optional<std::vector<std::string>> accelerators(const FacilityCall& call)
{
    if (const auto one = call.text("shortcut")) return std::vector<std::string>{*one};
    const auto list = call.args.find("shortcuts");
    if (list == call.args.end() || !list->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& item : *list) {
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::optional<KeyCombo> combo_of(const FacilityCall& call, const std::string& text)
{
    const auto combo = parse_accelerator(text);
    if (!combo) call.fail("\"" + text + "\" is not a valid shortcut");
    return combo;
}

void register_shortcuts(const FacilityCall& call)
{
    const auto texts = accelerators(call);
    if (!texts) return call.fail_missing("shortcuts");
    Shell::Impl& shell = call.shell;
    std::vector<KeyCombo> done;
    for (const std::string& text : *texts) {
        const auto combo = combo_of(call, text);
        if (!combo) return;
        const std::string label = call.caller.label;
        std::weak_ptr<int> alive = shell.alive;
        // Presses are delivered on the main loop, where the page's window lives.
        const bool taken =
            shell.shortcuts->register_shortcut(*combo, [&shell, alive, label, text](ShortcutState state) {
                if (alive.expired()) return;
                const nlohmann::json payload{{"shortcut", text},
                                             {"state", state == ShortcutState::Pressed ? "Pressed" : "Released"}};
                if (ShellWindow* window = shell.find(label)) shell.deliver(*window, kShortcutEvent, json_text(payload));
            });
        if (!taken) {
            // All or nothing: what this call took so far is given back.
            for (const KeyCombo& earlier : done) {
                shell.shortcuts->unregister_shortcut(earlier);
                shell.page_shortcuts.erase(earlier);
            }
            return call.fail("the shortcut " + text + " is already in use");
        }
        shell.page_shortcuts.emplace(*combo, label);
        done.push_back(*combo);
    }
    call.ok(nullptr);
}

void unregister_shortcuts(const FacilityCall& call)
{
    const auto texts = accelerators(call);
    if (!texts) return call.fail_missing("shortcuts");
    for (const std::string& text : *texts) {
        const auto combo = combo_of(call, text);
        if (!combo) return;
        if (call.shell.page_shortcuts.erase(*combo) > 0) call.shell.shortcuts->unregister_shortcut(*combo);
    }
    call.ok(nullptr);
}

void is_registered(const FacilityCall& call)
{
    const auto text = call.text("shortcut");
    if (!text) return call.fail_missing("shortcut");
    const auto combo = combo_of(call, *text);
    if (combo) call.ok(call.shell.shortcuts->is_registered(*combo));
}

} // namespace

std::vector<FacilityRow> global_shortcut_facility_rows()
{
    return {
        {"global-shortcut|register", register_shortcuts},
        {"global-shortcut|unregister", unregister_shortcuts},
        {"global-shortcut|is_registered", is_registered},
    };
}

} // namespace ruvo
