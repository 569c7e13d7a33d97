#include "crash/crash_files.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "crash/scrub.h"

namespace ruvo
{
namespace
{

// Everything the signal handler touches is fixed at install time: it may not
// allocate, lock or format with the C library.
char crash_folder[PATH_MAX];
std::size_t crash_folder_length = 0;
std::optional<std::filesystem::path> crash_folder_path;
std::once_flag install_once;
// The process writes one crash file however it dies: terminate raises SIGABRT
// afterwards, which must not leave a second one.
std::atomic<bool> crash_written{false};
std::terminate_handler previous_terminate = nullptr;

constexpr std::array<int, 7> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kMaxFrames = 64;
struct sigaction previous_actions[NSIG];
alignas(16) char alternate_stack[64 * 1024];

// A fixed-size text builder that only copies bytes.
struct Text {
    char bytes[PATH_MAX + 64];
    std::size_t length = 0;

    void add(const char* text, std::size_t count)
    {
        for (std::size_t i = 0; i < count && length + 1 < sizeof bytes; ++i)
            bytes[length++] = text[i];
        bytes[length] = '\0';
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add_number(long value, int digits)
    {
        char out[24];
        int n = 0;
        do {
            out[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while ((value > 0 || n < digits) && n < 20);
        while (n > 0)
            add(&out[--n], 1);
    }
    void add_hex(std::uintptr_t value)
    {
        char out[2 * sizeof value];
        int n = 0;
        do {
            out[n++] = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value > 0);
        add("0x");
        while (n > 0)
            add(&out[--n], 1);
    }
};

struct CivilTime {
    long year;
    int month, day, hour, minute, second, millisecond;
};

// Days since 1970-01-01 to a calendar date (proleptic Gregorian), without the
// C library, whose time functions may take locks.
CivilTime civil_time(const std::timespec& utc)
{
    const long seconds = static_cast<long>(utc.tv_sec);
    long days = seconds / 86400;
    long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long day_of_era = days - era * 146097;
    const long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long month_index = (5 * day_of_year + 2) / 153;
    const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
    const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
    const long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60),
            static_cast<int>(utc.tv_nsec / 1000000)};
}

void add_file_name(Text& text, const std::timespec& utc, int collision)
{
    const CivilTime t = civil_time(utc);
    text.add_number(t.year, 4);
    text.add_number(t.month, 2);
    text.add_number(t.day, 2);
    text.add("-");
    text.add_number(t.hour, 2);
    text.add_number(t.minute, 2);
    text.add_number(t.second, 2);
    text.add(".");
    text.add_number(t.millisecond, 3);
    // A second crash in the same millisecond gets "_1", "_2"...: it sorts after the
    // first, so the oldest still goes first.
    if (collision > 0) {
        text.add("_");
        text.add_number(collision, 1);
    }
    text.add(".txt");
}

// Creates the folder and its missing parents (private, as the files may hold
// what the program was working on).
void make_folders(const char* folder, std::size_t length)
{
    Text path;
    path.add(folder, length);
    for (std::size_t i = 1; i <= path.length; ++i) {
        if (i == path.length || path.bytes[i] == '/') {
            const char saved = path.bytes[i];
            path.bytes[i] = '\0';
            ::mkdir(path.bytes, 0700);
            path.bytes[i] = saved;
        }
    }
}

void write_all(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Creates the next free crash file for the time; -1 when none could be made.
int open_crash_file(const std::timespec& utc)
{
    if (crash_folder_length == 0) return -1;
    make_folders(crash_folder, crash_folder_length);
    for (int collision = 0; collision < 1000; ++collision) {
        Text path;
        path.add(crash_folder, crash_folder_length);
        path.add("/");
        add_file_name(path, utc, collision);
        const int fd = ::open(path.bytes, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The program's own functions, from the symbol table of its executable file, mapped
// when the hook is installed. The executable exports none of them, so dladdr names no
// frame of the program itself; the handler searches this table instead (a linear scan
// of mapped memory: no allocation, no lock).
struct OwnFunctions {
    const Elf64_Sym* symbols = nullptr;
    std::size_t count = 0;
    const char* names = nullptr;
    std::size_t names_size = 0;
    // Subtracted from an address to give a symbol's value: the load address of a
    // position-independent executable, 0 for one at a fixed address.
    std::uintptr_t bias = 0;
} own_functions;

template <typename T>
const T* within(const unsigned char* file, std::size_t size, std::uint64_t offset, std::uint64_t count)
{
    if (offset > size || count > (size - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(file + offset);
}

void map_own_functions()
{
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {
    };
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr)))
        mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return;
    const auto* file = static_cast<const unsigned char*>(mapped);
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file);
    const Elf64_Shdr* sections = nullptr;
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
        header->e_shentsize == sizeof(Elf64_Shdr))
        sections = within<Elf64_Shdr>(file, size, header->e_shoff, header->e_shnum);
    for (std::size_t i = 0; sections != nullptr && i < header->e_shnum; ++i) {
        const Elf64_Shdr& table = sections[i];
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum) continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        const auto* symbols = within<Elf64_Sym>(file, size, table.sh_offset, table.sh_size / sizeof(Elf64_Sym));
        const auto* names = within<char>(file, size, strings.sh_offset, strings.sh_size);
        if (symbols == nullptr || names == nullptr) break;
        Dl_info self{};
        if (header->e_type == ET_DYN && ::dladdr(reinterpret_cast<void*>(&map_own_functions), &self) == 0) break;
        own_functions = {symbols, table.sh_size / sizeof(Elf64_Sym), names, strings.sh_size,
                         header->e_type == ET_DYN ? reinterpret_cast<std::uintptr_t>(self.dli_fbase) : 0};
        return; // the mapping stays for the life of the process
    }
    ::munmap(mapped, size);
}

// The program's own function that holds the address, and how far into it the address
// lies; null when it is none of them.
const char* own_function(std::uintptr_t address, std::uintptr_t& offset)
{
    const std::uintptr_t value = address - own_functions.bias;
    for (std::size_t i = 0; i < own_functions.count; ++i) {
        const Elf64_Sym& symbol = own_functions.symbols[i];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_size == 0 || value < symbol.st_value ||
            value - symbol.st_value >= symbol.st_size || symbol.st_name >= own_functions.names_size)
            continue;
        offset = value - symbol.st_value;
        return own_functions.names + symbol.st_name;
    }
    return nullptr;
}

std::timespec now_utc()
{
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// One line per native frame, innermost first: "#3 0x7f12.. libfoo.so.1+0x1a2b (name+0x1f)".
// Only the file name of a module is kept, so that no folder of the user's shows; the
// offset within the module is what a symbolizer needs for the frames without a name.
// dladdr is what backtrace_symbols_fd uses as well; neither allocates.
void add_frame(Text& line, int index, void* address)
{
    line.add("#");
    line.add_number(index, 1);
    line.add(" ");
    line.add_hex(reinterpret_cast<std::uintptr_t>(address));
    Dl_info info{};
    if (::dladdr(address, &info) == 0) {
        line.add("\n");
        return;
    }
    if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
        const char* name = std::strrchr(info.dli_fname, '/');
        line.add(" ");
        line.add(name != nullptr ? name + 1 : info.dli_fname);
        line.add("+");
        line.add_hex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    }
    const char* name = info.dli_sname;
    std::uintptr_t offset = 0;
    if (name != nullptr && info.dli_saddr != nullptr) {
        offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    } else {
        name = own_function(reinterpret_cast<std::uintptr_t>(address), offset);
    }
    if (name != nullptr) {
        line.add(" (");
        line.add(name, ::strnlen(name, 200));
        line.add("+");
        line.add_hex(offset);
        line.add(")");
    }
    line.add("\n");
}

// Hands each line of the current thread's backtrace to `out`.
template <typename Out> void each_frame_line(Out&& out)
{
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        Text line;
        add_frame(line, i, frames[i]);
        out(line.bytes, line.length);
    }
}

constexpr const char kFramesHeading[] = "\n\nnative frames:\n";

const char* signal_text(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "panic at signal 11 (SIGSEGV): invalid memory access";
    case SIGBUS:
        return "panic at signal 7 (SIGBUS): bus error";
    case SIGFPE:
        return "panic at signal 8 (SIGFPE): arithmetic error";
    case SIGILL:
        return "panic at signal 4 (SIGILL): illegal instruction";
    case SIGABRT:
        return "panic at signal 6 (SIGABRT): aborted";
    case SIGTRAP:
        return "panic at signal 5 (SIGTRAP): trap";
    case SIGSYS:
        return "panic at signal 31 (SIGSYS): bad system call";
    default:
        return "panic at signal: fatal signal";
    }
}

