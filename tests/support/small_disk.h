#pragma once
// A small disk file system (ext4 in an image file) mounted over a folder while it lives,
// for writes that run out of room as on a real full disk: unlike a full tmpfs, where
// every write that does not fit fails at once, a disk file system takes part of a write.
// Only where this run may make and mount one (root, loop devices, mkfs.ext4).

#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/child_process.h"

namespace ruvo::testing
{

class SmallDisk
{
  public:
    // A file system of `bytes` over `folder` (which must exist), its image in `image`.
    SmallDisk(const std::filesystem::path& folder, const std::filesystem::path& image, std::uint64_t bytes)
        : folder_(folder)
    {
        std::ofstream(image) << "";
        std::filesystem::resize_file(image, bytes);
        mounted_ = runs("/usr/sbin/mkfs.ext4", {"-q", image.string()}) &&
                   runs("/usr/bin/mount", {"-o", "loop", image.string(), folder.string()});
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Fills the file system to its last block, then frees `left` bytes again.
    void fill_leaving(std::uintmax_t left) const
    {
        const std::filesystem::path filler = folder_ / "filler";
        {
            std::ofstream file(filler, std::ios::binary);
            const std::string block(4096, 'x');
            while (file.write(block.data(), static_cast<std::streamsize>(block.size())))
                ;
        }
        const std::uintmax_t filled = std::filesystem::file_size(filler);
        std::filesystem::resize_file(filler, filled > left ? filled - left : 0);
    }

    // Remounts the file system read-only, as a disk the system turned read-only after an
    // error, or one a user remounted, while files on it are in use.
    bool make_read_only() const { return runs("/usr/bin/mount", {"-o", "remount,ro", folder_.string()}); }

  private:
    static bool runs(const std::string& program, const std::vector<std::string>& args)
    {
        std::error_code missing;
        return std::filesystem::exists(program, missing) && run_child({program, args}, {}).exit_code == 0;
    }

    std::filesystem::path folder_;
    bool mounted_ = false;
};

} // namespace ruvo::testing
