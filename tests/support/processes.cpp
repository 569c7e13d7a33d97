/*
 * Looks at processes through signal 0 and /proc, and prepares the scripts and environment
 * variables that tests run programs with. The waiting functions poll until a shared time limit,
 * since the processes watched need not be children of the test. Listings of /proc are snapshots: a
 * process may vanish between two reads, so unreadable entries are treated as gone or skipped.
 */
#include "support/processes.h"
#include "support/waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace ruvo::testing
{

bool process_is_gone(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the id. Failure with another error, such as EPERM,
    // means that the process exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // last ')' is the one that ends it. In "7 (a) b) Z 1" the state is the Z two places after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool process_ends_soon(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (!process_is_gone(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<pid_t> processes_mentioning(const std::string& text, const std::string& program)
{
    std::vector<pid_t> found;
    std::error_code ignored; // processes come and go while the folder is read
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit folders of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while its command line is read fails the read: it is gone.
        std::string args;
        if (const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            char buffer[4096];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                args.append(buffer, static_cast<std::size_t>(got));
            ::close(fd);
        }
        const pid_t pid = std::stoi(name);
        // Arguments in cmdline are separated by zero bytes, so the first one ends at the first
        // zero. For the same reason a text with a space matches inside one argument, not across
        // two.
        const std::string first = args.substr(0, args.find('\0'));
        // The slash keeps the match to a whole file name: "sh" accepts "/bin/sh" but not
        // "/bin/bash".
        if (!program.empty() && first != program && !first.ends_with("/" + program)) continue;
        if (args.find(text) != std::string::npos && !process_is_gone(pid)) found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> process_tree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents; // (process, its parent)
    std::error_code ignored;                      // processes come and go while the folder is read
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        const std::size_t after_name = stat.rfind(')');
        if (after_name == std::string::npos || after_name + 2 > stat.size()) continue;
        // What follows the name starts with the state and then the parent id, so "S 12 ..." gives
        // parent 12.
        std::istringstream fields(stat.substr(after_name + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> tree = {root};
    // The list grows while it is walked, which is why it is indexed: push_back may move the
    // elements. With pairs (20, 10) and (30, 20) and root 10, it becomes 10, 20, 30. The root is
    // listed even if no such process was found.
    for (std::size_t at = 0; at < tree.size(); ++at) {
        for (const auto& [process, parent] : parents) {
            if (parent == tree[at]) tree.push_back(process);
        }
    }
    return tree;
}

std::optional<pid_t> read_pid_file(const std::filesystem::path& file)
{
    // The script may run only after a worker has started and drawn pages: on a busy
    // machine that takes seconds.
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (true) {
        // The file is opened anew each round, since it may not exist yet or still be empty.
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        // The limit is checked after the read, so the file is tried at least once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the script is written out and
    // no longer open for writing before anybody runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    // The old value is copied before setenv, which may invalidate the pointer from getenv. No
    // value stays distinct from an empty one, so the destructor knows whether to set or unset.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::vector<std::unique_ptr<ScopedEnv>> private_folders(const std::filesystem::path& root,
                                                        const std::filesystem::path& home)
{
    std::filesystem::create_directories(root / "tmp");
    // The settings last only as long as the caller keeps this vector. The names differ, so the
    // order in which the guards are dropped does not matter.
    std::vector<std::unique_ptr<ScopedEnv>> env;
    env.push_back(std::make_unique<ScopedEnv>("HOME", home.native()));
    env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (root / "data").native()));
    env.push_back(std::make_unique<ScopedEnv>("TMPDIR", (root / "tmp").native()));
    return env;
}

} // namespace ruvo::testing
