// The shell's test program. With "--second-instance NAME" it only acts as a second
// launch against the instance socket NAME and exits 0 when it handed over. With
// "--program-with-job REQUEST" it is the program with that job enqueued (see
// program_process.h).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/single_instance.h"
#include "shell/program_process.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--second-instance") {
        auto instance = ruvo::SingleInstance::acquire(argv[2], R"({"args":["--ignored"],"cwd":"/"})");
        return instance.role() == ruvo::SingleInstance::Role::Forwarded ? 0 : 3;
    }
    if (argc == 3 && std::string(argv[1]) == "--program-with-job") {
        return ruvo::testing::run_program_with_job(argv[0], argv[2]);
    }
    gtk_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
