// Measures how long the desktop program takes to answer a key: under an X server of its own, a
// key press sent through the XTest extension, then the window's pixels read back through shared
// memory as fast as the server gives them, until a pixel shows what the run without that key
// would never show there. The hero runs along a straight corridor and each press reverses it;
// presses come at random phases of the display period. The run's own recording then says at
// which display period each key landed, and the same run played headless says what the game
// itself takes from there to the flip that shows the turn.
//   window_latency --program PATH [--presses 50] [--per-run 10] [--scale 3] [--each] [-- OPTIONS...]
// Options after "--" go to the program (such as --run-ahead 1).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/key_script.h"
#include "common/replay.h"
#include "latency/game_pictures.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "sdl/picture_layout.h"

// Last: the X headers define macros (None, Status, True ...) that other headers do not expect.
#include "x_display.h"

#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

extern char** environ;

namespace vormix::latency {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

constexpr double PERIOD_MS = 1000.0 / 60;
constexpr uint16_t SEED = 7;
// The script: a one-player game at once, the hero sent left at period 170 along the corridor
// below the monsters' pen, 104 pixels long; from period 222 on the presses turn it right and
// left again every PRESS_GAP periods, which keeps it between x 140 and 165.
constexpr uint64_t SCRIPT_LEFT = 170;
constexpr uint64_t FIRST_PRESS = 222;
constexpr uint64_t PRESS_GAP = 20;
constexpr int LOOK_AHEAD = 40;  // display periods searched for the answer to a press

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes, const fs::path& out) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool changed = false;
    for (const std::string& c : env_changes) changed |= entry.substr(0, entry.find('=')) == c.substr(0, c.find('='));
    if (!changed) env.push_back(entry);
  }
  env.insert(env.end(), env_changes.begin(), env_changes.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The window's pixels through shared memory, and the 320 x 200 picture they show.
struct Grabber {
  Display* d = nullptr;
  Window w = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  frontend::Rect place;
  std::vector<int> xs, ys;  // the window column and row that show each picture column and row
};

bool open_grabber(Grabber& g, Display* d, Window w, bool square_pixels) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  g.d = d;
  g.w = w;
  g.image = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &g.shm,
                            static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
  if (g.image == nullptr || g.image->bits_per_pixel != 32) return false;
  g.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(g.image->bytes_per_line * g.image->height), IPC_CREAT | 0600);
  if (g.shm.shmid < 0) return false;
  g.shm.shmaddr = g.image->data = static_cast<char*>(shmat(g.shm.shmid, nullptr, 0));
  g.shm.readOnly = False;
  if (XShmAttach(d, &g.shm) == 0) return false;
  XSync(d, False);
  shmctl(g.shm.shmid, IPC_RMID, nullptr);
  g.place = frontend::picture_rect(a.width, a.height, square_pixels, false);
  for (int x = 0; x < SCREEN_WIDTH; ++x) g.xs.push_back(g.place.x + (x * g.place.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) g.ys.push_back(g.place.y + (y * g.place.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT);
  return true;
}

void close_grabber(Grabber& g) {
  if (g.image == nullptr) return;
  XShmDetach(g.d, &g.shm);
  XDestroyImage(g.image);
  shmdt(g.shm.shmaddr);
  g.image = nullptr;
}

// The window goes when the program ends: the next look at it fails, which ends the run's polling.
bool x_failed = false;
int note_x_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

bool grab(Grabber& g, Picture& p) {
  if (XShmGetImage(g.d, g.w, g.image, 0, 0, AllPlanes) == 0 || x_failed) return false;
  p.resize(SCREEN_WIDTH * SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(g.image->data + static_cast<ptrdiff_t>(g.ys[y]) * g.image->bytes_per_line);
    for (int x = 0; x < SCREEN_WIDTH; ++x) p[static_cast<size_t>(y * SCREEN_WIDTH + x)] = row[g.xs[x]] & 0xFFFFFF;
  }
  return true;
}

uint64_t picture_hash(const Picture& p) {
  uint64_t h = 14695981039346656037ULL;
  for (uint32_t v : p) h = (h ^ v) * 1099511628211ULL;
  return h;
}

struct Seen {
  Clock::time_point at;  // when the poll that first returned it ended
  Picture picture;
};

struct Press {
  Clock::time_point at;  // just before the event went to the server
  KeySym key = 0;
};

// Whether every pixel of `p` is that of `a` or of `b`: a picture the window may show between two
// pictures of a run, its rectangles sent one by one.
bool between(const Picture& p, const Picture& a, const Picture& b) {
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] != a[i] && p[i] != b[i]) return false;
  return true;
}

