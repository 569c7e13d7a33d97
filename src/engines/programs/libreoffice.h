#pragma once
// Finding LibreOffice's soffice and running one headless conversion with it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/csv_dialect.h"

namespace ruvo
{

class MachineShares; // runtime/machine_share.h

// The file stem of the path is "soffice" in any ASCII case (soffice, SOFFICE.BIN).
// Looks only at the text, never at the disk.
bool is_soffice_path(const std::filesystem::path& path);

// The path leads, through any links, to an existing executable regular file whose own
// name is soffice too.
bool is_runnable_soffice(const std::filesystem::path& path);

// The folder LibreOffice is installed in: the one above soffice's own "program" folder,
// else soffice's own folder.
std::filesystem::path soffice_install_folder(const std::filesystem::path& soffice);

// The places searched after the configured path, in order: /usr/bin/soffice, Debian's
// program folder, /opt/libreoffice*/program/soffice (newest version first), then each
// folder of `path_env`. `root` stands for "/" so tests can build a fake system.
std::vector<std::filesystem::path> standard_soffice_locations(const std::filesystem::path& root,
                                                              std::string_view path_env);

// The configured path when it is a runnable soffice, else the first runnable standard
// location, else nothing. Looks at the disk afresh on every call; never fails.
std::optional<std::filesystem::path> find_soffice(const std::optional<std::filesystem::path>& configured);

// The `detect_libreoffice` command: the found path as a JSON string, or null.
nlohmann::json detect_libreoffice(const std::optional<std::string>& custom);

// LibreOffice's private user profile: "{data}/ruvotools/libreoffice-profile", or
// "{work}/profile" when there is no user data folder.
std::filesystem::path libreoffice_profile_dir(const std::optional<std::filesystem::path>& local_data,
                                              const std::filesystem::path& work);

// The profile folder as the file URL of -env:UserInstallation, every byte outside
// A-Z a-z 0-9 - . _ ~ / : percent-encoded.
std::string profile_url(const std::filesystem::path& profile);

// The argument list of one conversion: the profile first, then the switches, the
// target, the output folder and the input last.
std::vector<std::string> soffice_args(const std::filesystem::path& input, const std::filesystem::path& out_dir,
                                      const std::filesystem::path& profile, std::string_view target,
                                      const std::optional<std::string>& import_filter);

// The name a document is handed to LibreOffice under: its own, which LibreOffice shows in
// what it makes (a spreadsheet's sheet name, a page header). A name near the file system's
// limit would leave no room for the longer extension of LibreOffice's output, and a name
// that is not plain text may not survive LibreOffice's own handling: such a document is
// "document" with its own extension (which LibreOffice reads its kind from).
std::filesystem::path office_input_name(const std::filesystem::path& input);

// What one LibreOffice may take, warm or run on its own: an equal share, for the warm
// office's slots, of the memory job workers share (memory_share); none when the system
// does not tell its memory.
std::optional<std::uint64_t> office_memory_limit();

// What one LibreOffice, warm or run on its own, holds of the shares of the machine the
// running jobs hold while it converts: its memory limit, so that a job that starts
// meanwhile is handed what it leaves (MachineShares::hold_memory). Nothing without
// either.
std::shared_ptr<const void> hold_office_memory(MachineShares* machine, std::optional<std::uint64_t> memory_limit);

// Runs one soffice conversion under LIBREOFFICE_LOCK and returns the file it was asked to
// make, "{work}/out/document.{format}"; the caller owns the work folder and checks that
// file. A failed run deletes the profile folder so the next run starts afresh; a stop
// kills soffice with everything it started and throws Cancelled. soffice and what it
// starts may take `memory_limit` bytes (RLIMIT_DATA); LibreOffice crashes past it as it
// may on a damaged document, and such a crash fails with
// document_damaged_or_memory_message. While soffice runs (once it has its turn, not
// while it waits), it holds `memory_limit` of the program's machine_shares()
// (hold_office_memory).
std::filesystem::path run_soffice(const std::filesystem::path& soffice, const std::filesystem::path& input,
                                  const std::filesystem::path& work, std::string_view target,
                                  const std::optional<std::string>& import_filter, std::stop_token stop,
                                  std::optional<std::uint64_t> memory_limit = office_memory_limit());
// The same, holding `memory_limit` of `machine` instead (none: of nothing).
std::filesystem::path run_soffice(const std::filesystem::path& soffice, const std::filesystem::path& input,
                                  const std::filesystem::path& work, std::string_view target,
                                  const std::optional<std::string>& import_filter, std::stop_token stop,
                                  std::optional<std::uint64_t> memory_limit, MachineShares* machine);

// The conversion run_soffice makes, by the program's warm LibreOffice when it can make
// it (see office_worker_pool.h), else by run_soffice itself, which also converts what the
// warm one refused. Same file, same errors; the caller checks the file.
std::filesystem::path convert_in_office(const std::filesystem::path& soffice, const std::filesystem::path& input,
                                        const std::filesystem::path& work, std::string_view target,
                                        const std::optional<std::string>& import_filter, std::stop_token stop);

// The --infilter value that makes LibreOffice import a CSV file in this dialect:
// its separator, the double quote around text, its character set, from line 1.
// Left to itself, LibreOffice assumes the system's character set and a comma.
std::string csv_import_filter(const CsvDialect& dialect);

// Converts the input to PDF at the destination with run_soffice, importing it with
// `import_filter` when given. The caller owns the work folder and the destination.
void libreoffice_to_pdf(const std::filesystem::path& soffice, const std::filesystem::path& input,
                        const std::filesystem::path& destination, const std::filesystem::path& work,
                        std::stop_token stop, const std::optional<std::string>& import_filter = std::nullopt);

// What a conversion fails with that needs more memory than LibreOffice may take.
inline constexpr std::string_view document_memory_message = "this document needs more memory than the app allows";
// What soffice's crash under its memory limit fails with: it cannot be told from a crash
// on a damaged document.
inline constexpr std::string_view document_damaged_or_memory_message =
    "this document is damaged or needs more memory than the app allows";

// The found soffice, or Unsupported with the text that tells how to get LibreOffice.
std::filesystem::path require_soffice(const std::optional<std::filesystem::path>& found);

} // namespace ruvo
