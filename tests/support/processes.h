#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::testing
{

// True when no process of that id is running (gone, or a zombie waiting to be reaped).
bool process_is_gone(pid_t pid);
// Waits up to two seconds for the process to be gone.
bool process_ends_soon(pid_t pid);
// The running processes whose command line holds the text (a path, say). With a program
// name, only those running that program: a shell script's forked subshells carry the
// script's command line until they run something else.
std::vector<pid_t> processes_mentioning(const std::string& text, const std::string& program = "");
// The processes of the tree below `root`, itself first.
std::vector<pid_t> process_tree(pid_t root);
// The process id written into a file by a test script, once it is there.
std::optional<pid_t> read_pid_file(const std::filesystem::path& file);
// Writes an executable shell script.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

// Sets an environment variable for the life of the guard.
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// HOME at `home`, XDG_DATA_HOME at "{root}/data" and TMPDIR at "{root}/tmp" (made here), for
// tests of programs that keep a profile or work folders there.
std::vector<std::unique_ptr<ScopedEnv>> private_folders(const std::filesystem::path& root,
                                                        const std::filesystem::path& home);

} // namespace ruvo::testing
