#pragma once
// The screen capture's windows and clipboard on the program's window shell.

#include <memory>

#include "engines/capture/capture_desktop.h"
#include "shell/shell.h"
#include "state/intent.h"

namespace ruvo
{

// Every call is handed to the main thread and waited for. The shell and the pending
// intent must outlive what uses it.
std::shared_ptr<CaptureDesktop> shell_capture_desktop(Shell& shell, std::shared_ptr<PendingIntent> pending);

} // namespace ruvo
