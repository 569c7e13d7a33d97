// The program's entry: the desktop shell with the embedded page, wired to the
// program's commands and managed states.

#include <memory>

#include "commands/dispatcher.h"
#include "config/embedded.h"
#include "platform/shell/run.h"

int main(int argc, char** argv)
{
    // Outlives the shell, which run() tears down before it returns.
    std::shared_ptr<ruvo::Dispatcher> dispatcher;
    return ruvo::run(argc, argv, ruvo::embedded_page_assets(), ruvo::embedded_icons(), ruvo::program_hooks(dispatcher));
}
