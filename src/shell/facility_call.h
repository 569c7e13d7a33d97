#pragma once
// One call of a shell facility as its handler sees it: the window that called, its
// arguments, and where the one answer goes.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/shell_impl.h"

namespace ruvo
{

struct FacilityCall {
    Shell::Impl& shell;
    ShellWindow& caller;
    // The name as the page sent it, "plugin:{facility}|{operation}"; error texts quote it.
    const std::string& command;
    const nlohmann::json& args;
    const BridgeReplyFn& reply;

    void ok(const nlohmann::json& value) const;
    void fail(const std::string& text) const;
    // The answer when a required argument is absent or not of its type.
    void fail_missing(const char* key) const;

    // A string argument, if there is one.
    std::optional<std::string> text(const char* key) const;
    // A boolean argument that is there and true.
    bool flag(const char* key) const;
    // The window an operation acts on: the one named by "label", else the caller's;
    // null when "label" names no window.
    ShellWindow* target() const;
    // The same call with other arguments.
    FacilityCall with_args(const nlohmann::json& other) const;
};

} // namespace ruvo