void on_fatal_signal(int signal, siginfo_t*, void*)
{
    const int saved_errno = errno;
    if (!crash_written.exchange(true)) {
        const int fd = open_crash_file(now_utc());
        if (fd >= 0) {
            const char* text = signal_text(signal);
            write_all(fd, text, std::strlen(text));
            write_all(fd, kFramesHeading, sizeof kFramesHeading - 1);
            each_frame_line([fd](const char* bytes, std::size_t length) { write_all(fd, bytes, length); });
            ::close(fd);
        }
    }
    // The earlier handling takes over: the signal, blocked while this handler
    // runs, is delivered to it as soon as the handler returns.
    ::sigaction(signal, &previous_actions[signal], nullptr);
    ::raise(signal);
    errno = saved_errno;
}

std::string demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

// "panic at {where}: {message}" for an uncaught exception or a bare terminate call.
std::string describe_terminate()
{
    const std::exception_ptr current = std::current_exception();
    if (!current) return "panic at std::terminate: called without an exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        return "panic at uncaught exception (" + demangled(typeid(error).name()) + "): " + error.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return "panic at uncaught exception (" + (type != nullptr ? demangled(type->name()) : std::string("unknown")) +
               "): ";
    }
}

[[noreturn]] void on_terminate()
{
    if (!crash_written.exchange(true)) {
        try {
            std::string text = scrub_report(describe_terminate(), report_user_name());
            // The exception has not unwound anything yet: the frames show where it was thrown.
            text += kFramesHeading;
            each_frame_line([&text](const char* bytes, std::size_t length) { text.append(bytes, length); });
            write_crash_file(text, now_utc());
        } catch (...) {
            // Nothing may stop the default handling from running.
        }
    }
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

void install_signal_handlers()
{
    map_own_functions();
    // The first backtrace loads the unwinder library, which a signal handler must not
    // do: it is loaded now.
    void* warm_up[1];
    ::backtrace(warm_up, 1);
    stack_t current{};
    // Keep an alternate stack someone else set up; else bring one so that a stack
    // overflow can still be reported.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t ours{};
        ours.ss_sp = alternate_stack;
        ours.ss_size = sizeof alternate_stack;
        ::sigaltstack(&ours, nullptr);
    }
    for (const int signal : kFatalSignals) {
        struct sigaction action {
        };
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previous_actions[signal]);
    }
}

} // namespace

