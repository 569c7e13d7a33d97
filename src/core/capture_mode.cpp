/*
 * Converts between capture modes and their names by position, so kCaptureModeNames must keep the
 * order of the enumerators.
 */
#include "core/capture_mode.h"

#include "core/json_options.h"

namespace ruvo
{

std::string_view capture_mode_name(CaptureMode mode)
{
    return kCaptureModeNames.at(static_cast<std::size_t>(mode));
}

CaptureMode parse_capture_mode(std::string_view name)
{
    return static_cast<CaptureMode>(json_options::variant_index(name, kCaptureModeNames));
}

} // namespace ruvo
