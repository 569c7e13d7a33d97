#pragma once
// The options of a PDF job: one of 22 operations with its settings. The same
// reader runs when jobs are queued and again when a job starts, so bad options
// never create a job and a job never runs on options it could not trust.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engines/pdf/render/to_images_options.h"

#include <nlohmann/json_fwd.hpp>

#include "core/doc_format.h"
#include "core/quality_level.h"
#include "engines/pdf/ocr_languages.h"

namespace ruvo
{

struct SplitEvery {
};
struct SplitEveryN {
    std::uint32_t n = 0;
};
struct SplitRanges {
    std::string ranges;
};
using SplitMode = std::variant<SplitEvery, SplitEveryN, SplitRanges>;

struct PageEdit {
    std::uint32_t page = 0;   // of the input, from 1
    std::uint16_t rotate = 0; // clockwise degrees to add
};

enum class SummaryLength { Short, Detailed };
enum class NumberPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };
enum class ShapeKind { Rect, Ellipse, Line, Highlight };

struct PageNumbers {
    NumberPosition position = NumberPosition::BottomCenter;
    std::string format = "{n}";
    std::uint32_t start = 1;
    bool skip_first = false;
};

struct TextWatermark {
    std::string text;
    float opacity = 0.15F;
};

struct Signature {
    std::filesystem::path image;
    std::uint32_t page = 0; // 0: the last page
    float x = 0;
    float y = 0;
    float width = 0.25F;
};

struct StampSpec {
    std::optional<PageNumbers> page_numbers;
    std::optional<std::string> header;
    std::optional<std::string> footer;
    std::optional<TextWatermark> watermark;
    std::optional<Signature> signature;
};

struct TextBox {
    std::uint64_t page = 0;
    float x = 0;
    float y = 0;
    std::string text;
    float size = 12;
    std::string color = "#000000";
};

struct ImageBox {
    std::uint64_t page = 0;
    std::filesystem::path path;
    float x = 0;
    float y = 0;
    float width = 0;
};

struct ShapeBox {
    std::uint64_t page = 0;
    ShapeKind kind = ShapeKind::Rect;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    std::string color = "#dc2626";
    float stroke = 2;
    bool filled = false;
};

struct FillSpec {
    std::map<std::string, std::string> values; // by form-field name
    std::vector<TextBox> texts;
    std::vector<ImageBox> images;
    std::vector<ShapeBox> shapes;
};

// One struct per operation, in the order of their numbers.
struct MergeOp {
};
struct SplitOp {
    SplitMode mode;
};
struct CompressOp {
    QualityLevel level = QualityLevel::Medium;
    std::optional<std::uint32_t> dpi; // reduce pictures to this resolution first
};
struct PagesOp {
    std::vector<PageEdit> pages;
};
struct ToImagesOp {
    PageImageFormat format = PageImageFormat::png;
    std::uint32_t dpi = 0;
};
struct FromImagesOp {
};
struct ProtectOp {
    std::string password;
};
struct UnlockOp {
    std::string password;
};
struct FillOp {
    FillSpec spec;
};
struct StampOp {
    StampSpec spec;
};
struct ToOfficeOp {
    DocFormat format = DocFormat::docx;
    std::optional<std::filesystem::path> libreoffice_path;
};
struct RedactOp {
    std::vector<std::string> terms;
};
struct RepairOp {
};
struct CropOp {
    std::array<float, 4> margins{}; // percent: top, right, bottom, left
};
struct ToSheetOp {
    DocFormat format = DocFormat::xlsx;
};
struct SummarizeOp {
    SummaryLength length = SummaryLength::Short;
};
struct TranslateOp {
    std::string to;
};
struct ToPdfaOp {
};
struct ToSlidesOp {
};
struct CompareOp {
};
struct ScanOp {
    std::vector<OcrLanguage> languages;
};
struct OcrOp {
    std::vector<OcrLanguage> languages;
    bool also_text = false;
};

using PdfOptions = std::variant<MergeOp, SplitOp, CompressOp, PagesOp, ToImagesOp, FromImagesOp, ProtectOp, UnlockOp,
                                FillOp, StampOp, ToOfficeOp, RedactOp, RepairOp, CropOp, ToSheetOp, SummarizeOp,
                                TranslateOp, ToPdfaOp, ToSlidesOp, CompareOp, ScanOp, OcrOp>;

// The operation's number is its place in the variant.
enum class PdfOp {
    Merge,
    Split,
    Compress,
    Pages,
    ToImages,
    FromImages,
    Protect,
    Unlock,
    Fill,
    Stamp,
    ToOffice,
    Redact,
    Repair,
    Crop,
    ToSheet,
    Summarize,
    Translate,
    ToPdfa,
    ToSlides,
    Compare,
    Scan,
    Ocr
};

inline PdfOp pdf_op(const PdfOptions& options)
{
    return static_cast<PdfOp>(options.index());
}
// The name the options carry in "op": "merge", "toImages"...
std::string_view pdf_op_name(PdfOp op);

// Reads the options by their structure alone (no value rules); InvalidOptions on failure.
PdfOptions read_pdf_options(const nlohmann::json& value);
// Reads the options and checks every rule of the chosen operation that needs no
// input file; the first broken rule is thrown as InvalidOptions.
PdfOptions parse_pdf_options(const nlohmann::json& value);
// The checks of parse_pdf_options on options already read.
void validate_pdf_options(const PdfOptions& options);

// Merge, fromImages, compare and scan make one job of all chosen files; the
// other operations one job per file.
bool pdf_options_combine_inputs(const PdfOptions& options);
// The model file the operation needs installed before it is queued ("assistant"
// for summaries and translations), by its ModelId name.
std::optional<std::string_view> pdf_options_model(const PdfOptions& options);

} // namespace ruvo
