#include "engines/programs/libreoffice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/programs/libreoffice_lock.h"
#include "engines/programs/libreoffice_profile.h"
#include "engines/programs/office_worker_pool.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "platform/folders.h"
#include "platform/sandbox.h"
#include "runtime/machine_share.h"
#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

using namespace std::chrono_literals;

constexpr auto soffice_time_limit = 600s;
// Longer "extensions" are parts of a name, not a kind LibreOffice could read.
constexpr std::size_t longest_extension = 16;
// The longest name of a document LibreOffice sees as it is: its outputs, named after it with
// another extension, and its lock file beside it ("~lock." and "#") must still fit in 255 bytes.
constexpr std::size_t longest_kept_name = 200;

// The file name before its last dot; a name whose only dot leads is taken whole.
std::optional<std::string> file_stem(const fs::path& path)
{
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The numbers in a folder name such as "libreoffice24.8", for newest-first ordering.
std::vector<unsigned long> version_of(const std::string& name)
{
    std::vector<unsigned long> numbers;
    for (std::size_t i = 0; i < name.size();) {
        if (name[i] >= '0' && name[i] <= '9') {
            std::size_t end = i;
            while (end < name.size() && name[end] >= '0' && name[end] <= '9')
                ++end;
            numbers.push_back(std::strtoul(name.substr(i, std::min<std::size_t>(end - i, 9)).c_str(), nullptr, 10));
            i = end;
        } else {
            ++i;
        }
    }
    return numbers;
}

std::vector<fs::path> opt_installs(const fs::path& opt)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(opt, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (name.starts_with("libreoffice")) folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        const auto va = version_of(a.filename().native());
        const auto vb = version_of(b.filename().native());
        return va != vb ? va > vb : a > b;
    });
    return folders;
}

// The command with LibreOffice's own temporary files (lu*.tmp) sent into `temp`, a folder
// of the job's work folder, instead of the system's temporary folder. env would read a
// program path holding "=" as a setting; such a rare soffice keeps the system's folder.
ChildCommand with_temp_folder(ChildCommand command, const fs::path& temp)
{
    if (command.program.native().find('=') != std::string::npos) return command;
    std::vector<std::string> args = {"TMPDIR=" + temp.native(), command.program.native()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    return ChildCommand{"/usr/bin/env", std::move(args)};
}

// The file LibreOffice makes in the work folder for the target ("pdf", "docx:MS Word 2007 XML").
fs::path office_output(const fs::path& work, const fs::path& input, std::string_view target)
{
    const std::string format(target.substr(0, target.find(':')));
    return work / "out" / (office_input_name(input).stem().native() + "." + format);
}

bool is_nonempty_file(const fs::path& path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

} // namespace

fs::path soffice_install_folder(const fs::path& soffice)
{
    std::error_code error;
    const fs::path real = fs::canonical(soffice, error);
    const fs::path folder = (error ? soffice : real).parent_path();
    return folder.filename() == "program" ? folder.parent_path() : folder;
}

bool is_soffice_path(const fs::path& path)
{
    const auto stem = file_stem(path);
    return stem && ascii_iequals(*stem, "soffice");
}

bool is_runnable_soffice(const fs::path& path)
{
    if (!is_soffice_path(path)) return false;
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error || !is_soffice_path(target)) return false;
    struct stat info {
    };
    return ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(target.c_str(), X_OK) == 0;
}

std::vector<fs::path> standard_soffice_locations(const fs::path& root, std::string_view path_env)
{
    std::vector<fs::path> places = {root / "usr/bin/soffice", root / "usr/lib/libreoffice/program/soffice"};
    for (const fs::path& folder : opt_installs(root / "opt"))
        places.push_back(folder / "program" / "soffice");
    for (const fs::path& folder : path_folders(path_env))
        places.push_back(folder / "soffice");
    return places;
}

std::optional<fs::path> find_soffice(const std::optional<fs::path>& configured)
{
    if (configured && configured->is_absolute() && is_runnable_soffice(*configured)) return *configured;
    const char* path_env = std::getenv("PATH");
    for (const fs::path& place : standard_soffice_locations("/", path_env != nullptr ? path_env : "")) {
        if (is_runnable_soffice(place)) return place;
    }
    return std::nullopt;
}

nlohmann::json detect_libreoffice(const std::optional<std::string>& custom)
{
    const auto found = find_soffice(custom ? std::optional<fs::path>(*custom) : std::nullopt);
    if (!found) return nullptr;
    if (valid_utf8(found->native()) != found->native()) {
        throw EngineError::message("path contains invalid UTF-8 characters");
    }
    return found->native();
}

fs::path libreoffice_profile_dir(const std::optional<fs::path>& local_data, const fs::path& work)
{
    if (local_data) return *local_data / "ruvotools" / "libreoffice-profile";
    return work / "profile";
}

std::string profile_url(const fs::path& profile)
{
    std::string text = profile.native();
    std::replace(text.begin(), text.end(), '\\', '/');
    return (text.starts_with('/') ? "file://" : "file:///") + percent_encode(text, "/:");
}

