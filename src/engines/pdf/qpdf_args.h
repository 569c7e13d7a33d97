#pragma once
// The qpdf command lines and job files of the PDF operations that qpdf carries out.
// Paths are always handed over absolute, so no file name can be taken for an option,
// and passwords travel only inside a private job file, never on a command line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/quality_level.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{

std::vector<std::string> qpdf_merge_args(const std::vector<std::filesystem::path>& inputs,
                                         const std::filesystem::path& output);
std::vector<std::string> qpdf_split_args(const std::filesystem::path& input, std::string_view range,
                                         const std::filesystem::path& output);
// What the compress operation did to the streams before qpdf's run.
struct PreparedStreams {
    // The objects to replace first (see picture_update).
    std::optional<std::filesystem::path> update;
    // Every picture the pages show was tried as JPEG and every Flate stream deflated
    // again at level 9 where that is smaller: qpdf does neither again.
    bool pictures_and_flate_done = false;
};
std::vector<std::string> qpdf_compress_args(const std::filesystem::path& input, QualityLevel level,
                                            const std::filesystem::path& output, const PreparedStreams& prepared = {});
// qpdf's argument that replaces the objects a JSON update names.
std::string qpdf_update_arg(const std::filesystem::path& update);
std::vector<std::string> qpdf_pages_args(const std::filesystem::path& input, const std::vector<PageEdit>& edits,
                                         const std::filesystem::path& output);
std::vector<std::string> qpdf_repair_args(const std::filesystem::path& input, const std::filesystem::path& output);
// The qpdf job files (--job-json-file) of the two operations that carry a password:
// the base arguments and the password settings. Input and output stay on the
// command line, so any file name works, even one that is not valid UTF-8.
nlohmann::ordered_json qpdf_protect_job(const std::string& password);
nlohmann::ordered_json qpdf_unlock_job(const std::string& password);

} // namespace ruvo
