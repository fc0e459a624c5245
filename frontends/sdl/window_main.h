// A whole run in a desktop window.
#pragma once
#include "common/options.h"

namespace vormix::frontend {

// Returns the exit status; 1 with one line on stderr when no window can be opened.
int run_window(const Options& options);

}  // namespace vormix::frontend
