#include "engines/pdf/render/page_share_count.h"

#include <algorithm>
#include <cstdint>

#include "core/error.h"
#include "engines/programs/qpdf.h"

namespace ruvo
{

std::size_t page_shares_for(const std::filesystem::path& pdf, std::size_t wanted)
{
    // One worker draws every page however many there are: counting them would start qpdf
    // for nothing.
    if (wanted <= 1) return 1;
    try {
        const std::uint32_t pages = qpdf_page_count(pdf, {});
        return std::clamp<std::size_t>(pages, 1, std::max<std::size_t>(wanted, 1));
    } catch (const EngineError&) {
        return wanted;
    }
}

} // namespace ruvo
