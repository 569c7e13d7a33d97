/*
 * Builds the XML parts of a presentation in which each slide is one picture filling the whole
 * slide, with a single master, a blank layout and a theme. The functions keep no state and return
 * whole parts as text; packing them is up to the caller. The parts refer to one another by
 * relationship ids and part names, so a change to one usually needs its counterpart changed too.
 * The slide count must be the same for the content types, the presentation and its relationships,
 * and the slide height the same for the presentation and its slides. Nothing is XML-escaped: only
 * numbers and fixed text are put in.
 */
#include "engines/pdf/slides/pptx_parts.h"

#include <algorithm>
#include <string_view>

namespace ruvo::pptx
{
namespace
{

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kRelationshipsOpening =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
// Relationship types are this base plus a last word: "slide" gives ".../relationships/slide".
constexpr std::string_view kTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// a, r and p, in this order, on every presentation part's root.
constexpr std::string_view kPrefixes =
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
// The group at the root of a shape tree takes shape id 1, so shapes placed in it start at 2.
constexpr std::string_view kGroupProperties =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";
constexpr std::string_view kMasterColourMapping = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";
// phClr stands for the colour of whatever shape uses the style, so the theme's fills and lines fix
// no colour themselves.
constexpr std::string_view kPhFill = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";

constexpr std::string_view kPresentationType =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
constexpr std::string_view kMasterType = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
constexpr std::string_view kLayoutType = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
constexpr std::string_view kThemeType = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr std::string_view kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

std::string rid(std::uint64_t n)
{
    return "rId" + std::to_string(n);
}

// Appends one entry to `out`. The id must be unique within its relationships part, and the target
// is relative to the folder of the part that owns the relationships, not to the .rels file.
void relationship(std::string& out, const std::string& id, std::string_view type, std::string_view target)
{
    out += R"(<Relationship Id=")" + id + R"(" Type=")";
    out += kTypeBase;
    out += type;
    out += R"(" Target=")";
    out += target;
    out += R"("/>)";
}

std::string relationships(std::string_view body)
{
    std::string out(kDeclaration);
    out += kRelationshipsOpening;
    out += body;
    return out + "</Relationships>";
}

// Part names here are absolute within the package and start with a slash, unlike relationship
// targets.
void override_part(std::string& out, std::string_view part, std::string_view type)
{
    out += R"(<Override PartName=")";
    out += part;
    out += R"(" ContentType=")";
    out += type;
    out += R"("/>)";
}

// "<p:{root}{prefixes}{attributes}>{body}</p:{root}>" after the declaration.
std::string presentation_part(std::string_view root, std::string_view attributes, std::string_view body)
{
    std::string out(kDeclaration);
    out += "<p:";
    out += root;
    out += kPrefixes;
    out += attributes;
    out += ">";
    out += body;
    out += "</p:";
    out += root;
    return out + ">";
}

// Master and layout show nothing of their own, but the format still requires a shape tree with its
// group properties.
std::string empty_shape_tree()
{
    return "<p:cSld><p:spTree>" + std::string(kGroupProperties) + "</p:spTree></p:cSld>";
}

// colour("dk1", "000000") gives <a:dk1><a:srgbClr val="000000"/></a:dk1>.
std::string colour(std::string_view slot, std::string_view rgb)
{
    return "<a:" + std::string(slot) + R"(><a:srgbClr val=")" + std::string(rgb) + R"("/></a:)" + std::string(slot) +
           ">";
}

// The format wants the latin, ea and cs entries in this order even where no typeface is named.
std::string font(std::string_view role)
{
    return "<a:" + std::string(role) + R"(><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:)" +
           std::string(role) + ">";
}

// Each style list of a theme must hold at least three entries, so one style is repeated.
std::string three(std::string_view item)
{
    std::string out;
    for (int i = 0; i < 3; ++i)
        out += item;
    return out;
}

} // namespace

std::uint64_t slide_height_emu(std::uint32_t width_pixels, std::uint32_t height_pixels)
{
    // Keeps the picture's proportions at the fixed slide width: 1000 × 1500 pixels give a height
    // of 1.5 times the width. A side of 0 counts as 1, which avoids dividing by zero.
    const double height = static_cast<double>(slide_width_emu) * std::max<std::uint32_t>(height_pixels, 1) /
                          std::max<std::uint32_t>(width_pixels, 1);
    // The format allows slide sides from 914400 EMU (1 inch) to 51206400 (56 inches). Beyond these
    // the slide no longer has the picture's proportions, and the picture is stretched to fit it.
    return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(height), 914400, 51206400);
}

std::string content_types_xml(std::uint32_t slides)
{
    std::string out(kDeclaration);
    // The defaults go by file extension. The parts below all end in .xml and would count as plain
    // application/xml without an override each.
    out += R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)"
           R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)";
    override_part(out, "/ppt/presentation.xml", kPresentationType);
    override_part(out, "/ppt/slideMasters/slideMaster1.xml", kMasterType);
    override_part(out, "/ppt/slideLayouts/slideLayout1.xml", kLayoutType);
    override_part(out, "/ppt/theme/theme1.xml", kThemeType);
    for (std::uint32_t k = 1; k <= slides; ++k)
        override_part(out, "/ppt/slides/slide" + std::to_string(k) + ".xml", kSlideType);
    return out + "</Types>";
}

std::string package_rels_xml()
{
    std::string body;
    // The entry point of the package: a reader finds the presentation through this relationship.
    relationship(body, "rId1", "officeDocument", "ppt/presentation.xml");
    return relationships(body);
}

