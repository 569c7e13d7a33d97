#pragma once
// A private D-Bus bus, named as the system bus by whoever uses it, and a stand-in for
// the PackageKit daemon on it, as far as an install uses the daemon.

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace ruvo::testing
{

// A message bus of its own, ended with the object.
class PrivateBus
{
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }

  private:
    ScratchDir dir_;
    std::string address_;
    pid_t pid_ = 0;
};

// Resolve answers every package asked for as available; InstallPackages downloads 3000
// bytes in three steps (with `step_pause` after each), installs, and finishes, or
// refuses the consent, or waits until it is let go. The daemon serves the bus named by
// DBUS_SYSTEM_BUS_ADDRESS.
class StandInPackageKit
{
  public:
    enum class Answer { Install, RefuseConsent, HoldUntilReleased };

    explicit StandInPackageKit(Answer answer, std::chrono::milliseconds step_pause = {});
    ~StandInPackageKit();
    StandInPackageKit(const StandInPackageKit&) = delete;
    StandInPackageKit& operator=(const StandInPackageKit&) = delete;

    std::vector<std::string> installed();
    void wait_for_install_request();
    void release();

  private:
    void serve();
    static void on_call(GDBusConnection* bus, const gchar*, const gchar* path, const gchar*, const gchar* method,
                        GVariant* args, GDBusMethodInvocation* invocation, gpointer self_pointer);

    Answer answer_;
    std::chrono::milliseconds step_pause_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusInterfaceInfo* interface_ = nullptr;
    int transactions_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool install_requested_ = false;
    bool released_ = false;
    std::vector<std::string> installed_;
};

} // namespace ruvo::testing
