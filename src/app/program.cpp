#include "app/program.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/run.h"
#include "app/self_check.h"
#include "commands/dispatcher.h"
#include "config/embedded.h"
#include "platform/update_install.h"

namespace ruvo
{

int run_program(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--self-check") return run_self_check(std::cout);
    // Outlives the shell, which run() tears down before it returns.
    std::shared_ptr<Dispatcher> dispatcher;
    const int code = run(argc, argv, embedded_page_assets(), embedded_icons(), program_hooks(dispatcher));
    // After an update was installed the page asks for the new version to start, once
    // this one has ended as it does when the user quits.
    if (restart_requested()) {
        dispatcher.reset();
        try {
            restart_program();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "ruvo: could not start again: %s\n", error.what());
        }
    }
    return code;
}

} // namespace ruvo