void install_panic_hook(const std::filesystem::path& folder)
{
    std::call_once(install_once, [&] {
        const std::string& text = folder.native();
        // A folder too long for the fixed buffer gets no crash files rather than wrong ones.
        if (text.empty() || text.size() >= sizeof crash_folder - 64) return;
        std::memcpy(crash_folder, text.data(), text.size());
        crash_folder[text.size()] = '\0';
        crash_folder_length = text.size();
        crash_folder_path = folder;
        previous_terminate = std::set_terminate(on_terminate);
        install_signal_handlers();
    });
}

std::optional<std::filesystem::path> crash_dir()
{
    return crash_folder_path;
}

// Async-signal-safe: only system calls on fixed buffers.
void write_crash_file(std::string_view text, const std::timespec& utc)
{
    const int fd = open_crash_file(utc);
    if (fd < 0) return;
    write_all(fd, text.data(), text.size());
    ::close(fd);
}

std::string readable_frame_names(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(" (_Z", at)) != std::string_view::npos;) {
        const std::size_t name = found + 2;
        const std::size_t end = text.find("+0x", name);
        out.append(text.substr(at, name - at));
        at = name;
        // A name runs to its offset on the same line.
        if (end == std::string_view::npos ||
            text.substr(name, end - name).find_first_of(" \n") != std::string_view::npos)
            continue;
        out += demangled(std::string(text.substr(name, end - name)).c_str());
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

std::string crash_file_name(const std::timespec& utc)
{
    Text text;
    add_file_name(text, utc, 0);
    return std::string(text.bytes, text.length);
}

} // namespace ruvo
