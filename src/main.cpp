// The program's entry: the desktop shell with the embedded page, wired to the
// program's commands and managed states.

#include <memory>

#include "commands/dispatcher.h"
#include "config/embedded.h"
#include "crash/crash_files.h"
#include "platform/shell/run.h"

int main(int argc, char** argv)
{
    std::shared_ptr<ruvo::Dispatcher> dispatcher;

    ruvo::AppHooks hooks;
    hooks.install_crash_hook = [](const std::filesystem::path& folder) { ruvo::install_panic_hook(folder); };
    ruvo::use_program_commands(hooks, dispatcher);
    return ruvo::run(argc, argv, ruvo::embedded_page_assets(), ruvo::embedded_icons(), std::move(hooks));
}
