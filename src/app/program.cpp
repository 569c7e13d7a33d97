#include "app/program.h"

#include <memory>

#include "app/run.h"
#include "commands/dispatcher.h"
#include "config/embedded.h"

namespace ruvo
{

int run_program(int argc, char** argv)
{
    // Outlives the shell, which run() tears down before it returns.
    std::shared_ptr<Dispatcher> dispatcher;
    return run(argc, argv, embedded_page_assets(), embedded_icons(), program_hooks(dispatcher));
}

} // namespace ruvo
