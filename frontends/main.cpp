// vormix: the program. Until the desktop window exists every run is headless.
#include <cstdio>
#include <string>

#include "headless/headless_host.h"
#include "headless/options.h"

int main(int argc, char** argv) {
  using namespace vormix::frontend;
  Options options;
  std::string message;
  switch (parse_options(argc, argv, options, message)) {
    case ParseOutcome::done:
      std::fputs(message.c_str(), stdout);
      return 0;
    case ParseOutcome::usage_error:
      std::fprintf(stderr, "vormix: %s\n", message.c_str());
      return 2;
    case ParseOutcome::run:
      break;
  }
  return run_headless(options);
}
