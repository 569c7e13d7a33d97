#pragma once
// A home folder of the test's own, with the XDG folders inside it, for the life of the guard.

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class FakeHome
{
  public:
    FakeHome()
        : home_("HOME", dir_.path().string()), config_("XDG_CONFIG_HOME", (dir_.path() / ".config").string()),
          data_("XDG_DATA_HOME", (dir_.path() / ".local/share").string())
    {
    }
    const ScratchDir& dir() const { return dir_; }
    std::filesystem::path path() const { return dir_.path(); }
    std::filesystem::path config() const { return dir_.path() / ".config"; }

  private:
    ScratchDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
    ScopedEnv data_;
};

} // namespace ruvo::testing
