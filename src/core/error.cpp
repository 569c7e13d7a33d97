#include "core/error.h"

#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

std::string display_text(EngineError::Kind kind, const std::string& payload)
{
    using K = EngineError::Kind;
    switch (kind) {
    case K::FileNotFound:
        return "File not found: " + payload;
    case K::NotAFile:
        return "Not a file: " + payload;
    case K::NotAFolder:
        return "Not a folder: " + payload;
    case K::InvalidOptions:
        return "Invalid options: " + payload;
    case K::Unsupported:
        return "Unsupported or damaged file: " + payload;
    case K::Cancelled:
        return "Cancelled";
    case K::Io:
    case K::Message:
        return payload;
    }
    return payload;
}

} // namespace

EngineError::EngineError(Kind kind, std::string payload, int os_code)
    : kind_(kind), payload_(std::move(payload)), os_code_(os_code), display_(display_text(kind_, payload_))
{
}

std::string display_path(const std::filesystem::path& path)
{
    return valid_utf8(path.native());
}

EngineError EngineError::file_not_found(const std::filesystem::path& path)
{
    return {Kind::FileNotFound, display_path(path)};
}
EngineError EngineError::not_a_file(const std::filesystem::path& path)
{
    return {Kind::NotAFile, display_path(path)};
}
EngineError EngineError::not_a_folder(const std::filesystem::path& path)
{
    return {Kind::NotAFolder, display_path(path)};
}
EngineError EngineError::invalid_options(std::string text)
{
    return {Kind::InvalidOptions, std::move(text)};
}
EngineError EngineError::unsupported(std::string text)
{
    return {Kind::Unsupported, std::move(text)};
}
EngineError EngineError::cancelled()
{
    return {Kind::Cancelled, {}};
}
EngineError EngineError::io(int os_code)
{
    return io(std::error_code(os_code, std::generic_category()));
}
EngineError EngineError::io(const std::error_code& code)
{
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return io_text(code.message());
    }
    return {Kind::Io, code.message() + " (os error " + std::to_string(code.value()) + ")", code.value()};
}
EngineError EngineError::io_text(std::string description)
{
    return {Kind::Io, std::move(description)};
}
EngineError EngineError::message(std::string text)
{
    return {Kind::Message, std::move(text)};
}

nlohmann::json reply_engine_error(const EngineError& error)
{
    return nlohmann::json(error.what());
}

} // namespace ruvo
