// libFuzzer target: the command line, NUL-separated words after the program's name.
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = vormix::fuzz::check_options(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "options: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
