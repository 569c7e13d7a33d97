#include "commands/dispatcher.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "commands/engine_commands.h"
#include "core/error.h"
#include "core/json_reasons.h"
#include "platform/desktop.h"
#include "platform/input_files.h"

namespace ruvo
{
namespace
{

nlohmann::ordered_json path_list_json(const std::vector<std::filesystem::path>& paths)
{
    auto out = nlohmann::ordered_json::array();
    for (const auto& path : paths)
        out.push_back(path.string());
    return out;
}

// Exactly one reply per call, on every path: a reply that was never sent (a task
// that the runtime dropped) is sent as a failure when the last copy goes.
class ReplyOnce
{
  public:
    explicit ReplyOnce(ReplyFn reply) : reply_(std::move(reply)) {}
    ~ReplyOnce()
    {
        if (reply_) send(Reply::failure("the command ended without an answer"));
    }
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;

    void send(Reply reply)
    {
        ReplyFn once;
        {
            std::lock_guard lock(mutex_);
            once = std::exchange(reply_, nullptr);
        }
        if (!once) return;
        try {
            once(std::move(reply));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "could not deliver a reply: %s\n", error.what());
        }
    }

  private:
    std::mutex mutex_;
    ReplyFn reply_;
};

Reply run_handler(const Command& command, AppState& app, const nlohmann::json& payload)
{
    try {
        const Args args(command.name, payload);
        CommandCall call{app, args};
        return Reply::success(command.handler(call));
    } catch (const std::exception& error) { // EngineError too: its display text
        return Reply::failure(error.what());
    } catch (...) {
        return Reply::failure("the command failed");
    }
}

// The bodies of the commands this core owns.

nlohmann::ordered_json enqueue_jobs_command(CommandCall& call)
{
    const JobKind tool = call.args.job_kind("tool");
    const auto inputs = call.args.paths("inputs");
    const nlohmann::json& options = call.args.value("options");
    const auto output_dir = call.args.path("outputDir");
    const JobSettings settings = effective_prefs(call.app.prefs, tool);
    return call.app.jobs->enqueue_jobs(tool, inputs, options, output_dir, settings);
}

nlohmann::ordered_json cancel_job_command(CommandCall& call)
{
    const auto id = call.args.decode<std::string>("id", [](const nlohmann::json& value) {
        if (!value.is_string()) throw std::invalid_argument(type_mismatch(value, "a UUID string"));
        auto parsed = parse_job_id(value.get<std::string>());
        if (!parsed) throw std::invalid_argument("UUID parsing failed: " + value.dump());
        return *parsed;
    });
    return call.app.jobs->cancel_job(id);
}

nlohmann::ordered_json set_app_prefs_command(CommandCall& call)
{
    const auto wanted = call.args.decode<AppPrefs>("prefs", app_prefs_from_json);
    return app_prefs_reply(save_app_prefs(wanted, call.app.prefs, *call.app.jobs));
}

nlohmann::ordered_json take_intent_command(CommandCall& call)
{
    return take_intent(*call.app.intent);
}

Command inline_command(std::string name, CommandHandler handler)
{
    return {std::move(name), Runs::Inline, std::move(handler)};
}

Command later(std::string name, Runs runs)
{
    return {name, runs, not_available(name)};
}

} // namespace

Reply Reply::success(const nlohmann::ordered_json& result)
{
    try {
        return Reply{true, result.dump()};
    } catch (const nlohmann::json::type_error&) {
        // The writer refuses text that is not UTF-8; only paths can carry such text.
        return failure("path contains invalid UTF-8 characters");
    }
}

