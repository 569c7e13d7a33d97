#pragma once
// Every output is written under a hidden temporary name in its output folder and
// moved to a free final name only once it is complete; nothing ever replaces an
// existing file. Scratch files live in private work folders.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.h"
#include "fs/file_handle.h"

namespace ruvo
{

// Owns one temporary output file and deletes it when dropped, unless it was persisted.
// While it lives, the path is in this run's in-flight record (fs/in_flight.h).
class TempFile
{
  public:
    explicit TempFile(std::filesystem::path path);
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const noexcept { return path_; }
    // The file has been moved to its final name: dropping the guard leaves it alone.
    void keep() noexcept { keep_ = true; }

  private:
    std::filesystem::path path_;
    bool keep_ = false;
};

// ".ruvo-{uuid}.part" in the folder: the name every writer writes under first. It does
// not grow with the output's name, so any final name the folder takes can be written.
std::filesystem::path temp_output_path(const std::filesystem::path& folder);
// A new TempFile guard at temp_output_path(folder); nothing is created yet.
TempFile new_temp_output(const std::filesystem::path& folder);
// True for a file name temp_output_path can make.
bool is_temp_output_name(std::string_view name);

// "{stem}.{ext}", or "{stem} ({n}).{ext}" with the smallest free n; without the dot when ext is empty.
std::filesystem::path numbered_name(const std::filesystem::path& folder, std::string_view stem, std::string_view ext,
                                    unsigned n);

// Moves the finished temporary file to the first free name and returns that name.
// On failure the temporary file is deleted and EngineError::Io is thrown; a name the
// file system refuses as too long gets a message of its own.
std::filesystem::path persist_unique_name(TempFile temp, const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view ext);

// One finished output waiting for its name.
struct PendingOutput {
    TempFile temp;
    std::string stem;
    std::string ext;
};

// persist_unique_name for the many outputs of one operation in one folder, flushed
// together (fs/file_flush.h): their contents reach the disk before any gets its name, and
// the folder's new names are flushed once at the end. Names are given in order; on a
// failure the outputs not yet named are deleted and the error is thrown.
std::vector<std::filesystem::path> persist_unique_names(std::vector<PendingOutput> outputs,
                                                        const std::filesystem::path& folder);

// A complete file in a work folder, waiting for its name in an output folder.
struct WorkOutput {
    std::string file; // its name in the work folder
    std::string stem;
    std::string ext;
};

// Called on each finished file before any is named; throws to name none.
using WorkOutputCheck = std::function<void(const WorkOutput&)>;

// persist_unique_names for the files a program finished in a work folder, each first
// passed to `check` (when given), in order. Where the work folder is on the output
// folder's mount, the files are flushed together where they are (while they are
// checked) and each is moved straight from the work folder to its name; elsewhere
// each is first copied under a temporary output in the folder. On a failure the files
// not yet named stay in the work folder and the error is thrown.
std::vector<std::filesystem::path> persist_work_outputs(const std::filesystem::path& work_folder,
                                                        std::vector<WorkOutput> outputs,
                                                        const std::filesystem::path& folder,
                                                        const WorkOutputCheck& check = {});

// Writes one complete output held in memory to a free name in the folder.
// Throws Cancelled (leaving nothing behind) when `cancelled` answers true after the write.
std::filesystem::path write_output_unique(const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view ext, std::string_view bytes, const CancelFn& cancelled);

// Copies a file a program made in a work folder over an output's temporary file.
// Throws EngineError::Io.
void copy_onto(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes every byte to the descriptor, retrying short writes; EngineError::Io on failure.
void write_all(int fd, std::string_view bytes);
// The same, but false with errno set when the bytes could not all be written.
bool write_fully(int fd, std::string_view bytes);

// Replaces the file's contents as one step: readers see the old file or the new one, never half.
void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Keeps trying to delete the file in the background: 20 attempts, 250 ms apart.
void retry_delete(std::filesystem::path path);

// What a work folder serves, which its name tells: a job's work ("ruvo-work-"), or a
// warm office's own temporary files, which live as long as that office and no job
// ("ruvo-office-").
enum class WorkDirKind { Job, Office };

// Owns a new, empty, private (0700) folder "ruvo-work-{uuid}" (or "ruvo-office-{uuid}")
// in the system temporary folder and removes it with its contents when dropped. The
// folder is kept locked while it is owned, so that sweep_abandoned_work_dirs can tell
// the folders of a killed run.
class WorkDir
{
  public:
    explicit WorkDir(WorkDirKind kind = WorkDirKind::Job);
    WorkDir(WorkDir&& other) noexcept : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
    WorkDir& operator=(WorkDir&&) = delete;
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    ~WorkDir();

    const std::filesystem::path& path() const noexcept { return path_; }

    // Renames the folder to the first free name "{name}", "{name} ({n})" beside it and
    // lets it go: neither this guard nor sweep_abandoned_work_dirs removes it any more.
    // Returns its new path; where it cannot be renamed, its path as it is, let go all the
    // same (only a later start's sweep may then remove it).
    std::filesystem::path keep_as(std::string_view name);

  private:
    std::filesystem::path path_;
    FileHandle lock_;
};

// Removes the work folders in the system temporary folder that belong to this user and
// that no running copy holds. Returns how many were removed.
std::size_t sweep_abandoned_work_dirs();

} // namespace ruvo
