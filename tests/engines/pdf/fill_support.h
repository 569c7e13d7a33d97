#pragma once
// What the fill tests read back from a filled PDF with independent tools: the form
// fields as qpdf sees them, and page pixels as poppler renders them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tools.h"

namespace ruvo::testing
{

// The dictionary of the field object whose /T is `name` (its parent when it has kids),
// as qpdf's JSON shows it ("u:" before text strings); null when there is none.
inline nlohmann::json field_object(const std::filesystem::path& pdf, const std::string& name)
{
    const auto parsed =
        nlohmann::json::parse(checked_tool("qpdf", {"--json=2", "--json-key=qpdf", pdf.string()}))["qpdf"][1];
    for (const auto& [key, object] : parsed.items()) {
        const auto& value = object.contains("value") ? object["value"] : nlohmann::json();
        if (value.is_object() && value.value("/T", "") == "u:" + name) {
            nlohmann::json found = value;
            found["obj"] = key;
            return found;
        }
    }
    return nullptr;
}

// One page rendered by pdftoppm at 72 dpi, so a pixel is a point from the top-left corner.
struct Rendered {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const
    {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Pixels darker than mid grey inside the box [x0, x1) × [y0, y1).
    int dark_pixels(int x0, int y0, int x1, int y1) const
    {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto p = at(x, y);
                if (p[0] + p[1] + p[2] < 3 * 128) ++dark;
            }
        return dark;
    }
};

inline Rendered render_page(const std::filesystem::path& pdf, int page, const std::filesystem::path& folder)
{
    const std::string number = std::to_string(page);
    const std::filesystem::path root = folder / ("page" + number);
    checked_tool("pdftoppm", {"-r", "72", "-f", number, "-l", number, "-singlefile", pdf.string(), root.string()});
    std::ifstream file(root.string() + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    Rendered out;
    file >> magic >> out.width >> out.height >> max;
    file.get();
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    file.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return out;
}

} // namespace ruvo::testing