struct Result {
  double latency_ms = 0;
  int game_periods = 0;  // the game's own delay, from the key's stamp to the flip that shows it
};

struct Figures {
  std::vector<Result> results;
  std::vector<double> poll_ms;  // the time from one poll's end to the next's
  int lost = 0;  // presses no answer was found for
  bool each = false;  // print every press
};

// One run of the program: its presses, the window's pictures as they changed, its recording.
bool measure_run(const std::string& program, const std::vector<std::string>& extra, int scale, int presses,
                 const fs::path& work, testing::XServer& x, std::mt19937& random, const frontend::Options& base, Figures& f) {
  const fs::path data = work / "data";
  fs::remove_all(data);
  fs::create_directories(data / "vormix-man");
  fs::copy_file(work / "VORMIX.EXE", data / "vormix-man" / "VORMIX.EXE");
  const fs::path record = work / "run.vrp";
  const uint64_t end = FIRST_PRESS + PRESS_GAP * static_cast<uint64_t>(presses) + 60;
  std::vector<std::string> argv = {program,        "--seed",  std::to_string(SEED), "--start", "1", "--keys",
                                   std::to_string(SCRIPT_LEFT) + ":left", "--scale", std::to_string(scale),
                                   "--no-pause-on-focus-loss", "--record", record.string(), "--frames",
                                   std::to_string(end)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const pid_t pid = spawn(argv,
                          {"DISPLAY=" + x.display_name, "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + data.string(),
                           "XDG_CONFIG_HOME=" + (work / "config").string()},
                          work / "program.log");
  if (pid < 0) return false;
  const std::optional<Window> w = testing::find_window(x.display, "VORMIX MAN", 10000);
  Grabber g;
  if (!w || !open_grabber(g, x.display, *w, false)) {
    std::fprintf(stderr, "window_latency: no window (see %s)\n", (work / "program.log").c_str());
    ::kill(pid, SIGTERM);
    wait_exit(pid);
    return false;
  }
  x_failed = false;
  XSetErrorHandler(note_x_error);
  XSetInputFocus(x.display, *w, RevertToPointerRoot, CurrentTime);
  XSync(x.display, False);

  // The run as scripted, to know from the window's pictures when the presses may begin.
  std::unordered_map<uint64_t, uint64_t> period_of;
  const std::vector<Picture> scripted =
      run_pictures(base, {{SCRIPT_LEFT, *frontend::key_by_name("left")}}, FIRST_PRESS - 20, FIRST_PRESS + 5);
  for (size_t i = 0; i < scripted.size(); ++i) period_of.emplace(picture_hash(scripted[i]), FIRST_PRESS - 20 + i);

  std::vector<Seen> seen;
  std::vector<Press> sent;
  std::uniform_real_distribution<double> phase(0, PERIOD_MS);
  std::optional<Clock::time_point> next;
  Picture now_picture, last_picture;
  Clock::time_point last_poll = Clock::now();
  bool keep = false;
  int status = -1;
  for (;;) {
    if (!grab(g, now_picture)) break;
    const Clock::time_point polled = Clock::now();
    if (keep) f.poll_ms.push_back(ms_between(last_poll, polled));
    last_poll = polled;
    if (now_picture != last_picture) {
      last_picture = now_picture;
      if (!next) {
        const auto it = period_of.find(picture_hash(now_picture));
        if (it != period_of.end() && it->second >= FIRST_PRESS)
          next = polled + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(phase(random)));
      }
      if (keep) seen.push_back({polled, now_picture});
    }
    if (next && polled >= *next && static_cast<int>(sent.size()) < presses) {
      const KeySym key = sent.size() % 2 == 0 ? XK_Right : XK_Left;
      const KeyCode code = XKeysymToKeycode(x.display, key);
      keep = true;
      sent.push_back({Clock::now(), key});
      XTestFakeKeyEvent(x.display, code, True, 0);
      XTestFakeKeyEvent(x.display, code, False, 0);
      XFlush(x.display);
      seen.push_back({polled, now_picture});
      const double gap = PRESS_GAP * PERIOD_MS + phase(random);
      next = *next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(gap));
    }
    if (int s = 0; ::waitpid(pid, &s, WNOHANG) == pid) {
      status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      break;
    }
  }
  close_grabber(g);
  if (status < 0) status = wait_exit(pid);
  if (status != 0) {
    std::fprintf(stderr, "window_latency: the program ended with status %d (see %s)\n", status,
                 (work / "program.log").c_str());
    return false;
  }

  frontend::Replay replay;
  std::string error;
  if (!frontend::read_replay_file(record.string(), replay, error)) {
    std::fprintf(stderr, "window_latency: %s\n", error.c_str());
    return false;
  }
  std::vector<frontend::ScriptedKey> keys;
  for (const frontend::ReplayEvent& e : replay.events)
    if (e.kind == platform::InputEvent::Kind::key) keys.push_back({platform::retraces_at(e.stamp), e.key});
  if (keys.size() != sent.size() + 1) {
    std::fprintf(stderr, "window_latency: %zu presses sent, %zu keys recorded\n", sent.size(), keys.size() - 1);
    return false;
  }
  for (size_t j = 0; j < sent.size(); ++j) {
    const std::vector<frontend::ScriptedKey> before(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(j + 1));
    std::vector<frontend::ScriptedKey> with = before;
    with.push_back(keys[j + 1]);
    const uint64_t k = keys[j + 1].retrace;
    const std::vector<Picture> reference = run_pictures(base, before, k - 5, k + LOOK_AHEAD);
    Result r;
    r.game_periods = game_delay(base, with, LOOK_AHEAD);
    // The window goes forward in time: a picture is the run's without the key only if it is, or
    // lies between, the pictures of a period the window has not yet passed and the next one
    // (a turn can look like the pictures of a moment before).
    size_t floor = 0;
    const auto expected = [&](const Picture& p) {
      for (size_t i = floor; i + 1 < reference.size(); ++i)
        if (between(p, reference[i], reference[i + 1])) {
          floor = p == reference[i + 1] ? i + 1 : i;
          return true;
        }
      return false;
    };
    bool found = false;
    const Picture* last_before = nullptr;
    // The period whose picture the window showed when the key went, and since when.
    int64_t shown_period = -1;
    Clock::time_point shown_since{};
    for (const Seen& s : seen) {
      if (s.at < sent[j].at) {
        if (last_before == nullptr || s.picture != *last_before) shown_since = s.at;
        last_before = &s.picture;
        continue;
      }
      if (last_before != nullptr && shown_period < 0) {
        // What the window showed when the key went must be the reference's, or it is not this run's.
        if (!expected(*last_before)) {
          std::fprintf(stderr, "window_latency: the window showed a picture the run never shows\n");
          return false;
        }
        shown_period = static_cast<int64_t>(k) - 5 + static_cast<int64_t>(floor);
      }
      if (expected(s.picture)) continue;
      r.latency_ms = ms_between(sent[j].at, s.at);
      found = true;
      break;
    }
    if (found && r.game_periods >= 0) f.results.push_back(r);
    else ++f.lost;
    if (f.each)
      std::printf("press %zu: %.1f ms after the picture of period %lld went up; stamped at period %llu; answered in "
                  "%.1f ms; the game's own delay %d periods\n",
                  f.results.size() + static_cast<size_t>(f.lost), ms_between(shown_since, sent[j].at),
                  static_cast<long long>(shown_period), static_cast<unsigned long long>(k), r.latency_ms, r.game_periods);
  }
  return true;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void report(const Figures& f) {
  std::vector<double> latency, game, port;
  for (const Result& r : f.results) {
    latency.push_back(r.latency_ms);
    game.push_back(r.game_periods * PERIOD_MS);
    port.push_back(r.latency_ms - r.game_periods * PERIOD_MS);
  }
  std::printf("presses measured: %zu (no answer found: %d)\n", f.results.size(), f.lost);
  std::printf("key to first changed pixel: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms, best %.1f ms\n",
              percentile(latency, 0.5), percentile(latency, 0.95), percentile(latency, 1), percentile(latency, 0));
  std::printf("the game's own delay (stamp to the flip that shows the turn): median %.1f ms, worst %.1f ms\n",
              percentile(game, 0.5), percentile(game, 1));
  std::printf("the port's part (the rest): median %.1f ms, worst %.1f ms (display period %.2f ms)\n",
              percentile(port, 0.5), percentile(port, 1), PERIOD_MS);
  std::printf("polling: one look at the window every %.3f ms median, %.3f ms at the 99th percentile, %.3f ms worst\n",
              percentile(f.poll_ms, 0.5), percentile(f.poll_ms, 0.99), percentile(f.poll_ms, 1));
}

