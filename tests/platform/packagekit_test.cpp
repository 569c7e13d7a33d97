// Installing LibreOffice through a stand-in PackageKit daemon on a private D-Bus bus
// that the test starts and names as the system bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engines/programs/libreoffice_install.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/standin_packagekit.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::PrivateBus;
using testing::ScopedEnv;
using testing::StandInPackageKit;

class PackageKit : public ::testing::Test
{
  protected:
    PrivateBus bus_;
    ScopedEnv system_bus_{"DBUS_SYSTEM_BUS_ADDRESS", bus_.address()};
};

TEST_F(PackageKit, InstallsLibreOfficeWithItsProgress)
{
    StandInPackageKit daemon(StandInPackageKit::Answer::Install);
    EXPECT_TRUE(libreoffice_installable());
    std::vector<nlohmann::ordered_json> events;
    const auto found = install_libreoffice([&](const nlohmann::ordered_json& event) { events.push_back(event); });
    EXPECT_TRUE(found);
    EXPECT_EQ(daemon.installed(), (std::vector<std::string>{"libreoffice-writer-nogui;1.0;amd64;debian",
                                                            "libreoffice-calc-nogui;1.0;amd64;debian",
                                                            "libreoffice-impress-nogui;1.0;amd64;debian",
                                                            "libreoffice-draw-nogui;1.0;amd64;debian"}));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front()["phase"], "download");
    EXPECT_EQ(events.front()["total"], 3000);
    // The download's last step is always sent, then the install.
    const auto complete = std::find_if(events.begin(), events.end(), [](const auto& event) {
        return event["phase"] == "download" && event["done"] == 3000;
    });
    EXPECT_NE(complete, events.end());
    EXPECT_EQ(events.back(), (nlohmann::ordered_json{{"phase", "install"}, {"done", 0}, {"total", 0}}));
}

TEST_F(PackageKit, ARefusedConsentReadsAsCancelledAndASecondInstallWaitsItsTurn)
{
    {
        StandInPackageKit daemon(StandInPackageKit::Answer::RefuseConsent);
        EXPECT_EQ(error_text([] { install_libreoffice({}); }), "Cancelled");
    }
    StandInPackageKit daemon(StandInPackageKit::Answer::HoldUntilReleased);
    std::thread first([] { install_libreoffice({}); });
    daemon.wait_for_install_request();
    EXPECT_EQ(error_text([] { install_libreoffice({}); }), "LibreOffice is already being installed");
    daemon.release();
    first.join();
}

TEST_F(PackageKit, WithoutTheDaemonTheInstallSaysSo)
{
    EXPECT_FALSE(libreoffice_installable());
    EXPECT_EQ(error_text([] { install_libreoffice({}); }), "the system's software store (PackageKit) is not available");
}

} // namespace
} // namespace ruvo
