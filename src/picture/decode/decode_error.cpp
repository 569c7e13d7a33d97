/*
 * Builds the error for an unreadable picture from format and detail; throwing it is left to the
 * caller.
 */
#include <string>

#include "picture/decode/codecs.h"

namespace ruvo
{

EngineError decode_error(std::string_view format, std::string_view detail)
{
    std::string text = "could not read the ";
    text += format;
    text += " picture (";
    text += detail;
    text += ")";
    return EngineError::unsupported(std::move(text));
}

} // namespace ruvo
