// vormix: the program. A window unless --headless is given.
#include <cstdio>
#include <string>
#include <vector>

#include "common/options.h"
#include "common/settings_file.h"
#include "common/os.h"
#include "headless/headless_host.h"
#ifdef VORMIX_HAVE_BOARD_CLIENT
#include "common/board_submit.h"
#endif
#ifdef VORMIX_HAVE_SDL
#include "sdl/key_bindings.h"
#include "sdl/key_names.h"
#include "sdl/pad_bindings.h"
#include "sdl/window_main.h"
#endif

namespace {

// Handles the requests that end at once, then starts a headless or window run, and returns the
// exit status. Submitting and listing keys come before the settings are loaded, so a settings file
// that is refused cannot stop them.
int run_program(int argc, char** argv) {
  using namespace vormix::frontend;
  // Before anything else: a termination request from the first moment on ends the run cleanly.
  install_stop_signals();
  const std::vector<std::string> args = os_arguments(argc, argv);
  // These pointers borrow the strings in `args`, which must stay unchanged while parse_options
  // reads them.
  std::vector<const char*> arg_pointers;
  for (const std::string& arg : args) arg_pointers.push_back(arg.c_str());
  Options options;
  std::string message;
  switch (parse_options(static_cast<int>(arg_pointers.size()), arg_pointers.data(), options, message)) {
    case ParseOutcome::done:
      std::fputs(message.c_str(), stdout);
      return 0;
    case ParseOutcome::usage_error:
      std::fprintf(stderr, "vormix: %s\n", message.c_str());
      return 2;
    case ParseOutcome::run:
      break;
  }
  if (!options.submit.empty()) {
#ifdef VORMIX_HAVE_BOARD_CLIENT
    const int status = submit_to_board(options.submit, options.board, options.name, message);
    std::fprintf(status == 0 ? stdout : stderr, "vormix: %s\n", message.c_str());
    return status;
#else
    std::fputs("vormix: --submit: this build cannot send games (it was built without cpp-httplib)\n", stderr);
    return 2;
#endif
  }
  if (options.list_keys) {
#ifdef VORMIX_HAVE_SDL
    std::fputs(key_names_text().c_str(), stdout);
    return 0;
#else
    std::fputs("vormix: this build has no window, and takes no keys from the settings file\n", stderr);
    return 1;
#endif
  }
  std::vector<std::string> problems;
  const bool settings_taken = load_settings(options, problems);
  // Problems are printed even when the settings are taken; only a false result ends the run, with
  // status 2.
  for (const std::string& p : problems) std::fprintf(stderr, "vormix: %s\n", p.c_str());
  if (!settings_taken) return 2;
  if (options.print_config) {
    std::string text = settings_text(options);
#ifdef VORMIX_HAVE_SDL
    // Emptied so that the problems printed above do not appear a second time with those of the
    // bindings. Binding problems go to standard error and leave the status at 0.
    problems.clear();
    text += "\n" + key_bindings_text(resolve_key_bindings(options, problems));
    text += "\n" + pad_bindings_text(resolve_pad_bindings(options, problems));
    for (const std::string& p : problems) std::fprintf(stderr, "vormix: %s\n", p.c_str());
#endif
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  // Tested ahead of the window branch, so --headless works in builds with and without SDL.
  if (options.headless) return run_headless(options);
#ifdef VORMIX_HAVE_SDL
  return run_window(options);
#else
  std::fputs("vormix: this build has no window; run with --headless to play without one\n", stderr);
  return 1;
#endif
}

}  // namespace

// run_program returns its status instead of exiting, so each of its outcomes passes through
// os_finish, whose result becomes the process's exit status.
int main(int argc, char** argv) {
  vormix::frontend::os_start();
  return vormix::frontend::os_finish(run_program(argc, argv));
}
