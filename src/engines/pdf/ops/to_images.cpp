// Every page as a picture.

#include <array>
#include <string_view>

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/render/to_images.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 2> kPageImageFormats{"png", "jpg"};
constexpr std::uint32_t kMaxPageShares = 64;

} // namespace

ToImagesOp ToImagesOp::read(const json_options::Fields& fields)
{
    using namespace json_options;
    ToImagesOp op{read_enum<PageImageFormat>(fields.required("format"), kPageImageFormats, "enum PageImageFormat"),
                  read_u32(fields.required("dpi"))};
    if (const auto* share = fields.optional("pageShare")) {
        const Fields parts(*share, "struct PageShare");
        op.part = read_u32(parts.required("part"));
        op.parts = read_u32(parts.required("parts"));
    }
    return op;
}

void ToImagesOp::check() const
{
    if (dpi < 36 || dpi > 600) pdf_rules::refuse("DPI must be between 36 and 600");
    if (parts == 0 || parts > kMaxPageShares || part >= parts)
        pdf_rules::refuse("a page share must name a part below its count of parts, from 1 to 64");
}

PdfOutputs ToImagesOp::run(const PdfRun& job) const
{
    return render_pages_to_images(job.input(), job.output_dir, {format, dpi, part, parts}, job.progress, job.stop);
}

} // namespace ruvo
