#pragma once
// The tables tools/embed_assets writes when the program is built: the web interface's
// build output and the window icons.

#include "config/assets.h"

namespace ruvo
{

AssetTable embedded_page_assets();
AssetTable embedded_icons();

} // namespace ruvo
