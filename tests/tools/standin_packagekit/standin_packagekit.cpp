// A stand-in software store for the browser tests: starts a private bus with a stand-in
// PackageKit daemon on it, prints {"address": ...} on one line, and serves until its
// standard input closes. Whoever starts it names that address as the system bus of the
// program under test, whose LibreOffice install then reports a paced download.

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/standin_packagekit.h"

int main()
{
    using namespace std::chrono_literals;
    ruvo::testing::PrivateBus bus;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    ruvo::testing::StandInPackageKit daemon(ruvo::testing::StandInPackageKit::Answer::Install, 400ms);
    std::cout << R"({"address":")" << bus.address() << "\"}" << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
