// The shell's test program. With "--second-instance NAME" it only acts as a second
// launch against the instance socket NAME and exits 0 when it handed over.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/single_instance.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--second-instance") {
        auto instance = ruvo::SingleInstance::acquire(argv[2], R"({"args":["--ignored"],"cwd":"/"})");
        return instance.role() == ruvo::SingleInstance::Role::Forwarded ? 0 : 3;
    }
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
