#include "sdl/window_main.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/os.h"
#include "common/run.h"
#include "common/settings_file.h"
#include "sdl/key_bindings.h"
#include "sdl/window_host.h"

#if defined(__SANITIZE_ADDRESS__)
// The session bus library keeps a buffer to the end, which the leak checker would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace vormix::frontend {
namespace {

constexpr const char* NO_WINDOW_HINT = "; run with --headless to play without a window";

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

int no_window(const std::string& why) {
  std::fprintf(stderr, "vormix: %s%s\n", why.c_str(), NO_WINDOW_HINT);
  return 1;
}

void print_stats(const WindowHost& host, const AudioOut& audio, const platform::Machine& m, double seconds) {
  const uint64_t periods = platform::machine_retraces(m);
  std::fprintf(stderr, "vormix: %llu display periods in %.3f s: %.2f a second; %llu stalls skipped; %llu pictures\n",
               static_cast<unsigned long long>(periods), seconds, seconds > 0 ? static_cast<double>(periods) / seconds : 0,
               static_cast<unsigned long long>(host.pacer.stalls), static_cast<unsigned long long>(host.screen.presents));
  if (host.ahead != nullptr)
    std::fprintf(stderr,
                 "vormix: pictures run %d display periods ahead, but for %llu pictures (an end, or input that could "
                 "end the program, due within them)\n",
                 host.ahead->periods, static_cast<unsigned long long>(host.ahead->skipped));
  if (audio.latency.count > 0) {
    const double n = static_cast<double>(audio.latency.count);
    std::fprintf(stderr,
                 "vormix: sound delay from a speaker change to its samples leaving the queue: mean %.1f to %.1f ms, "
                 "at most %.1f ms, over %llu changes; queue trimmed %llu times, refilled %llu times, ran dry in a sound %llu "
                 "times; device clock %.4f of ours\n",
                 static_cast<double>(audio.latency.total_low_ns) / n / 1e6,
                 static_cast<double>(audio.latency.total_high_ns) / n / 1e6,
                 static_cast<double>(audio.latency.max_high_ns) / 1e6, static_cast<unsigned long long>(audio.latency.count),
                 static_cast<unsigned long long>(audio.trims), static_cast<unsigned long long>(audio.refills),
                 static_cast<unsigned long long>(audio.dry_runs), audio_device_pace(audio));
  }
}

// While SDL finds a display and a sound device, the libraries under it (the X, Wayland and sound
// clients) may print their own messages: they would stand beside the one line we print, so
// standard error goes nowhere meanwhile.
struct QuietStderr {
  int saved = -1;
  QuietStderr() { saved = os_quiet_stderr(); }
  ~QuietStderr() { restore(); }
  void restore() {
    if (saved < 0) return;
    os_restore_stderr(saved);
    saved = -1;
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

extern "C" void drop_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// The settings the player changed in the window go back into the settings file; false when they
// could not be kept (a read-only file is the player's choice, and only said).
bool write_back(const Options& options, const WindowHost& host, const Screen& screen) {
  SettingChanges changes;
  const bool fullscreen = screen_fullscreen(screen);
  if (fullscreen != options.fullscreen) changes.emplace_back("fullscreen", fullscreen ? "true" : "false");
  if (host.volume != options.volume) changes.emplace_back("volume", std::to_string(host.volume));
  if (host.muted != options.mute) changes.emplace_back("mute", host.muted ? "true" : "false");
  if (host.scanlines != options.scanlines) changes.emplace_back("picture", host.scanlines ? "scanlines" : "sharp");
  if (host.speaker_sound != options.speaker_sound) changes.emplace_back("sound", host.speaker_sound ? "speaker" : "clean");
  if (host.input_display != options.input_display)
    changes.emplace_back("input_display", host.input_display ? "true" : "false");
  if (host.viewer.bar_stays != options.seek_bar_stays)
    changes.emplace_back("seek_bar", host.viewer.bar_stays ? "always" : "fade");
  if (changes.empty() || options.settings_path.empty()) return true;
  std::string message;
  switch (write_window_settings(options.settings_path, changes, message)) {
    case WriteBack::written: return true;
    case WriteBack::read_only: std::fprintf(stderr, "vormix: %s\n", message.c_str()); return true;
    case WriteBack::refused: break;
  }
  std::fprintf(stderr, "vormix: settings not kept: %s\n", message.c_str());
  return false;
}

void close_sdl() {
#if defined(__SANITIZE_ADDRESS__)
  // Unloading the X and GL libraries at the very end only makes the memory they keep look
  // leaked to the leak checker; the window is already gone, and the process ends next.
  SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER);
#else
  SDL_Quit();
#endif
}

// What the window opens for a run.
struct WindowParts {
  KeyBindings keys;
  Screen screen;
  AudioOut audio;
  Gamepad gamepad;
  RunAhead ahead;
  std::optional<WindowHost> host;
};

// The window, its sound and the game controllers, and the host over them; null with status 1
// when no window opens.
platform::Host* open_window(WindowParts& w, Run& run, int& status) {
  const Options& options = run.options;
  std::vector<std::string> problems;
  w.keys = resolve_key_bindings(options, problems);
  w.gamepad.buttons = resolve_pad_bindings(options, problems);
  for (const std::string& p : problems) std::fprintf(stderr, "vormix: %s\n", p.c_str());

  SDL_LogSetOutputFunction(drop_sdl_log, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietStderr quiet;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    quiet.restore();
    status = no_window(std::string("cannot open a window: ") + SDL_GetError());
    return nullptr;
  }
  // When no display answers, SDL falls back to drawing into memory: nobody would see that.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (!set_in_environment("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
    close_sdl();
    quiet.restore();
    status = no_window("cannot open a window: no display answers");
    return nullptr;
  }
  std::string error;
  std::string notice;
  if (!screen_open(w.screen, options, error, notice)) {
    close_sdl();
    quiet.restore();
    status = no_window("cannot open a window: " + error);
    return nullptr;
  }
  // Opened muted too: the mute key may switch the sound on.
  const bool sound = audio_open(w.audio, options.mute ? 0 : options.volume, error);
  // This thread keeps the device's queue a few milliseconds ahead of it: on a busy machine it
  // must be woken on time, or the device runs dry and clicks. Where the system does not let the
  // program raise its priority, it runs as before.
  if (sound) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  if (options.speaker_sound) w.audio.cone = speaker_cone(SYNTH_RATE);
  gamepad_open(w.gamepad);
  quiet.restore();
  if (!notice.empty()) std::fprintf(stderr, "vormix: %s\n", notice.c_str());
  if (!sound && !options.mute) std::fprintf(stderr, "vormix: no sound: %s\n", error.c_str());