Reply Reply::failure(std::string_view text)
{
    return Reply{false,
                 nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string Reply::error_text() const
{
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : json;
}

std::string not_found_text(std::string_view name)
{
    return "Command " + std::string(name) + " not found";
}

CommandHandler not_available(std::string name)
{
    return [name](CommandCall&) -> nlohmann::ordered_json {
        throw EngineError::message(name + " is not available in this build yet");
    };
}

std::vector<Command> command_table()
{
    using R = Runs;
    return {
        // Jobs
        inline_command("enqueue_jobs", enqueue_jobs_command),
        inline_command("cancel_job", cancel_job_command),
        inline_command("cancel_all",
                       [](CommandCall& call) {
                           call.app.jobs->cancel_all();
                           return nlohmann::ordered_json(nullptr);
                       }),
        inline_command("list_jobs", [](CommandCall& call) { return call.app.jobs->list_jobs_json(); }),
        // Files
        inline_command("expand_inputs",
                       [](CommandCall& call) {
                           const auto paths = call.args.paths("paths");
                           const bool recursive = call.args.boolean("recursive");
                           return path_list_json(expand_inputs(paths, recursive));
                       }),
        inline_command("default_output_dir",
                       [](CommandCall&) { return nlohmann::ordered_json(default_output_dir().string()); }),
        inline_command(
            "file_size",
            [](CommandCall& call) { return nlohmann::ordered_json(file_size_bytes(call.args.path("path"))); }),
        inline_command("take_intent", take_intent_command),
        // Preferences
        inline_command("app_prefs", [](CommandCall& call) { return app_prefs_reply(call.app.prefs.get()); }),
        inline_command("set_app_prefs", set_app_prefs_command),
        later("capture_settings", R::Inline),
        later("set_capture_settings", R::Inline),
        later("capture_shortcuts", R::Inline),
        // System
        inline_command("autostart_enabled", [](CommandCall&) { return nlohmann::ordered_json(autostart_enabled()); }),
        inline_command(
            "set_autostart",
            [](CommandCall& call) { return nlohmann::ordered_json(set_autostart(call.args.boolean("enabled"))); }),
        inline_command("snipping_tool_owns_prtscn",
                       [](CommandCall&) { return nlohmann::ordered_json(snipping_tool_owns_prtscn()); }),
        inline_command("open_prtscn_settings",
                       [](CommandCall&) {
                           open_prtscn_settings();
                           return nlohmann::ordered_json(nullptr);
                       }),
        // Models
        inline_command("model_status", model_status_command),
        {"download_model", R::Task, download_model_command},
        inline_command("remove_model", remove_model_command),
        inline_command("cancel_model_download", cancel_model_download_command),
        // Crash reports
        {"flush_crash_reports", R::Task, flush_crash_reports_command},
        {"send_error_report", R::Task, send_error_report_command},
        // LibreOffice
        inline_command("detect_libreoffice", detect_libreoffice_command),
        later("install_libreoffice", R::Task),
        // PDF
        {"pdf_thumbnails", R::Task, pdf_thumbnails_command},
        later("pdf_form_fields", R::Task),
        // Video
        later("probe_media", R::Task),
        later("estimate_compress", R::Task),
        // Capture
        later("capture_start", R::Task),
        later("capture_info", R::Inline),
        later("capture_finish", R::Task),
        later("capture_cancel", R::Inline),
        later("preview_info", R::Inline),
        later("preview_action", R::Inline),
        later("save_annotated", R::Inline),
        later("image_data_url", R::Inline),
        // Recorder
        later("recorder_sources", R::Task),
        later("recorder_start", R::Task),
        later("recorder_pause", R::Task),
        later("recorder_resume", R::Task),
        later("recorder_stop", R::Task),
        later("recorder_timeline", R::Task),
    };
}

Dispatcher::Dispatcher(std::shared_ptr<AppState> app, Runtime& runtime) : app_(std::move(app)), runtime_(runtime)
{
    for (auto& command : command_table())
        add(std::move(command));
}

void Dispatcher::add(Command command)
{
    auto name = command.name;
    commands_.insert_or_assign(std::move(name), std::move(command));
}

void Dispatcher::set_handler(std::string_view name, CommandHandler handler)
{
    const auto found = commands_.find(name);
    if (found == commands_.end()) throw std::out_of_range("no command named " + std::string(name));
    found->second.handler = std::move(handler);
}

const Command* Dispatcher::find(std::string_view name) const
{
    const auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> Dispatcher::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, command] : commands_)
        out.push_back(name);
    return out;
}

bool Dispatcher::invoke(std::string_view name, nlohmann::json args, ReplyFn reply)
{
    const Command* command = find(name);
    if (command == nullptr) return false;
    auto once = std::make_shared<ReplyOnce>(std::move(reply));
    if (command->runs == Runs::Inline) {
        once->send(run_handler(*command, *app_, args));
        return true;
    }
    // The task holds its own copies: the table entry may be replaced meanwhile.
    runtime_.spawn([command = *command, app = app_, args = std::move(args), once] {
        once->send(run_handler(command, *app, args));
    });
    return true;
}

} // namespace ruvo
