#pragma once
// Job, download and capture events from the program's states to the shell's
// windows. The shell may be called from any thread.

#include <string>
#include <string_view>

#include "core/events.h"
#include "shell/shell.h"

namespace ruvo
{

class ShellEvents final : public EventSink
{
  public:
    explicit ShellEvents(Shell& shell) : shell_(shell) {}
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        shell_.emit(std::string(event), nlohmann::json(payload));
    }
    void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override
    {
        shell_.emit_to(std::string(label), std::string(event), nlohmann::json(payload));
    }

  private:
    Shell& shell_;
};

} // namespace ruvo
