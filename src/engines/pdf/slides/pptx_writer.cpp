/*
 * Builds a whole presentation package in memory and writes it to disk with one call at the end.
 * The parts every presentation needs go in first, then each picture brings a slide, its
 * relationships and the JPEG itself. The entry names chosen here have to match the targets the XML
 * parts refer to, so a renamed entry needs the same change there.
 */
#include "engines/pdf/slides/pptx_writer.h"

#include <string>

#include "engines/pdf/no_pages.h"
#include "engines/pdf/slides/pptx_parts.h"
#include "fs/text_file.h"
#include "sheets/zip_package.h"

namespace ruvo
{

EngineError pptx_write_error(std::string_view reason)
{
    return EngineError::message("could not write the PowerPoint file: " + std::string(reason));
}

void write_pptx_from_pages(const std::vector<SlidePicture>& pictures, const std::filesystem::path& path)
{
    // This has to come first: front() below is undefined on an empty vector.
    if (pictures.empty()) throw pdf_has_no_pages();
    const std::uint64_t cy = pptx::slide_height_emu(pictures.front().width, pictures.front().height);
    const auto slides = static_cast<std::uint32_t>(pictures.size());

    // The builder reads every part only when it finishes, so the texts live until then.
    const std::string fixed[] = {
        pptx::content_types_xml(slides),
        pptx::package_rels_xml(),
        pptx::presentation_xml(slides, cy),
        pptx::presentation_rels_xml(slides),
        pptx::slide_master_xml(),
        pptx::slide_master_rels_xml(),
        pptx::slide_layout_xml(),
        pptx::slide_layout_rels_xml(),
        pptx::theme_xml(),
    };
    // Paired with `fixed` by index, so both lists must keep the same order and length.
    const char* const fixed_names[] = {
        "[Content_Types].xml",
        "_rels/.rels",
        "ppt/presentation.xml",
        "ppt/_rels/presentation.xml.rels",
        "ppt/slideMasters/slideMaster1.xml",
        "ppt/slideMasters/_rels/slideMaster1.xml.rels",
        "ppt/slideLayouts/slideLayout1.xml",
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
        "ppt/theme/theme1.xml",
    };
    struct SlideParts {
        std::string xml, rels;
        std::string xml_name, rels_name, picture_name;
    };
    // Filled completely before the first add: growing the vector later could move strings the
    // builder still has to read.
    std::vector<SlideParts> parts;
    parts.reserve(pictures.size());
    // Slides count from 1 but pictures from 0, so pictures[0] becomes slide1.xml with image1.jpeg.
    for (std::uint32_t k = 1; k <= slides; ++k) {
        const std::string n = std::to_string(k);
        parts.push_back({pptx::slide_xml(k, cy), pptx::slide_rels_xml(k), "ppt/slides/slide" + n + ".xml",
                         "ppt/slides/_rels/slide" + n + ".xml.rels", "ppt/media/image" + n + ".jpeg"});
    }

    sheets::ZipBuilder package(pptx_write_error);
    for (std::size_t i = 0; i < std::size(fixed); ++i)
        package.add(fixed_names[i], fixed[i], true);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        package.add(parts[i].xml_name.c_str(), parts[i].xml, true);
        package.add(parts[i].rels_name.c_str(), parts[i].rels, true);
        // JPEG does not shrink further: stored as it is.
        package.add(parts[i].picture_name.c_str(), pictures[i].jpeg, false);
    }
    // finish() runs before write_text_file is entered, so if it throws, the target file is still
    // untouched.
    write_text_file(path, package.finish());
}

} // namespace ruvo
