// Every page as a picture.

#include <array>
#include <string_view>

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/render/to_images.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 2> kPageImageFormats{"png", "jpg"};

} // namespace

// Sets only format and dpi; part and parts keep the defaults of the op itself.
ToImagesOp ToImagesOp::read(const json_options::Fields& fields)
{
    using namespace json_options;
    return ToImagesOp{read_enum<PageImageFormat>(fields.required("format"), kPageImageFormats, "enum PageImageFormat"),
                      read_u32(fields.required("dpi"))};
}

void ToImagesOp::check() const
{
    // Pixels grow with the square of the DPI: a 612 × 792 point page is 306 × 396 pixels at 36 and
    // 5100 × 6600 at 600.
    if (dpi < 36 || dpi > 600) pdf_rules::refuse("DPI must be between 36 and 600");
    pdf_reading::check_page_share({part, parts});
}

PdfOutputs ToImagesOp::run(const PdfRun& job) const
{
    return render_pages_to_images(job.input(), job.output_dir, {format, dpi, part, parts}, job.progress, job.stop);
}

} // namespace ruvo
