/*
 * Joins the rows of the facility groups into one table, built on the first request and then kept
 * unchanged, so a row pointer handed out by the lookup stays valid.
 */
#include "shell/facility_table.h"

#include <algorithm>

namespace ruvo
{
namespace
{

std::vector<FacilityRow> all_rows()
{
    std::vector<FacilityRow> rows;
    for (auto group : {app_facility_rows, dialog_facility_rows, event_facility_rows, global_shortcut_facility_rows,
                       opener_facility_rows, path_facility_rows, updater_facility_rows, webview_facility_rows,
                       window_facility_rows}) {
        auto more = group();
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return rows;
}

} // namespace

std::span<const FacilityRow> facility_rows()
{
    static const std::vector<FacilityRow> rows = all_rows();
    return rows;
}

// Scans in table order for the exact name, case included; were a name listed twice, the earlier
// group's row would answer.
const FacilityRow* find_facility(std::string_view name)
{
    auto rows = facility_rows();
    auto found = std::find_if(rows.begin(), rows.end(), [&](const FacilityRow& row) { return row.name == name; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace ruvo
