#pragma once
// The one error type of commands, jobs and engines. It leaves the native side
// only as its display text (its what()).

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

class EngineError : public std::exception
{
  public:
    enum class Kind { FileNotFound, NotAFile, NotAFolder, InvalidOptions, Unsupported, Cancelled, Io, Message };

    static EngineError file_not_found(const std::filesystem::path& path);
    static EngineError not_a_file(const std::filesystem::path& path);
    static EngineError not_a_folder(const std::filesystem::path& path);
    static EngineError invalid_options(std::string text);
    static EngineError unsupported(std::string text);
    static EngineError cancelled();
    // An operating-system failure: "{system message} (os error {code})".
    static EngineError io(int os_code);
    static EngineError io(const std::error_code& code);
    // An I/O failure that carries no operating-system code.
    static EngineError io_text(std::string description);
    static EngineError message(std::string text);

    Kind kind() const noexcept { return kind_; }
    // The path, text or I/O description the error carries ("" for Cancelled).
    const std::string& payload() const noexcept { return payload_; }
    // The operating-system code of an Io error, 0 otherwise.
    int os_code() const noexcept { return os_code_; }
    const char* what() const noexcept override { return display_.c_str(); }

  private:
    EngineError(Kind kind, std::string payload, int os_code = 0);
    Kind kind_;
    std::string payload_;
    int os_code_;
    std::string display_;
};

// The error as the dispatcher answers it: its display text as a JSON string.
nlohmann::json reply_engine_error(const EngineError& error);
// The display form of a path: its text, with bytes that are not UTF-8 as U+FFFD and
// control characters written out as escapes ("\\n", "\\x1b", "\\u009b"), so that a name
// neither breaks a message's line nor reaches a terminal as a command.
std::string display_path(const std::filesystem::path& path);
// The display form (as display_path) of the path's file name alone: for messages that
// name a file without showing the folders it lies in.
std::string display_file_name(const std::filesystem::path& path);

// Runs `body`; a std::system_error or std::filesystem::filesystem_error that
// escapes it becomes EngineError::io with the same code.
template <typename Body> decltype(auto) io_errors_as_engine_errors(Body&& body)
{
    try {
        return body();
    } catch (const std::system_error& e) {
        throw EngineError::io(e.code());
    }
}

} // namespace ruvo