int run(int argc, char** argv) {
  CLI::App app{"Measures the window's answer to a key under Xvfb"};
  std::string program;
  int presses = 50, per_run = 10, scale = 3;
  unsigned seed = std::random_device{}();
  std::vector<std::string> extra;
  app.add_option("--program", program, "the program measured")->required();
  app.add_option("--presses", presses, "presses in all")->check(CLI::Range(1, 1000));
  app.add_option("--per-run", per_run, "presses in each run of the program")->check(CLI::Range(1, 12));
  app.add_option("--scale", scale, "the window's --scale")->check(CLI::Range(1, 4));
  app.add_option("--random-seed", seed, "the seed of the presses' phases");
  bool each = false;
  app.add_flag("--each", each, "print every press");
  app.add_option("extra", extra, "options for the program");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  const fs::path work = fs::temp_directory_path() / ("vormix-latency-" + std::to_string(::getpid()));
  fs::create_directories(work / "config");
  // A fresh VORMIX.EXE, as a first run makes it.
  const pid_t first = spawn({program, "--headless", "--frames", "1"}, {"XDG_DATA_HOME=" + (work / "first").string()},
                            work / "first.log");
  if (first < 0 || wait_exit(first) != 0) {
    std::fprintf(stderr, "window_latency: %s does not run\n", program.c_str());
    return 1;
  }
  fs::copy_file(work / "first" / "vormix-man" / "VORMIX.EXE", work / "VORMIX.EXE");
  std::ifstream in(work / "VORMIX.EXE", std::ios::binary);
  frontend::Options base;
  base.seed = SEED;
  base.start = 1;
  base.memory_drive = platform::MemoryFile{"VORMIX.EXE", {std::istreambuf_iterator<char>(in), {}}};

  testing::XServer x;
  if (!x.start(work)) {
    std::fprintf(stderr, "window_latency: Xvfb does not start\n");
    return 1;
  }
  std::mt19937 random(seed);
  Figures f;
  f.each = each;
  bool ok = true;
  for (int done = 0; done < presses && ok; done += per_run)
    ok = measure_run(program, extra, scale, std::min(per_run, presses - done), work, x, random, base, f);
  x.stop();
  if (ok) fs::remove_all(work);
  report(f);
  return ok && f.lost == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vormix::latency

int main(int argc, char** argv) { return vormix::latency::run(argc, argv); }
