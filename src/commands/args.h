#pragma once
// Reading a command's arguments from its JSON object by camelCase key. The first
// argument that cannot be read ends the call with the shell's wording:
//   invalid args `{key}` for command `{command}`: {reason}

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/job.h"

namespace ruvo
{

class ArgError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

class Args
{
  public:
    Args(std::string_view command, const nlohmann::json& payload) : command_(command), payload_(payload) {}

    std::string string(std::string_view key) const;
    // Paths travel as strings.
    std::string path(std::string_view key) const { return string(key); }
    std::vector<std::string> paths(std::string_view key) const;
    // Missing or null: none.
    std::optional<std::string> optional_path(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    // Any JSON value, null included; only a missing key is refused.
    const nlohmann::json& value(std::string_view key) const;
    JobKind job_kind(std::string_view key) const;
    // Reads with a decoder of the value's owner; a std::invalid_argument it throws
    // carries the reason.
    template <typename T> T decode(std::string_view key, const std::function<T(const nlohmann::json&)>& decoder) const
    {
        const nlohmann::json& found = required(key);
        try {
            return decoder(found);
        } catch (const std::invalid_argument& error) {
            throw invalid(key, error.what());
        }
    }

    const std::string& command() const { return command_; }

  private:
    const nlohmann::json& required(std::string_view key) const;
    ArgError invalid(std::string_view key, std::string_view reason) const;

    std::string command_;
    const nlohmann::json& payload_;
};

} // namespace ruvo
