#pragma once
// Tesseract, which recognises the text of a picture and writes it as a PDF whose
// invisible text lies over the picture (and as plain text). Its language data lies in
// a "tesseract/tessdata" folder of the program folders.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// The text-recognition languages; the names are those of Tesseract's data files.
enum class OcrLanguage { Eng, Amh };

std::optional<OcrLanguage> ocr_language_from_code(std::string_view code);
// The distinct languages, always eng before amh, joined with "+": Tesseract's -l argument.
std::string ocr_languages(const std::vector<OcrLanguage>& languages);

inline constexpr std::chrono::seconds kTesseractTimeLimit{600};
// Pictures handed to Tesseract are drawn at this resolution, and it is told so.
inline constexpr int kOcrDpi = 300;

// The tessdata folder: the one holding the first "tesseract/tessdata/eng.traineddata"
// of the program folders. Fails with the engine-missing text when there is none, and
// with "OCR language data for {code} is missing. Reinstall the app." for a requested
// language whose data file is not in that folder.
std::filesystem::path find_tesseract(const std::vector<OcrLanguage>& languages);

// "--tessdata-dir" tessdata picture base "-l" languages "--dpi" "300" "pdf" [+ "txt"].
std::vector<std::string> tesseract_args(const std::filesystem::path& tessdata, const std::filesystem::path& picture,
                                        const std::filesystem::path& base, const std::vector<OcrLanguage>& languages,
                                        bool also_text);

// "--tessdata-dir" tessdata picture "stdout" "-l" languages "--dpi" "300": the text on
// standard output.
std::vector<std::string> tesseract_stdout_args(const std::filesystem::path& tessdata,
                                               const std::filesystem::path& picture,
                                               const std::vector<OcrLanguage>& languages);

// The text Tesseract writes for the picture, as it wrote it (bytes, not checked as
// UTF-8). Fails with the program runner's errors: not found, "Tesseract failed: ...",
// the time limit, or Cancelled (the program killed) on a stop request.
std::string run_tesseract_stdout(const std::filesystem::path& picture, const std::filesystem::path& tessdata,
                                 const std::vector<OcrLanguage>& languages, std::stop_token stop);

// Recognises the picture into "{base}.pdf" (and "{base}.txt" with also_text). Fails with
// "Tesseract failed: ..." when it exits otherwise than with 0 or writes no PDF, with
// "Tesseract took longer than 10 minutes and was stopped", or Cancelled (the program
// killed) on a stop request.
void run_tesseract(const std::filesystem::path& picture, const std::filesystem::path& base,
                   const std::filesystem::path& tessdata, const std::vector<OcrLanguage>& languages, bool also_text,
                   std::stop_token stop);

} // namespace ruvo
