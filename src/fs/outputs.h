#pragma once
// Every output is written under a hidden temporary name in its output folder and
// moved to a free final name only once it is complete; nothing ever replaces an
// existing file. Scratch files live in private work folders.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/cancel.h"

namespace ruvo
{

// Owns one temporary output file and deletes it when dropped, unless it was persisted.
class TempFile
{
  public:
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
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

// ".{stem}.{uuid}.part" in the folder: the name every writer writes under first.
std::filesystem::path temp_output_path(const std::filesystem::path& folder, std::string_view stem);
// A new TempFile guard at temp_output_path(folder, stem); nothing is created yet.
TempFile new_temp_output(const std::filesystem::path& folder, std::string_view stem);

// "{stem}.{ext}", or "{stem} ({n}).{ext}" with the smallest free n; without the dot when ext is empty.
std::filesystem::path numbered_name(const std::filesystem::path& folder, std::string_view stem, std::string_view ext,
                                    unsigned n);

// Moves the finished temporary file to the first free name and returns that name.
// On failure the temporary file is deleted and EngineError::Io is thrown.
std::filesystem::path persist_unique_name(TempFile temp, const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view ext);

// Writes one complete output held in memory to a free name in the folder.
// Throws Cancelled (leaving nothing behind) when `cancelled` answers true after the write.
std::filesystem::path write_output_unique(const std::filesystem::path& folder, std::string_view stem,
                                          std::string_view ext, std::string_view bytes, const CancelFn& cancelled);

// Copies a file a program made in a work folder over an output's temporary file.
// Throws EngineError::Io.
void copy_onto(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes every byte to the descriptor, retrying short writes; EngineError::Io on failure.
void write_all(int fd, std::string_view bytes);

// Replaces the file's contents as one step: readers see the old file or the new one, never half.
void replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Keeps trying to delete the file in the background: 20 attempts, 250 ms apart.
void retry_delete(std::filesystem::path path);

// A new, empty, private (0700) folder "ruvo-work-{uuid}" in the system temporary folder.
std::filesystem::path make_work_dir();

// Owns a work folder and removes it with its contents when dropped.
class WorkDir
{
  public:
    WorkDir() : path_(make_work_dir()) {}
    WorkDir(WorkDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    WorkDir& operator=(WorkDir&&) = delete;
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    ~WorkDir();

    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace ruvo
