#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ruvo::testing
{

// A fresh folder for one test, removed afterwards.
class ScratchDir
{
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes a file (creating its folder) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& contents) const;
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> names_in(const std::filesystem::path& folder);

std::string read_file(const std::filesystem::path& path);
// The file's lines without their line ends; none when the file does not exist.
std::vector<std::string> read_text_lines(const std::filesystem::path& path);

} // namespace ruvo::testing