std::string presentation_xml(std::uint32_t slides, std::uint64_t slide_height)
{
    // Master and layout ids share one number range that starts at 2147483648 and must not repeat;
    // the layout in slide_master_xml takes the next one.
    std::string body = R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)"
                       "<p:sldIdLst>";
    for (std::uint64_t k = 1; k <= slides; ++k)
        body += R"(<p:sldId id=")" + std::to_string(255 + k) + R"(" r:id=")" + rid(k + 1) + R"("/>)";
    // The schema fixes the order: masters, slides, slide size, notes size.
    body += R"(</p:sldIdLst><p:sldSz cx=")" + std::to_string(slide_width_emu) + R"(" cy=")" +
            std::to_string(slide_height) + R"("/><p:notesSz cx="6858000" cy="9144000"/>)";
    return presentation_part("presentation", "", body);
}

std::string presentation_rels_xml(std::uint32_t slides)
{
    std::string body;
    relationship(body, "rId1", "slideMaster", "slideMasters/slideMaster1.xml");
    // The same k + 1 as in presentation_xml; if the two differ, slides open in the wrong place or
    // not at all.
    for (std::uint64_t k = 1; k <= slides; ++k)
        relationship(body, rid(k + 1), "slide", "slides/slide" + std::to_string(k) + ".xml");
    // The theme takes the first id after the slides, rId5 for three slides. The count is widened
    // before adding so that it cannot wrap.
    relationship(body, rid(std::uint64_t{slides} + 2), "theme", "theme/theme1.xml");
    return relationships(body);
}

std::string slide_master_xml()
{
    // The colour map ties the names slides use, such as bg1 and tx1, to the theme's slots, here
    // light background and dark text. The layout's rId1 is resolved in slide_master_rels_xml.
    return presentation_part(
        "sldMaster", "",
        empty_shape_tree() + R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2")"
                             R"( accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink")"
                             R"( folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>)"
                             "</p:sldLayoutIdLst>");
}

std::string slide_master_rels_xml()
{
    std::string body;
    relationship(body, "rId1", "slideLayout", "../slideLayouts/slideLayout1.xml");
    relationship(body, "rId2", "theme", "../theme/theme1.xml");
    return relationships(body);
}

std::string slide_layout_xml()
{
    return presentation_part("sldLayout", R"( type="blank")", empty_shape_tree() + std::string(kMasterColourMapping));
}

std::string slide_layout_rels_xml()
{
    std::string body;
    // Master and layout point at each other: the master lists its layouts, and a layout names the
    // master it belongs to.
    relationship(body, "rId1", "slideMaster", "../slideMasters/slideMaster1.xml");
    return relationships(body);
}

std::string theme_xml()
{
    std::string out(kDeclaration);
    out += R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Ruvo">)"
           R"(<a:themeElements><a:clrScheme name="Ruvo">)";
    // The twelve slots must all be there and in this order.
    out += colour("dk1", "000000") + colour("lt1", "FFFFFF") + colour("dk2", "1F2937") + colour("lt2", "F3F4F6") +
           colour("accent1", "2563EB") + colour("accent2", "16A34A") + colour("accent3", "D97706") +
           colour("accent4", "DC2626") + colour("accent5", "7C3AED") + colour("accent6", "0891B2") +
           colour("hlink", "2563EB") + colour("folHlink", "7C3AED");
    out += R"(</a:clrScheme><a:fontScheme name="Ruvo">)" + font("majorFont") + font("minorFont") +
           R"(</a:fontScheme><a:fmtScheme name="Ruvo">)";
    // Fills, lines, effects and background fills also have a fixed order.
    out += "<a:fillStyleLst>" + three(kPhFill) + "</a:fillStyleLst>";
    out += "<a:lnStyleLst>" + three(R"(<a:ln w="9525">)" + std::string(kPhFill) + "</a:ln>") + "</a:lnStyleLst>";
    out += "<a:effectStyleLst>" + three("<a:effectStyle><a:effectLst/></a:effectStyle>") + "</a:effectStyleLst>";
    out += "<a:bgFillStyleLst>" + three(kPhFill) + "</a:bgFillStyleLst>";
    return out + "</a:fmtScheme></a:themeElements></a:theme>";
}

std::string slide_xml(std::uint32_t k, std::uint64_t slide_height)
{
    std::string body = "<p:cSld><p:spTree>" + std::string(kGroupProperties);
    // The frame starts at the top left corner and has the size of the slide, and the stretch fills
    // the frame with the picture. rId2 is the image in slide_rels_xml, and shape id 2 follows the
    // group's 1.
    body += R"(<p:pic><p:nvPicPr><p:cNvPr id="2" name="Page )" + std::to_string(k) +
            R"("/><p:cNvPicPr><a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>)"
            R"(<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)"
            R"(<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx=")" +
            std::to_string(slide_width_emu) + R"(" cy=")" + std::to_string(slide_height) +
            R"("/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>)";
    body += "</p:spTree></p:cSld>";
    body += kMasterColourMapping;
    return presentation_part("sld", "", body);
}

std::string slide_rels_xml(std::uint32_t k)
{
    std::string body;
    relationship(body, "rId1", "slideLayout", "../slideLayouts/slideLayout1.xml");
    // Slide 3 shows ppt/media/image3.jpeg, so the pictures must be packed under these names; the
    // "jpeg" extension is the one content_types_xml declares.
    relationship(body, "rId2", "image", "../media/image" + std::to_string(k) + ".jpeg");
    return relationships(body);
}

} // namespace ruvo::pptx
