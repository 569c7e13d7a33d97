// The same margins cut from every page.

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{

using namespace json_options;

std::array<float, 4> read_margins(const nlohmann::json& value)
{
    const nlohmann::json::array_t& items = read_array(value);
    if (items.size() != 4) fail("invalid length " + std::to_string(items.size()) + ", expected an array of length 4");
    return {read_f32(items[0]), read_f32(items[1]), read_f32(items[2]), read_f32(items[3])};
}

} // namespace

CropOp CropOp::read(const Fields& fields)
{
    return CropOp{read_margins(fields.required("margins"))};
}

void CropOp::check() const
{
    using namespace pdf_rules;
    const auto& [top, right, bottom, left] = margins;
    for (const float margin : margins) {
        if (!within(margin, 0.0F, 45.0F)) refuse("each margin must be 0 to 45%");
    }
    if (top + bottom >= 90.0F || right + left >= 90.0F) refuse("the margins would leave nothing of the page");
}

PdfOutputs CropOp::run(const PdfRun& job) const
{
    throw_not_available_after_temp_output(job, job.name("cropped"), name);
}

} // namespace ruvo