std::vector<std::string> soffice_args(const fs::path& input, const fs::path& out_dir, const fs::path& profile,
                                      std::string_view target, const std::optional<std::string>& import_filter)
{
    std::vector<std::string> args = {"-env:UserInstallation=" + profile_url(profile), "--headless", "--norestore",
                                     "--nolockcheck", "--nodefault"};
    if (import_filter) args.push_back("--infilter=" + *import_filter);
    args.insert(args.end(), {"--convert-to", std::string(target), "--outdir", path_arg(out_dir), path_arg(input)});
    return args;
}

fs::path office_input_name(const fs::path& input)
{
    const std::string name = input.filename().native();
    const std::string extension = input.extension().native();
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < 0x20; });
    if (name.size() <= longest_kept_name && extension.size() <= longest_extension && plain && is_valid_utf8(name) &&
        !name.starts_with('.'))
        return name;
    return "document" + (extension.size() <= longest_extension ? extension : std::string());
}

fs::path run_soffice(const fs::path& soffice, const fs::path& input, const fs::path& work, std::string_view target,
                     const std::optional<std::string>& import_filter, std::stop_token stop,
                     std::optional<std::uint64_t> memory_limit, MachineShares* machine)
{
    const fs::path out_dir = work / "out";
    const fs::path name = office_input_name(input);
    const fs::path profile = libreoffice_profile_dir(data_home(), work);
    const FifoMutex::Guard turn = LIBREOFFICE_LOCK.lock(stop);
    // Held once it has its turn: a conversion waiting for it holds nothing.
    const std::shared_ptr<const void> held = hold_office_memory(machine, memory_limit);

    // soffice sees the input alone (under a short name), the work folder and its profile;
    // its own temporary files go into the work folder too. Without a sandbox it converts
    // a copy under the short name.
    const fs::path temp = work / "tmp";
    fs::create_directories(temp);
    prepare_libreoffice_profile(profile, soffice_install_folder(soffice));
    SandboxView view;
    view.writable(work).writable(profile).read_only(soffice_install_folder(soffice));
    fs::path seen_input = view.input_document(input, name);
    if (!sandbox_available()) {
        stage_document(input, work / "in", name);
        seen_input = work / "in" / name;
    }
    const ChildCommand command = sandboxed(
        with_temp_folder({soffice, soffice_args(seen_input, out_dir, profile, target, import_filter)}, temp), view);
    try {
        std::optional<ProgramMemoryLimit> memory;
        if (memory_limit) memory = ProgramMemoryLimit{*memory_limit, document_damaged_or_memory_message};
        run_with_limit(command, "LibreOffice", soffice_time_limit, stop, {0}, memory);
    } catch (const EngineError& error) {
        // A profile left by a failed run can make every later run fail the same way.
        if (error.kind() != EngineError::Kind::Cancelled) {
            std::error_code ignored;
            fs::remove_all(profile, ignored);
        }
        throw;
    }
    return office_output(work, input, target);
}

fs::path run_soffice(const fs::path& soffice, const fs::path& input, const fs::path& work, std::string_view target,
                     const std::optional<std::string>& import_filter, std::stop_token stop,
                     std::optional<std::uint64_t> memory_limit)
{
    return run_soffice(soffice, input, work, target, import_filter, std::move(stop), memory_limit, &machine_shares());
}

fs::path convert_in_office(const fs::path& soffice, const fs::path& input, const fs::path& work,
                           std::string_view target, const std::optional<std::string>& import_filter,
                           std::stop_token stop)
{
    const fs::path output = office_output(work, input, target);
    const auto warm = warm_office_for(soffice);
    const auto conversion = warm ? office_conversion(input, output, target, import_filter) : std::nullopt;
    if (!conversion) return run_soffice(soffice, input, work, target, import_filter, std::move(stop));
    fs::create_directories(output.parent_path());
    // LibreOfficeKit shows what it loads in a view, which the office without its interface
    // (Debian's -nogui packages) cannot make for a document with comments: the kit refuses
    // documents soffice converts. A refused document gets soffice's own answer.
    if (warm->convert(*conversion, stop)) return output;
    return run_soffice(soffice, input, work, target, import_filter, std::move(stop));
}

std::string csv_import_filter(const CsvDialect& dialect)
{
    // LibreOffice's own numbers for the character sets (rtl_TextEncoding).
    constexpr int kLatin1 = 12, kUtf8 = 76;
    const int charset = dialect.encoding == CsvEncoding::Utf8 ? kUtf8 : kLatin1;
    const int separator = static_cast<unsigned char>(dialect.delimiter);
    return "Text - txt - csv (StarCalc):" + std::to_string(separator) + ",34," + std::to_string(charset) + ",1";
}

void libreoffice_to_pdf(const fs::path& soffice, const fs::path& input, const fs::path& destination,
                        const fs::path& work, std::stop_token stop, const std::optional<std::string>& import_filter)
{
    const fs::path produced = convert_in_office(soffice, input, work, "pdf", import_filter, std::move(stop));
    // LibreOffice may report success having converted nothing: only the file itself tells.
    if (!is_nonempty_file(produced)) {
        throw EngineError::message("LibreOffice did not produce a PDF. The file may be damaged or password-protected.");
    }
    copy_onto(produced, destination);
}

std::filesystem::path require_soffice(const std::optional<std::filesystem::path>& found)
{
    if (found) return *found;
    throw EngineError::unsupported("PDF to Word needs LibreOffice (free). Install it with one click on the Document "
                                   "Converter page, or set its location in Settings.");
}

} // namespace ruvo
