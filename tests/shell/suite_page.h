#pragma once
// The suite edition's page, the one that shows every screen, embedded for the tests
// that drive those screens in the real program.

#include "config/assets.h"

namespace ruvo
{
AssetTable suite_page_assets();
}
