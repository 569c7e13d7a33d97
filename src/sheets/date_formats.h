#pragma once
// Which cell styles show a number as a date or time. Workbooks store dates as
// plain numbers; only the number format of the cell's style tells them apart.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ruvo::sheets
{

// True for the built-in date and time formats (14-22, 45-47).
bool is_builtin_date_format(std::uint32_t id);
// True when a format code shows date or time parts (d, m, y, h, s or an elapsed
// [h]/[m]/[s]) outside quoted text, escapes and other bracketed sections.
bool is_date_format_code(std::string_view code);

// The workbook's formats and cell styles, asked by style index.
class DateStyles
{
  public:
    void add_format(std::uint32_t id, std::string code) { codes_[id] = std::move(code); }
    // Styles are added in index order, each naming its number format.
    void add_style(std::uint32_t format_id) { style_formats_.push_back(format_id); }
    // Call once all formats and styles are in.
    void resolve();
    bool is_date(std::uint32_t style) const { return style < style_is_date_.size() && style_is_date_[style]; }

  private:
    std::unordered_map<std::uint32_t, std::string> codes_;
    std::vector<std::uint32_t> style_formats_;
    std::vector<bool> style_is_date_;
};

} // namespace ruvo::sheets
