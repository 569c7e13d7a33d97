#pragma once
// "ruvo --self-check": whether an installed copy finds every program and library it
// converts with, without opening a window. Prints one line per part and answers the
// exit code: 0 when everything was found.

#include <ostream>

namespace ruvo
{

int run_self_check(std::ostream& out);

} // namespace ruvo
