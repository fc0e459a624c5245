// The desktop program's own hooks of a run (the page has its own).
#include <cstdio>

#include "common/os.h"
#include "common/run.h"

namespace vormix::frontend {

RunHooks desktop_hooks() {
  RunHooks hooks;
  hooks.final_text = [](const Session& s) {
    const std::string text = final_text(s, os_stdout_is_terminal());
    std::fwrite(text.data(), 1, text.size(), stdout);
  };
  hooks.tell = [](const std::string& line) { std::fprintf(stderr, "vormix: %s\n", line.c_str()); };
  hooks.write_outputs = write_end_outputs;
  hooks.signals_stop = true;
  return hooks;
}

}  // namespace vormix::frontend