  platform::Machine& m = run.session.program->machine;
  if (w.gamepad.stick_wired) {
    m.game_port.stick_x = w.gamepad.x;
    m.game_port.stick_y = w.gamepad.y;
  }
  w.host.emplace(run.session, options, w.keys, w.screen, w.audio, w.gamepad);
  w.host->run = &run;
  w.host->viewer.bar_stays = options.seek_bar_stays;
  w.ahead.periods = options.run_ahead;
  w.ahead.parking = &run.parking;
  if (options.run_ahead > 0) w.host->ahead = &w.ahead;
  return &*w.host;
}

void close_window(WindowParts& w) {
  audio_close(w.audio);
  gamepad_close(w.gamepad);
  screen_close(w.screen);
  close_sdl();
}

}  // namespace

int run_window(const Options& options) {
  std::string why;
  if (!os_may_have_display(why)) return no_window(why);
  Run r;
  r.options = options;
  // Kept so that F5 can save the game played so far, whatever the command line asked for.
  r.options.record_in_memory = true;
  WindowParts w;
  RunHooks hooks = desktop_hooks();
  hooks.open = [&w](Run& run, int& status) { return open_window(w, run, status); };
  hooks.ran = [&w](Run& run, double seconds) {
    if (run.options.stats) print_stats(*w.host, w.audio, run.session.program->machine, seconds);
    // Settings that could not be written back are an output that could not be written.
    if (!write_back(run.options, *w.host, w.screen)) run.session.output_failed = true;
  };
  hooks.close = [&w](Run&) { close_window(w); };
  // A playback parks every display period for its viewer, a practice run (a replay taken over
  // included) for its rewind key, and with run-ahead the window parks the game each time it puts
  // a picture up.
  PracticeRewind rewind;
  const bool viewer = playing(r.options);
  if (viewer || options.practice || options.run_ahead > 0)
    hooks.parked = [&w, &rewind, viewer, practice = options.practice](Run& run) {
      if (w.ahead.wanted) run_ahead(w.ahead, run);
      else if (viewer && !run.replay.taken_over) viewer_parked(*w.host, run);
      else if (practice || run.replay.taken_over) window_parked(*w.host, run, rewind);
    };
  return run(r, hooks);
}

}  // namespace vormix::frontend
