/*
 * Declares by hand the handles, constants, structures and function table through which the PDF
 * code talks to PDFium. One macro list gives each entry point's name, return type and parameters,
 * and PdfiumApi expands it into pointers that start null, so a call is valid only once the library
 * is loaded and bound. The compiler cannot compare these declarations with the library: a wrong
 * parameter, field order or value shows only at run time.
 */
#pragma once
// Our own declarations of the part of PDFium's C interface that we call. PDFium is
// loaded at run time (see pdfium_library.h), so nothing here is linked: the entry
// points are function pointers in `PdfiumApi`, bound by name when the library loads.
// Layouts and values follow PDFium's stable C interface (chromium/7834).

#include <cstdint>

namespace ruvo::pdfium
{

// Opaque handles.
using FPDF_DOCUMENT = struct fpdf_document_t__*;
using FPDF_PAGE = struct fpdf_page_t__*;
using FPDF_TEXTPAGE = struct fpdf_textpage_t__*;
using FPDF_BITMAP = struct fpdf_bitmap_t__*;
using FPDF_FORMHANDLE = struct fpdf_form_handle_t__*;
using FPDF_FONT = struct fpdf_font_t__*;
using FPDF_PAGEOBJECT = struct fpdf_pageobject_t__*;
using FPDF_ANNOTATION = struct fpdf_annotation_t__*;
using FPDF_SCHHANDLE = struct fpdf_schhandle_t__*;

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_BYTESTRING = const char*;
// UTF-16LE, terminated by a 0 unit.
using FPDF_WIDESTRING = const unsigned short*;
// A UTF-16LE code unit of the buffers PDFium fills.
using FPDF_WCHAR = unsigned short;

// Error codes of FPDF_GetLastError.
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
// Has no case in engine_error_description and ends in its default text.
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
// PDFium cannot tell a damaged PDF from another kind of file here, which is why the user's text
// names both.
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
// pdf_open_error answers this one itself, as the user can do something about it.
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
// Differs from FPDF_ERR_PASSWORD in that a password would not help: PDFium does not know the
// encryption scheme.
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
// load_page does not ask for this code: a null page is enough for it to fail with the page's
// number.
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// Bitmap formats of FPDFBitmap_CreateEx and FPDFBitmap_GetFormat.
inline constexpr int FPDFBitmap_Gray = 1;
// Three bytes a pixel, blue first. Rows may be padded, so a row of 101 pixels holds 303 bytes of
// colour but can take more; step from row to row by FPDFBitmap_GetStride.
inline constexpr int FPDFBitmap_BGR = 2;
// Four bytes a pixel, of which the fourth carries nothing and must not be read as alpha.
inline constexpr int FPDFBitmap_BGRx = 3;
// Four bytes a pixel with alpha in the fourth; add_picture asks for this one so that a picture can
// keep its transparency.
inline constexpr int FPDFBitmap_BGRA = 4;

// Page object types of FPDFPageObj_GetType.
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
// A form here is a group of drawn objects, not an interactive form. FPDFPage_GetObject gives only
// the group itself; what is inside is reached through FPDFFormObj_CountObjects and
// FPDFFormObj_GetObject.
inline constexpr int FPDF_PAGEOBJ_FORM = 5;

// Colour spaces of FPDF_IMAGEOBJ_METADATA.
inline constexpr int FPDF_COLORSPACE_UNKNOWN = 0;

// Font types of FPDFText_LoadFont.
inline constexpr int FPDF_FONT_TRUETYPE = 2;

// Render flags.
inline constexpr int FPDF_ANNOT = 0x01;
// Writes red first, so a four-byte bitmap comes out in RGBA order. Flags are joined with OR: with
// FPDF_ANNOT the value is 0x11.
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;

// Form types of FPDF_GetFormType.
inline constexpr int FORMTYPE_NONE = 0;

// Annotation subtypes of FPDFAnnot_GetSubtype.
inline constexpr int FPDF_ANNOT_FILEATTACHMENT = 17;
// The visible part of an interactive form field, and the kind of annotation that the form-field
// calls below are about.
inline constexpr int FPDF_ANNOT_WIDGET = 20;
inline constexpr int FPDF_ANNOT_XFAWIDGET = 27;

// Form-field types of FPDFAnnot_GetFormFieldType (the XFA kinds follow from 8 on).
inline constexpr int FPDF_FORMFIELD_UNKNOWN = 0;
// Sets off an action and keeps no value of its own.
inline constexpr int FPDF_FORMFIELD_PUSHBUTTON = 1;
// Its state is read with FPDFAnnot_IsChecked.
inline constexpr int FPDF_FORMFIELD_CHECKBOX = 2;
// The buttons of a group are separate widgets of one field; FPDFAnnot_GetFormControlIndex tells
// them apart.
inline constexpr int FPDF_FORMFIELD_RADIOBUTTON = 3;
// Its choices are read one at a time, by index, up to FPDFAnnot_GetOptionCount.
inline constexpr int FPDF_FORMFIELD_COMBOBOX = 4;
// Can allow several choices at once, so FPDFAnnot_IsOptionSelected has to be asked for each
// option.
inline constexpr int FPDF_FORMFIELD_LISTBOX = 5;
inline constexpr int FPDF_FORMFIELD_TEXTFIELD = 6;
inline constexpr int FPDF_FORMFIELD_SIGNATURE = 7;
inline constexpr int FPDF_FORMFIELD_XFA = 8;
// The XFA kinds do not keep the order of 1 to 7: a check box goes from 2 to 9 but a combo box from
// 4 to 10, so no fixed offset turns one set into the other.
inline constexpr int FPDF_FORMFIELD_XFA_CHECKBOX = 9;
inline constexpr int FPDF_FORMFIELD_XFA_COMBOBOX = 10;
// Has no counterpart among the plain kinds, just as the radio button has none among the XFA ones.
inline constexpr int FPDF_FORMFIELD_XFA_IMAGEFIELD = 11;
inline constexpr int FPDF_FORMFIELD_XFA_LISTBOX = 12;
inline constexpr int FPDF_FORMFIELD_XFA_PUSHBUTTON = 13;
inline constexpr int FPDF_FORMFIELD_XFA_SIGNATURE = 14;
// The highest kind declared here, so the XFA kinds span 8 to 15.
inline constexpr int FPDF_FORMFIELD_XFA_TEXTFIELD = 15;

// Fill modes of FPDFPath_SetDrawMode.
inline constexpr int FPDF_FILLMODE_NONE = 0;
// Even-odd rule: a point is inside when a ray from it crosses the outline an odd number of times,
// so one outline within another leaves a hole whichever way they run.
inline constexpr int FPDF_FILLMODE_ALTERNATE = 1;
// Direction counts: of two nested outlines, the same direction adds up to 2 and fills the middle,
// while opposite directions cancel to 0 and leave a hole. add_path fills with this rule.
inline constexpr int FPDF_FILLMODE_WINDING = 2;

// Custom file access of FPDF_LoadCustomDocument. PDFium reads through `m_GetBlock`
// for as long as the document is open, so the structure must outlive it.
struct FPDF_FILEACCESS {
    // The width of unsigned long depends on the platform: 64 bits on 64-bit Linux and macOS, 32 on
    // Windows, where a length of 4 GiB or more would not fit.
    unsigned long m_FileLen;
    // Nonzero means the whole block was filled, 0 that it was not; a partial block has no way to
    // be reported, so the reader must gather all of `size` itself.
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
    // Comes back unchanged as `param`. PdfDocument points it at its descriptor member, which
    // therefore has to live as long as the document.
    void* m_Param;
};

// The host callbacks of a form-fill environment, version 1 layout. We draw forms
// but never interact with them, so every callback stays null: PDFium checks each
// one before calling it. PDFium keeps a pointer to this for the environment's life.
struct FPDF_FORMFILLINFO {
    // Must be set to 1 before the environment is created. It tells PDFium which fields exist: a
    // higher number would promise members beyond the end of this structure.
    int version;
    // PDFium finds the callbacks by position, so an unused one cannot be removed or moved without
    // shifting those after it. Each takes the structure itself first, through which a host could
    // reach its own state.
    void (*Release)(FPDF_FORMFILLINFO*);
    void (*FFI_Invalidate)(FPDF_FORMFILLINFO*, FPDF_PAGE, double, double, double, double);
    void (*FFI_OutputSelectedRect)(FPDF_FORMFILLINFO*, FPDF_PAGE, double, double, double, double);
    void (*FFI_SetCursor)(FPDF_FORMFILLINFO*, int);
    // Would return an identifier for the timer, the one FFI_KillTimer takes back.
    int (*FFI_SetTimer)(FPDF_FORMFILLINFO*, int, void (*)(int));
    void (*FFI_KillTimer)(FPDF_FORMFILLINFO*, int);
    // Declared as a plain pointer only to hold its place in the layout; it must not be called
    // through this type.
    void* FFI_GetLocalTime; // returns a structure by value; never set
    void (*FFI_OnChange)(FPDF_FORMFILLINFO*);
    FPDF_PAGE (*FFI_GetPage)(FPDF_FORMFILLINFO*, FPDF_DOCUMENT, int);
    FPDF_PAGE (*FFI_GetCurrentPage)(FPDF_FORMFILLINFO*, FPDF_DOCUMENT);
    int (*FFI_GetRotation)(FPDF_FORMFILLINFO*, FPDF_PAGE);
    void (*FFI_ExecuteNamedAction)(FPDF_FORMFILLINFO*, FPDF_BYTESTRING);
    void (*FFI_SetTextFieldFocus)(FPDF_FORMFILLINFO*, const unsigned short*, FPDF_DWORD, FPDF_BOOL);
    void (*FFI_DoURIAction)(FPDF_FORMFILLINFO*, FPDF_BYTESTRING);
    void (*FFI_DoGoToAction)(FPDF_FORMFILLINFO*, int, int, float*, int);
    // Null as well, since no host is offered for the document's JavaScript.
    void* m_pJsPlatform;
};

// The sink of FPDF_SaveAsCopy: PDFium hands the document out in blocks through
// `WriteBlock`, which answers 1 for a written block and 0 to stop the save.
struct FPDF_FILEWRITE {
    int version; // 1
    // `self` is the very pointer given to FPDF_SaveAsCopy, so a structure derived from this one
    // can carry the sink's state, as FileSink does. The block belongs to PDFium and is good only
    // during the call, so it must be written or copied before returning.
    int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// The four corners of a page object as placed on the page.
struct FS_QUADPOINTSF {
    // Neighbouring corners follow each other, so side lengths can be measured on a turned object
    // too: from (0, 0) to (3, 4) the side is 5 points long, while an upright box around it would
    // show a width of 3.
    float x1, y1, x2, y2, x3, y3, x4, y4;
};

// An affine transform (a, b, c, d, e, f) as PDF writes it.
struct FS_MATRIX {
    // A point moves to (a·x + c·y + e, b·x + d·y + f). With (200, 0, 0, 100, 50, 100) the corner
    // (1, 1) of an image's unit square lands on (250, 200). The fields are floats, while
    // FPDFPageObj_Transform takes the same six numbers as doubles.
    float a, b, c, d, e, f;
};

// What FPDFImageObj_GetImageMetadata fills in for a picture. It needs the page as well as the
// object to give the bits per pixel and the colour space.
struct FPDF_IMAGEOBJ_METADATA {
    // Counted in stored pixels; how large the picture appears on the page comes from its matrix.
    unsigned int width;
    unsigned int height;
    // Follows from the size at which the picture is drawn: 600 pixels across 144 points, which is
    // 2 inches, make 300.
    float horizontal_dpi;
    // Differs from the horizontal value when the picture is stretched in one direction.
    float vertical_dpi;
    // For the whole pixel, not for one channel: RGB with 8 bits a channel gives 24.
    unsigned int bits_per_pixel;
    int colorspace;
    // Is -1 when the picture has no such id, hence the signed type.
    int marked_content_id;
};

// The order is left, top, right, bottom, unlike PageBox with its left, bottom, right, top, so
// values must be carried over by name and not by position. In page coordinates y grows upwards:
// the height is top less bottom.
struct FS_RECTF {
    float left;
    float top;
    float right;
    float bottom;
};

// Every entry point we bind: name, return type, parameter list. Binding all of them
// when the library loads makes an incomplete library fail at once.
#define RUVO_PDFIUM_FUNCTIONS(X)                                                                                       \
    X(FPDF_InitLibrary, void, ())                                                                                      \
    X(FPDF_GetLastError, unsigned long, ())                                                                            \
    X(FPDF_LoadCustomDocument, FPDF_DOCUMENT, (FPDF_FILEACCESS*, FPDF_BYTESTRING))                                     \
    X(FPDF_CloseDocument, void, (FPDF_DOCUMENT))                                                                       \
    X(FPDF_GetPageCount, int, (FPDF_DOCUMENT))                                                                         \
    X(FPDF_LoadPage, FPDF_PAGE, (FPDF_DOCUMENT, int))                                                                  \
    X(FPDF_ClosePage, void, (FPDF_PAGE))                                                                               \
    X(FPDF_GetPageWidthF, float, (FPDF_PAGE))                                                                          \
    X(FPDF_GetPageHeightF, float, (FPDF_PAGE))                                                                         \
    X(FPDF_GetFormType, int, (FPDF_DOCUMENT))                                                                          \
    X(FPDFDOC_InitFormFillEnvironment, FPDF_FORMHANDLE, (FPDF_DOCUMENT, FPDF_FORMFILLINFO*))                           \
    X(FPDFDOC_ExitFormFillEnvironment, void, (FPDF_FORMHANDLE))                                                        \
    X(FPDFBitmap_CreateEx, FPDF_BITMAP, (int, int, int, void*, int))                                                   \
    X(FPDFBitmap_FillRect, FPDF_BOOL, (FPDF_BITMAP, int, int, int, int, FPDF_DWORD))                                   \
    X(FPDFBitmap_GetBuffer, void*, (FPDF_BITMAP))                                                                      \
    X(FPDFBitmap_GetStride, int, (FPDF_BITMAP))                                                                        \
    X(FPDFBitmap_GetWidth, int, (FPDF_BITMAP))                                                                         \
    X(FPDFBitmap_GetHeight, int, (FPDF_BITMAP))                                                                        \
    X(FPDFBitmap_GetFormat, int, (FPDF_BITMAP))                                                                        \
    X(FPDFBitmap_Destroy, void, (FPDF_BITMAP))                                                                         \
    X(FPDF_RenderPageBitmap, void, (FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int))                             \
    X(FPDF_FFLDraw, void, (FPDF_FORMHANDLE, FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int))                     \
    X(FPDFText_LoadPage, FPDF_TEXTPAGE, (FPDF_PAGE))                                                                   \
    X(FPDFText_ClosePage, void, (FPDF_TEXTPAGE))                                                                       \
    X(FPDFText_CountChars, int, (FPDF_TEXTPAGE))                                                                       \
    X(FPDFText_GetUnicode, unsigned int, (FPDF_TEXTPAGE, int))                                                         \
    X(FPDFText_IsGenerated, int, (FPDF_TEXTPAGE, int))                                                                 \
    X(FPDFText_IsHyphen, int, (FPDF_TEXTPAGE, int))                                                                    \
    X(FPDFPage_Flatten, int, (FPDF_PAGE, int))                                                                         \
    X(FPDFText_GetLooseCharBox, FPDF_BOOL, (FPDF_TEXTPAGE, int, FS_RECTF*))                                            \
    X(FPDFText_GetBoundedText, int, (FPDF_TEXTPAGE, double, double, double, double, unsigned short*, int))             \
    X(FPDFText_LoadStandardFont, FPDF_FONT, (FPDF_DOCUMENT, FPDF_BYTESTRING))                                          \
    X(FPDFText_LoadFont, FPDF_FONT, (FPDF_DOCUMENT, const std::uint8_t*, std::uint32_t, int, FPDF_BOOL))               \
    X(FPDFFont_Close, void, (FPDF_FONT))                                                                               \
    X(FPDFPageObj_CreateTextObj, FPDF_PAGEOBJECT, (FPDF_DOCUMENT, FPDF_FONT, float))                                   \
    X(FPDFText_SetText, FPDF_BOOL, (FPDF_PAGEOBJECT, FPDF_WIDESTRING))                                                 \
    X(FPDFPageObj_NewImageObj, FPDF_PAGEOBJECT, (FPDF_DOCUMENT))                                                       \
    X(FPDFImageObj_SetBitmap, FPDF_BOOL, (FPDF_PAGE*, int, FPDF_PAGEOBJECT, FPDF_BITMAP))                              \
    X(FPDFImageObj_GetBitmap, FPDF_BITMAP, (FPDF_PAGEOBJECT))                                                          \
    X(FPDFImageObj_GetRenderedBitmap, FPDF_BITMAP, (FPDF_DOCUMENT, FPDF_PAGE, FPDF_PAGEOBJECT))                        \
    X(FPDFImageObj_GetImageDataRaw, unsigned long, (FPDF_PAGEOBJECT, void*, unsigned long))                            \
    X(FPDFImageObj_LoadJpegFileInline, FPDF_BOOL, (FPDF_PAGE*, int, FPDF_PAGEOBJECT, FPDF_FILEACCESS*))                \
    X(FPDFPageObj_GetMatrix, FPDF_BOOL, (FPDF_PAGEOBJECT, FS_MATRIX*))                                                 \
    X(FPDFPageObj_SetMatrix, FPDF_BOOL, (FPDF_PAGEOBJECT, const FS_MATRIX*))                                           \
    X(FPDFImageObj_GetImageMetadata, FPDF_BOOL, (FPDF_PAGEOBJECT, FPDF_PAGE, FPDF_IMAGEOBJ_METADATA*))                 \
    X(FPDFPage_CountObjects, int, (FPDF_PAGE))                                                                         \
    X(FPDFPage_GetObject, FPDF_PAGEOBJECT, (FPDF_PAGE, int))                                                           \
    X(FPDFPageObj_GetType, int, (FPDF_PAGEOBJECT))                                                                     \
    X(FPDFFormObj_CountObjects, int, (FPDF_PAGEOBJECT))                                                                \
    X(FPDFFormObj_GetObject, FPDF_PAGEOBJECT, (FPDF_PAGEOBJECT, unsigned long))                                        \
    X(FPDFFormObj_RemoveObject, FPDF_BOOL, (FPDF_PAGEOBJECT, FPDF_PAGEOBJECT))                                         \
    X(FPDFPage_RemoveObject, FPDF_BOOL, (FPDF_PAGE, FPDF_PAGEOBJECT))                                                  \
    X(FPDFPageObj_GetRotatedBounds, FPDF_BOOL, (FPDF_PAGEOBJECT, FS_QUADPOINTSF*))                                     \
    X(FPDFPageObj_HasTransparency, FPDF_BOOL, (FPDF_PAGEOBJECT))                                                       \
    X(FPDFPageObj_Destroy, void, (FPDF_PAGEOBJECT))                                                                    \
    X(FPDFPageObj_Transform, void, (FPDF_PAGEOBJECT, double, double, double, double, double, double))                  \
    X(FPDFPageObj_SetFillColor, FPDF_BOOL, (FPDF_PAGEOBJECT, unsigned int, unsigned int, unsigned int, unsigned int))  \
    X(FPDFPageObj_GetBounds, FPDF_BOOL, (FPDF_PAGEOBJECT, float*, float*, float*, float*))                             \
    X(FPDFPage_InsertObject, void, (FPDF_PAGE, FPDF_PAGEOBJECT))                                                       \
    X(FPDFPage_GenerateContent, FPDF_BOOL, (FPDF_PAGE))                                                                \
    X(FPDFPage_GetMediaBox, FPDF_BOOL, (FPDF_PAGE, float*, float*, float*, float*))                                    \
    X(FPDFPage_SetMediaBox, void, (FPDF_PAGE, float, float, float, float))                                             \
    X(FPDFPage_SetCropBox, void, (FPDF_PAGE, float, float, float, float))                                              \
    X(FPDF_SaveAsCopy, FPDF_BOOL, (FPDF_DOCUMENT, FPDF_FILEWRITE*, FPDF_DWORD))                                        \
    X(FPDF_CreateNewDocument, FPDF_DOCUMENT, ())                                                                       \
    X(FPDFPage_New, FPDF_PAGE, (FPDF_DOCUMENT, int, double, double))                                                   \
    X(FPDF_ImportPagesByIndex, FPDF_BOOL, (FPDF_DOCUMENT, FPDF_DOCUMENT, const int*, unsigned long, int))              \
    X(FPDFPage_GetRotation, int, (FPDF_PAGE))                                                                          \
    X(FPDF_PageToDevice, FPDF_BOOL, (FPDF_PAGE, int, int, int, int, int, double, double, int*, int*))                  \
    X(FPDFText_FindStart, FPDF_SCHHANDLE, (FPDF_TEXTPAGE, FPDF_WIDESTRING, unsigned long, int))                        \
    X(FPDFText_FindNext, FPDF_BOOL, (FPDF_SCHHANDLE))                                                                  \
    X(FPDFText_GetSchResultIndex, int, (FPDF_SCHHANDLE))                                                               \
    X(FPDFText_GetSchCount, int, (FPDF_SCHHANDLE))                                                                     \
    X(FPDFText_FindClose, void, (FPDF_SCHHANDLE))                                                                      \
    X(FPDFText_CountRects, int, (FPDF_TEXTPAGE, int, int))                                                             \
    X(FPDFText_GetRect, FPDF_BOOL, (FPDF_TEXTPAGE, int, double*, double*, double*, double*))                           \
    X(FPDFPage_GetAnnotCount, int, (FPDF_PAGE))                                                                        \
    X(FPDFPage_GetAnnot, FPDF_ANNOTATION, (FPDF_PAGE, int))                                                            \
    X(FPDFPage_CloseAnnot, void, (FPDF_ANNOTATION))                                                                    \
    X(FPDFPage_RemoveAnnot, FPDF_BOOL, (FPDF_PAGE, int))                                                               \
    X(FPDFAnnot_GetSubtype, int, (FPDF_ANNOTATION))                                                                    \
    X(FPDFAnnot_GetRect, FPDF_BOOL, (FPDF_ANNOTATION, FS_RECTF*))                                                      \
    X(FPDFAnnot_HasKey, FPDF_BOOL, (FPDF_ANNOTATION, FPDF_BYTESTRING))                                                 \
    X(FPDFAnnot_GetStringValue, unsigned long, (FPDF_ANNOTATION, FPDF_BYTESTRING, FPDF_WCHAR*, unsigned long))         \
    X(FPDFAnnot_SetStringValue, FPDF_BOOL, (FPDF_ANNOTATION, FPDF_BYTESTRING, FPDF_WIDESTRING))                        \
    X(FPDFAnnot_GetFormFieldType, int, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                             \
    X(FPDFAnnot_GetFormFieldFlags, int, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                            \
    X(FPDFAnnot_GetFormFieldName, unsigned long, (FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR*, unsigned long))       \
    X(FPDFAnnot_GetFormFieldAlternateName, unsigned long,                                                              \
      (FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR*, unsigned long))                                                  \
    X(FPDFAnnot_GetFormFieldValue, unsigned long, (FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR*, unsigned long))      \
    X(FPDFAnnot_GetFormFieldExportValue, unsigned long,                                                                \
      (FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR*, unsigned long))                                                  \
    X(FPDFAnnot_GetFormControlIndex, int, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                          \
    X(FPDFAnnot_IsChecked, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                              \
    X(FPDFAnnot_GetOptionCount, int, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                               \
    X(FPDFAnnot_GetOptionLabel, unsigned long, (FPDF_FORMHANDLE, FPDF_ANNOTATION, int, FPDF_WCHAR*, unsigned long))    \
    X(FPDFAnnot_IsOptionSelected, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_ANNOTATION, int))                                  \
    X(FORM_OnAfterLoadPage, void, (FPDF_PAGE, FPDF_FORMHANDLE))                                                        \
    X(FORM_OnBeforeClosePage, void, (FPDF_PAGE, FPDF_FORMHANDLE))                                                      \
    X(FORM_SetFocusedAnnot, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                             \
    X(FORM_ForceToKillFocus, FPDF_BOOL, (FPDF_FORMHANDLE))                                                             \
    X(FORM_SelectAllText, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_PAGE))                                                     \
    X(FORM_ReplaceSelection, void, (FPDF_FORMHANDLE, FPDF_PAGE, FPDF_WIDESTRING))                                      \
    X(FORM_SetIndexSelected, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_PAGE, int, FPDF_BOOL))                                  \
    X(FORM_OnLButtonDown, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_PAGE, int, double, double))                                \
    X(FORM_OnLButtonUp, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_PAGE, int, double, double))                                  \
    X(FORM_OnKeyDown, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_PAGE, int, int))                                               \
    X(FORM_OnChar, FPDF_BOOL, (FPDF_FORMHANDLE, FPDF_PAGE, int, int))                                                  \
    X(FPDFPageObj_CreateNewPath, FPDF_PAGEOBJECT, (float, float))                                                      \
    X(FPDFPath_MoveTo, FPDF_BOOL, (FPDF_PAGEOBJECT, float, float))                                                     \
    X(FPDFPath_LineTo, FPDF_BOOL, (FPDF_PAGEOBJECT, float, float))                                                     \
    X(FPDFPath_BezierTo, FPDF_BOOL, (FPDF_PAGEOBJECT, float, float, float, float, float, float))                       \
    X(FPDFPath_Close, FPDF_BOOL, (FPDF_PAGEOBJECT))                                                                    \
    X(FPDFPath_SetDrawMode, FPDF_BOOL, (FPDF_PAGEOBJECT, int, FPDF_BOOL))                                              \
    X(FPDFPageObj_SetStrokeColor, FPDF_BOOL,                                                                           \
      (FPDF_PAGEOBJECT, unsigned int, unsigned int, unsigned int, unsigned int))                                       \
    X(FPDFPageObj_SetStrokeWidth, FPDF_BOOL, (FPDF_PAGEOBJECT, float))

// The bound entry points, one pointer per function of the list above.
struct PdfiumApi {
// Makes one member of each list entry: X(FPDF_LoadPage, FPDF_PAGE, (FPDF_DOCUMENT, int)) becomes
// FPDF_PAGE (*FPDF_LoadPage)(FPDF_DOCUMENT, int) = nullptr. The list keeps each parameter list in
// its own parentheses so that the commas inside do not split the macro's arguments.
#define RUVO_PDFIUM_POINTER(name, result, params) result(*name) params = nullptr;
    // The members bear PDFium's own names, so a call reads as api.FPDF_LoadPage(...). A new entry
    // point needs only a line in the list, and its types must match the library's exactly, as the
    // call goes through the pointer unchecked.
    RUVO_PDFIUM_FUNCTIONS(RUVO_PDFIUM_POINTER)
#undef RUVO_PDFIUM_POINTER
};

} // namespace ruvo::pdfium
