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
#include "engines/programs/tesseract.h"

namespace ruvo
{
namespace json_options
{
class Fields;
}

// What an operation's run sees of its job (engines/pdf/ops/run.h).
struct PdfRun;
using PdfOutputs = std::vector<std::filesystem::path>;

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

// How several workers share the drawing of a job's pages at once, each a run of them.
enum class PageShareJoin : std::uint8_t {
    None,        // each worker's pages are outputs of the job as they are
    Recognition, // the recognised pages are joined into the one searchable PDF (and text)
    Pictures,    // the drawn pages are joined into the one presentation or PDF/A copy
};
struct PageSharing {
    // One worker for this many of the usable cores, at least one and at most `most_workers`.
    std::uint32_t cores_per_worker = 1;
    std::uint32_t most_workers = 8;
    // Pages to join are joined once all are done, even when one worker has them all.
    PageShareJoin join = PageShareJoin::None;
};

// One struct per operation, in the order the interface lists them. Each is named on
// the wire once, by its `name`, and its own file under ops/ defines what it declares:
//   static Op read(const json_options::Fields&)  its settings; absent when it has none
//   void check() const                           its value rules, the first broken one
//                                                thrown as InvalidOptions; absent when none
//   PdfOutputs run(const PdfRun&) const          the work, answering the files written
// An operation that makes one job of all chosen files says `combines_inputs`; one that
// needs a model file installed names it in `model`. One whose work is all done by
// programs (qpdf, and LibreOffice and the language model, which the program keeps warm)
// says `runs_programs_only`: it stays in the program, while those that run PDFium, the
// picture codecs or a network run in a worker. One whose pages several workers draw at
// once says how in `page_sharing` (no more workers start than the PDF has pages); one
// that edits its pages says `edits_pages` (a page that breaks it "could not be edited").
struct MergeOp {
    static constexpr std::string_view name = "merge";
    static constexpr bool runs_programs_only = true;
    static constexpr bool combines_inputs = true;
    PdfOutputs run(const PdfRun& job) const;
};
struct SplitOp {
    static constexpr std::string_view name = "split";
    static constexpr bool runs_programs_only = true;
    SplitMode mode;
    static SplitOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct CompressOp {
    static constexpr std::string_view name = "compress";
    QualityLevel level = QualityLevel::Medium;
    std::optional<std::uint32_t> dpi; // reduce pictures to this resolution first
    static CompressOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct PagesOp {
    static constexpr std::string_view name = "pages";
    static constexpr bool runs_programs_only = true;
    std::vector<PageEdit> pages;
    static PagesOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct ToImagesOp {
    static constexpr std::string_view name = "toImages";
    // A worker encodes its pages on threads of its own: one worker for every two cores.
    static constexpr PageSharing page_sharing{2, 4, PageShareJoin::None};
    PageImageFormat format = PageImageFormat::png;
    std::uint32_t dpi = 0;
    // The share of the pages one of several workers draws (see ToImagesOptions).
    std::uint32_t part = 0;
    std::uint32_t parts = 1;
    static ToImagesOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct FromImagesOp {
    static constexpr std::string_view name = "fromImages";
    static constexpr bool combines_inputs = true;
    PdfOutputs run(const PdfRun& job) const;
};
struct ProtectOp {
    static constexpr std::string_view name = "protect";
    static constexpr bool runs_programs_only = true;
    std::string password;
    static ProtectOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct UnlockOp {
    static constexpr std::string_view name = "unlock";
    static constexpr bool runs_programs_only = true;
    std::string password;
    static UnlockOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct FillOp {
    static constexpr std::string_view name = "fill";
    static constexpr bool edits_pages = true;
    FillSpec spec;
    static FillOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct StampOp {
    static constexpr std::string_view name = "stamp";
    static constexpr bool edits_pages = true;
    StampSpec spec;
    static StampOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct ToOfficeOp {
    static constexpr std::string_view name = "toOffice";
    static constexpr bool runs_programs_only = true;
    DocFormat format = DocFormat::docx;
    std::optional<std::filesystem::path> libreoffice_path;
    static ToOfficeOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct RedactOp {
    static constexpr std::string_view name = "redact";
    static constexpr bool edits_pages = true;
    std::vector<std::string> terms;
    static RedactOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct RepairOp {
    static constexpr std::string_view name = "repair";
    static constexpr bool runs_programs_only = true;
    PdfOutputs run(const PdfRun& job) const;
};
struct CropOp {
    static constexpr std::string_view name = "crop";
    static constexpr bool edits_pages = true;
    std::array<float, 4> margins{}; // percent: top, right, bottom, left
    static CropOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct ToSheetOp {
    static constexpr std::string_view name = "toSheet";
    DocFormat format = DocFormat::xlsx;
    static ToSheetOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct SummarizeOp {
    static constexpr std::string_view name = "summarize";
    static constexpr bool runs_programs_only = true;
    static constexpr std::string_view model = "assistant";
    SummaryLength length = SummaryLength::Short;
    static SummarizeOp read(const json_options::Fields& fields);
    PdfOutputs run(const PdfRun& job) const;
};
struct TranslateOp {
    static constexpr std::string_view name = "translate";
    static constexpr bool runs_programs_only = true;
    static constexpr std::string_view model = "assistant";
    std::string to;
    static TranslateOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct ToPdfaOp {
    static constexpr std::string_view name = "toPdfa";
    // A worker draws and encodes its pages on one thread, as the recognition's does.
    static constexpr PageSharing page_sharing{1, 8, PageShareJoin::Pictures};
    PdfOutputs run(const PdfRun& job) const;
};
struct ToSlidesOp {
    static constexpr std::string_view name = "toSlides";
    // As toPdfa's.
    static constexpr PageSharing page_sharing{1, 8, PageShareJoin::Pictures};
    PdfOutputs run(const PdfRun& job) const;
};
struct CompareOp {
    static constexpr std::string_view name = "compare";
    static constexpr bool combines_inputs = true;
    PdfOutputs run(const PdfRun& job) const;
};
struct ScanOp {
    static constexpr std::string_view name = "scan";
    static constexpr bool combines_inputs = true;
    std::vector<OcrLanguage> languages;
    static ScanOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};
struct OcrOp {
    static constexpr std::string_view name = "ocr";
    // A worker draws its next page while its Tesseracts (the job's processors shared out
    // in proportion to the pages, the drawing counted among them) read what it drew, and a
    // page is read only once drawn: one worker per core, so that the last pages are drawn
    // soon. A picture has no pages to share.
    static constexpr PageSharing page_sharing{1, 8, PageShareJoin::Recognition};
    std::vector<OcrLanguage> languages;
    bool also_text = false;
    static OcrOp read(const json_options::Fields& fields);
    void check() const;
    PdfOutputs run(const PdfRun& job) const;
};

using PdfOptions = std::variant<MergeOp, SplitOp, CompressOp, PagesOp, ToImagesOp, FromImagesOp, ProtectOp, UnlockOp,
                                FillOp, StampOp, ToOfficeOp, RedactOp, RepairOp, CropOp, ToSheetOp, SummarizeOp,
                                TranslateOp, ToPdfaOp, ToSlidesOp, CompareOp, ScanOp, OcrOp>;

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

// What the operation says of itself beside its settings (see the op structs).
struct PdfOpTraits {
    bool combines_inputs = false;
    std::optional<std::string_view> model;
    bool runs_programs_only = false;
    std::optional<PageSharing> page_sharing;
    bool edits_pages = false;
};
PdfOpTraits pdf_op_traits(const PdfOptions& options);

} // namespace ruvo
