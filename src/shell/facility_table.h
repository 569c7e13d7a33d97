#pragma once
// The shell's own facilities as one table. A row names one operation as
// "{facility}|{operation}" (the page calls it "plugin:{facility}|{operation}") and
// carries its handler. Which windows may call a name is decided before the table is
// consulted, by the grant table (config/security.h), and by the same rule for every
// name; a granted name without a row answers "Command {name} not found".

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/facility_call.h"

namespace ruvo
{

// Answers the call exactly once, now or later (a dialog answers when it closes).
using FacilityHandler = std::function<void(const FacilityCall&)>;

struct FacilityRow {
    std::string_view name;
    FacilityHandler handle;
};

// Every row, each name once.
std::span<const FacilityRow> facility_rows();
// The row of a name, or null.
const FacilityRow* find_facility(std::string_view name);

// Each facility group's rows, from its own file; the table is their union.
std::vector<FacilityRow> app_facility_rows();
std::vector<FacilityRow> dialog_facility_rows();
std::vector<FacilityRow> event_facility_rows();
std::vector<FacilityRow> global_shortcut_facility_rows();
std::vector<FacilityRow> opener_facility_rows();
std::vector<FacilityRow> path_facility_rows();
std::vector<FacilityRow> updater_facility_rows();
std::vector<FacilityRow> webview_facility_rows();
std::vector<FacilityRow> window_facility_rows();

} // namespace ruvo
