#pragma once

#include <string>
#include <string_view>

#include "engines/pdf/pdf_options.h"

namespace ruvo
{

// The name of a stamped file: "(signed)", "(watermarked)" or "(numbered)" after the stem.
std::string stamp_output_name(std::string_view stem, const StampSpec& spec);

} // namespace ruvo
