// The desktop program as a player meets it: started under a virtual X server, with SDL's disk
// audio driver writing what would be heard to a file, driven by real key events through the
// server and compared with what the headless program shows at the same moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/replay.h"
#include "common/session.h"
#include "common/speaker_cone.h"
#include "common/viewer_marks.h"
#include "platform/machine.h"
#include "sdl/picture_layout.h"
#include "sdl/replay_viewer.h"
#include "sdl/signs.h"
#include "sound_check/sound_check.h"

#include <png.h>

// Last: the X headers define macros (None, Status, True ...) that other headers do not expect.
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
using Picture = std::vector<uint32_t>;  // 320 x 200, 0xRRGGBB

constexpr uint16_t SEED = 4242;
constexpr double B4_HZ = 1193182.0 / 2416;  // the level-start tune's first note, 493.87 Hz

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program tried: this build's, or the one VORMIX_TEST_PROGRAM names (such as a script that
// runs the Windows build under Wine).
const std::string& program_under_test() {
  static const std::string path = [] {
    const char* given = std::getenv("VORMIX_TEST_PROGRAM");
    return std::string(given != nullptr && given[0] != '\0' ? given : VORMIX_BINARY);
  }();
  return path;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the program printed, its lines ended by LF alone (the Windows program ends them with CR LF).
std::string read_output(const fs::path& path) {
  std::string text = read_text(path);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out += text[i];
  return out;
}

using testing::Child;

// A child with the test's environment changed by `changes` ("NAME=value", or "NAME" alone to
// remove it), its output in files.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& changes, const fs::path& out,
            const fs::path& err) {
  testing::Launch l;
  l.argv = argv;
  l.env = changes;
  l.out = out;
  l.err = err;
  return testing::start_child(l);
}
// Its exit status, once it has ended within `ms`.
std::optional<int> wait_ms(Child& c, int ms) { return testing::wait_child(c, std::chrono::milliseconds(ms)); }

using testing::grab_window;
using testing::request_close;
using testing::WindowPixels;
using testing::XServer;
// The names the tests below press keys and give the focus by.
constexpr auto send_key = testing::press_key;
constexpr auto focus = testing::focus_window;

XServer* server = nullptr;
testing::ScratchDir* scratch = nullptr;
fs::path work;  // a directory for the whole program

// The program's top-level window, once it is mapped.
std::optional<Window> find_window(Display* d, int ms) { return testing::find_window(d, "VORMIX MAN", ms); }

std::string window_title(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// The window's picture back at 320 x 200 for the layout `r`.
Picture downscale(const WindowPixels& wp, const Rect& r) {
  Picture p(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  if (wp.rgb.empty()) return p;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      // The first window column and row that show picture column x and row y.
      const int wx = r.x + (x * r.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH;
      const int wy = r.y + (y * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
      p[static_cast<size_t>(y * SCREEN_WIDTH + x)] = wp.at(wx, wy);
    }
  return p;
}

// A 320 x 200 or 1280 x 960 PNG back at 320 x 200 (the centre of each pixel's block).
Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return p;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  p.resize(SCREEN_WIDTH * SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const size_t i = 3 * static_cast<size_t>(((2 * y + 1) * h / (2 * SCREEN_HEIGHT)) * w + (2 * x + 1) * w / (2 * SCREEN_WIDTH));
      p[static_cast<size_t>(y * SCREEN_WIDTH + x)] = static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
  return p;
}

// Of the sign's lit pixels (frame and letters), the share a picture shows in the sign's colours.
double sign_shown(const Picture& p, const Signs& signs) {
  std::vector<uint32_t> layer;
  draw_signs(signs, layer);
  size_t lit = 0, same = 0;
  for (size_t i = 0; i < layer.size(); ++i) {
    if ((layer[i] & SIGN_PIXEL) == 0 || (layer[i] & 0xFFFFFF) == 0) continue;
    ++lit;
    same += p[i] == (layer[i] & 0xFFFFFF);
  }
  return lit == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(lit);
}

// The window's picture back at 320 x 200, laid out as by default.
Picture grab(Display* d, Window w) {
  const WindowPixels wp = grab_window(d, w);
  return downscale(wp, picture_rect(wp.w, wp.h, false, false));
}

// How alike two pictures are: of the pixels lit in either, the share lit alike in both.
double likeness(const Picture& a, const Picture& b) {
  size_t same = 0, lit = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == 0 && b[i] == 0) continue;
    ++lit;
    same += a[i] == b[i];
  }
  return lit == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(lit);
}

struct Match {
  double likeness = 0;
  uint64_t retrace = 0;  // the display period whose picture it is
};

// The headless program with the same seed and keys, looking for the display period whose picture
// is most like `grabbed` among periods [from, to).
struct MatchingHost final : platform::Host {
  MatchingHost(Program& p, const Picture& g, uint64_t f) : program(p), grabbed(g), from(f) {}
  void before_advance(platform::Machine& m, uint64_t) override {
    m.speaker.changes.clear();
    const uint64_t period = platform::machine_retraces(m);
    if (period < from || period == last) return;
    last = period;
    platform::ega_render_xrgb(m.ega, picture.data());
    const double l = likeness(picture, grabbed);
    if (l > best.likeness) best = {l, period};
  }
  Program& program;
  const Picture& grabbed;
  uint64_t from;
  uint64_t last = ~0ULL;
  Picture picture = Picture(SCREEN_WIDTH * SCREEN_HEIGHT);
  Match best;
};

Match best_headless_match(const Picture& grabbed, const fs::path& dir, std::vector<ScriptedKey> keys, uint64_t from,
                          uint64_t to, int start = -1) {
  Options options;
  options.start = start;
  options.dir = dir.string();
  options.seed = SEED;
  options.keys = std::move(keys);
  options.frames = to;
  Session session;
  std::string error;
  int status = 0;
  if (!open_session(session, options, error, status)) return {};
  MatchingHost host(*session.program, grabbed, from);
  session.program->machine.host = &host;
  queue_script(session, options);
  run_session(session, options);
  return host.best;
}

std::vector<int16_t> read_samples(const fs::path& path) {
  const std::string bytes = read_text(path);
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return s;
}

struct Note {
  double hz;
  double seconds;
};

// The tones in a recording: runs of periods of about the same length between rising zero
// crossings, each with its mean frequency.
std::vector<Note> notes_in(const std::vector<int16_t>& s) {
  std::vector<Note> notes;
  double run_start = -1, previous = -1, run_period = 0;
  int periods = 0;
  const auto close_run = [&] {
    if (periods >= 10) notes.push_back({periods * 48000.0 / (previous - run_start), (previous - run_start) / 48000.0});
    periods = 0;
    run_start = previous;
  };
  for (size_t i = 1; i < s.size(); ++i) {
    if (!(s[i - 1] < 0 && s[i] >= 0)) continue;
    const double t = static_cast<double>(i - 1) + s[i - 1] / static_cast<double>(s[i - 1] - s[i]);
    if (previous >= 0) {
      const double period = t - previous;
      if (periods > 0 && std::abs(period - run_period) > 0.02 * run_period) {
        close_run();
      } else if (periods == 0) {
        run_start = previous;
      }
      run_period = period;
      ++periods;
    }
    previous = t;
  }
  close_run();
  return notes;
}

class WindowRun : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::start_suite_server(server, scratch, "window");
    work = scratch->path;
  }
  static void TearDownTestSuite() { testing::stop_suite_server(server, scratch); }

 protected:
  void SetUp() override {
    if (server == nullptr) GTEST_SKIP() << "no Xvfb: the window cannot be tried here";
    dir = work / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir / "dos");
    // A high score of 0, so that any points scored become the new one.
    std::ofstream(dir / "dos" / "VORMIX.EXE", std::ios::binary) << fresh_program_file(0);
    fs::copy(dir / "dos" / "VORMIX.EXE", dir / "reference.exe");
  }
  void TearDown() override { testing::stop_child(program); }

  // Starts the window, by default at --scale 2 and with a settings directory of the test's own.
  // `env` changes the environment further ("NAME=value").
  void start(const std::vector<std::string>& extra, bool default_scale = true, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"--seed", std::to_string(SEED)};
    if (with_dir) args.insert(args.end(), {"--dir", (dir / "dos").string()});
    if (default_scale) args.insert(args.end(), {"--scale", "2"});
    args.insert(args.end(), extra.begin(), extra.end());
    start_exactly(args, env);
  }
  // Starts the program with these arguments alone, in the test's display and directories.
  void start_exactly(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), program_under_test());
    std::vector<std::string> changes = {"DISPLAY=" + server->display_name, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                                        "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string(),
                                        "XDG_CONFIG_HOME=" + (dir / "config").string()};
    for (const std::string& e : env) {
      std::erase_if(changes, [&](const std::string& c) { return c.substr(0, c.find('=')) == e.substr(0, e.find('=')); });
      changes.push_back(e);
    }
    program = spawn(args, changes, dir / "out.txt", dir / "err.txt");
    started = Clock::now();
  }
  Window window() {
    const auto w = find_window(server->display, 30000);
    EXPECT_TRUE(w.has_value()) << "no window; stderr: " << read_text(dir / "err.txt");
    return w.value_or(0);
  }
  // Display periods since the program started, as an upper bound of where it can be.
  uint64_t periods_since_start() const {
    return static_cast<uint64_t>(std::chrono::duration<double>(Clock::now() - started).count() * 60) + 1;
  }
  // A headless directory like the window's at its start.
  fs::path reference_dir() {
    fs::create_directories(dir / "reference");
    fs::copy(dir / "reference.exe", dir / "reference" / "VORMIX.EXE", fs::copy_options::overwrite_existing);
    return dir / "reference";
  }
  int end_by_close(Window w) {
    request_close(server->display, w);
    const auto status = wait_ms(program, 20000);
    EXPECT_TRUE(status.has_value()) << "still running after the close request";
    return status.value_or(-1);
  }

  fs::path settings_file() const { return dir / "config" / "vormix-man" / "vormix.conf"; }
  void write_settings(const std::string& text) {
    fs::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << text;
  }

  fs::path dir;
  bool with_dir = true;  // start() names the test's DOS directory
  Child program;
  Clock::time_point started;
};

TEST_F(WindowRun, TheWindowShowsTheTitleAsTheHeadlessProgramDoes) {
  start({});
  const Window w = window();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(window_title(server->display, w), "VORMIX MAN");
  pause_ms(1500);
  const Picture shown = grab(server->display, w);
  const uint64_t latest = periods_since_start();
  const Match m = best_headless_match(shown, reference_dir(), {}, 0, latest + 1);
  EXPECT_GT(m.likeness, 0.98) << "best at display period " << m.retrace;
  // It has really been running for a while: the monster has walked in.
  EXPECT_GT(m.retrace, 30u);
  EXPECT_EQ(end_by_close(w), 0);
}

// A server that shares no memory with its clients (as one on another machine): the picture goes
// SDL's way, the same picture, also after a resize to a width of no whole number of columns.
TEST_F(WindowRun, WithoutSharedMemoryTheWindowShowsTheSamePictureAlsoResized) {
  XServer bare;
  fs::create_directories(dir / "bare");
  ASSERT_TRUE(bare.start(dir / "bare", {"-extension", "MIT-SHM"}));
  XServer* shared = server;
  server = &bare;
  struct Back {
    XServer* was;
    XServer& bare;
    ~Back() {
      server = was;
      bare.stop();
    }
  } back{shared, bare};
  start({"--start", "1"});
  const Window w = window();
  ASSERT_NE(w, 0u);
  for (const int width : {0, 1000}) {
    if (width > 0) {
      XMoveResizeWindow(server->display, w, 0, 0, static_cast<unsigned>(width), 700);
      XFlush(server->display);
    }
    pause_ms(1200);  // in the start pause: the maze stands still
    const Match m = best_headless_match(grab(server->display, w), reference_dir(), {}, 1, periods_since_start() + 1, 1);
    EXPECT_GT(m.likeness, 0.98) << width;
  }
  EXPECT_EQ(end_by_close(w), 0);
}

TEST_F(WindowRun, AKeyStartsAGameWhoseTunePlaysAndWhoseScoreIsKeptWhenTheWindowCloses) {
  start({"--record", (dir / "run.vrp").string(), "--dump-state", (dir / "end.json").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(500);
  send_key(server->display, XK_1);
  const uint64_t key_latest = periods_since_start();
  pause_ms(1000);
  // The start pause of a new game: the maze stands still for two seconds.
  const Picture shown = grab(server->display, w);
  const Match m = best_headless_match(shown, reference_dir(), {{30, {0x02, '1'}}}, 32, 30 + 60 * 3);
  EXPECT_GT(m.likeness, 0.98) << "best at display period " << m.retrace << " (1 pressed before " << key_latest << ")";

  // The hero eats his way to the left while the level tune plays out.
  send_key(server->display, XK_Left);
  pause_ms(3500);
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  EXPECT_FALSE(find_window(server->display, 0).has_value());

  // The score made in the window (the game was in progress at the close) is the high score in
  // VORMIX.EXE now.
  const auto end = nlohmann::json::parse(read_text(dir / "end.json"));
  const int score = end["score"].get<int>();
  EXPECT_GT(score, 0) << "the hero ate nothing";
  const std::string exe = read_text(dir / "dos" / "VORMIX.EXE");
  ASSERT_GE(exe.size(), 2u);
  const int16_t stored =
      static_cast<int16_t>(static_cast<uint8_t>(exe[exe.size() - 2]) | static_cast<uint8_t>(exe[exe.size() - 1]) << 8);
  EXPECT_EQ(stored, score);

  // The closing notice, as a headless run of the same program in the same directory prints it
  // (the Windows program ends its lines with CR LF): it names the directory.
  Child headless = spawn({program_under_test(), "--headless", "--dir", (dir / "dos").string(), "--frames", "1"}, {},
                         dir / "headless.txt", dir / "headless.err");
  ASSERT_EQ(wait_ms(headless, 60000).value_or(-1), 0) << read_text(dir / "headless.err");
  EXPECT_EQ(read_text(dir / "out.txt"), read_text(dir / "headless.txt"));
  EXPECT_NE(read_text(dir / "out.txt").find("VORMIX.EXE in"), std::string::npos);

  // The level-start tune: B4 for three notes of three ticks, two, and three again, 1.3 s in
  // all (a refilled sound queue may cut a note in two; its pitch stays).
  const auto notes = notes_in(read_samples(dir / "audio.raw"));
  double b4 = 0, longest = 0;
  for (const Note& n : notes)
    if (std::abs(n.hz - B4_HZ) < 1.0) {
      b4 += n.seconds;
      longest = std::max(longest, n.seconds);
    }
  EXPECT_GT(b4, 1.0) << notes.size() << " notes";
  EXPECT_GT(longest, 0.3);
  bool c4 = false, e4 = false;
  for (const Note& n : notes) {
    c4 |= std::abs(n.hz - 1193182.0 / 4555) < 1.0;
    e4 |= std::abs(n.hz - 1193182.0 / 3616) < 1.0;
  }
  EXPECT_TRUE(c4 && e4) << "the tune's C4 and E4";

  // Input was stamped at display-period boundaries: the recording replays to the same end.
  Child play = spawn({program_under_test(), "--headless", "--play", (dir / "run.vrp").string()}, {}, "/dev/null",
                     dir / "play.err");
  EXPECT_EQ(wait_ms(play, 60000).value_or(-1), 0) << read_text(dir / "play.err");
}

TEST_F(WindowRun, PauseAndFocusLossFreezeTheMachineAndF12WritesAScreenshot) {
  start({});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(800);
  // The title's runners move every other display period: a frozen picture stays the same.
  const auto frozen_until = [&](const char* what, auto&& resume) {
    const Picture a = grab(server->display, w);
    pause_ms(400);
    EXPECT_EQ(grab(server->display, w), a) << what;
    resume();
    pause_ms(400);
    EXPECT_NE(grab(server->display, w), a) << what;
  };
  send_key(server->display, XK_Pause);
  pause_ms(300);
  EXPECT_EQ(window_title(server->display, w), "VORMIX MAN (paused)");
  frozen_until("Pause", [&] { send_key(server->display, XK_Pause); });
  EXPECT_EQ(window_title(server->display, w), "VORMIX MAN");
  // Taking the focus away pauses too, giving it back goes on.
  XSetInputFocus(server->display, DefaultRootWindow(server->display), RevertToPointerRoot, CurrentTime);
  XFlush(server->display);
  pause_ms(300);
  frozen_until("focus loss", [&] { focus(server->display, w); });

  send_key(server->display, XK_F12);
  pause_ms(500);
  EXPECT_EQ(end_by_close(w), 0);
  const fs::path shot = dir / "dos" / "SHOT0001.PNG";
  EXPECT_NE(read_text(dir / "out.txt").find("screenshot written to " + shot.string()), std::string::npos)
      << read_text(dir / "out.txt");
  // A PNG of 1280 x 960.
  const std::string png = read_text(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                 static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 1280u);
  EXPECT_EQ(be32(20), 960u);
}

// A practice run: slow motion holds the clock back, frame advance plays one display period a
// press; the run's score never reaches VORMIX.EXE, and its replay plays back to the same end.
// Where the run stands is read from the replays F5 keeps, so that a loaded machine, which holds
// the program and the test up, changes nothing but how long the test takes.
TEST_F(WindowRun, PracticeSlowsDownAdvancesFrameByFrameAndKeepsNoScore) {
  const fs::path vrp = dir / "practice.vrp";
  start({"--practice", "--level", "4", "--lives", "2", "--record", vrp.string(), "--dump-state",
         (dir / "end.json").string()},
        true, {"XDG_DATA_HOME=" + (dir / "data").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  const auto sign_within = [&](const std::string& note, int ms) {
    double shown = 0;
    for (const auto until = Clock::now() + std::chrono::milliseconds(ms); shown < 0.95 && Clock::now() < until; pause_ms(50))
      shown = std::max(shown, sign_shown(grab(server->display, w), Signs{"", note}));
    return shown;
  };
  // The picture once it stands: two looks 300 ms apart alike.
  const auto standing = [&] {
    Picture before = grab(server->display, w);
    for (const auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      pause_ms(300);
      Picture now = grab(server->display, w);
      if (now == before) return now;
      before = std::move(now);
    }
    ADD_FAILURE() << "the picture does not stand";
    return before;
  };
  // F5, and the display period the replay it kept ends at: where the run stood.
  int kept_count = 0;
  const auto save = [&] {
    const std::string number = std::to_string(++kept_count);
    const fs::path kept = dir / "data" / "vormix-man" / ("GAME" + std::string(4 - number.size(), '0') + number + ".VRP");
    const std::string line = "vormix: replay written to " + kept.string() + "\n";
    send_key(server->display, XK_F5);
    bool said = false;
    for (const auto until = Clock::now() + std::chrono::seconds(10); !said && Clock::now() < until; pause_ms(20))
      said = read_text(dir / "err.txt").find(line) != std::string::npos;
    EXPECT_TRUE(said) << read_text(dir / "err.txt");
    Replay r;
    std::string error;
    EXPECT_TRUE(read_replay_file(kept.string(), r, error)) << error;
    return r.final_retrace;
  };
  EXPECT_GT(sign_within("PRACTICE: NO BEST SCORE KEPT", 2000), 0.95);
  send_key(server->display, XK_Left);
  // Two presses, apart, so that the second is no key repeat.
  send_key(server->display, XK_minus);
  pause_ms(100);
  send_key(server->display, XK_minus);
  EXPECT_GT(sign_within("SPEED 1/4X", 5000), 0.95);
  // Four seconds and more at a quarter of real time: some 60 display periods, never more than a
  // quarter of the time from the first F5 to the second's answer (at real time 240, at half 120).
  const Clock::time_point slow_from = Clock::now();
  const uint64_t slow_start = save();
  pause_ms(4000);
  const uint64_t slow_end = save();
  const double slow_seconds = std::chrono::duration<double>(Clock::now() - slow_from).count();
  EXPECT_LE(static_cast<double>(slow_end - slow_start), slow_seconds * 60 / 4 + 5) << slow_seconds << " s";
  EXPECT_GE(slow_end - slow_start, 30u) << "the clock stood";
  send_key(server->display, XK_equal);
  pause_ms(100);
  send_key(server->display, XK_equal);
  EXPECT_GT(sign_within("SPEED 1X", 5000), 0.95);
  // Some 150 display periods at real time, for the hero to eat.
  for (const auto until = Clock::now() + std::chrono::seconds(30); save() < slow_end + 150 && Clock::now() < until;)
    pause_ms(500);

  // The first press pauses, the picture stands once the note has gone; each press after it plays
  // one display period.
  send_key(server->display, XK_period);
  pause_ms(300);
  const uint64_t paused_at = save();
  pause_ms(1200);
  const Picture paused = standing();
  bool moved = false;
  for (int i = 0; i < 6; ++i) {
    send_key(server->display, XK_period);
    const Picture a = standing();
    pause_ms(300);
    EXPECT_EQ(grab(server->display, w), a) << "press " << i << ": paused again";
    moved |= a != paused;
  }
  EXPECT_TRUE(moved) << "the hero and the monsters move a step a press";
  EXPECT_EQ(save(), paused_at + 6) << "one display period a press";
  // Closed while paused: the run ends where it stands.
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");

  const auto end = nlohmann::json::parse(read_text(dir / "end.json"));
  EXPECT_EQ(end["level"].get<int>(), 4);
  EXPECT_GT(end["score"].get<int>(), 0) << "the hero ate nothing";
  EXPECT_EQ(read_text(dir / "dos" / "VORMIX.EXE"), read_text(dir / "reference.exe")) << "a best of 0 stays";
  EXPECT_NE(read_text(dir / "out.txt").find("A practice run"), std::string::npos) << read_text(dir / "out.txt");
  Replay r;
  std::string error;
  ASSERT_TRUE(read_replay_file(vrp.string(), r, error)) << error;
  EXPECT_EQ(r.practice, (PracticeStart{4, 2}));
  Child play = spawn({program_under_test(), "--headless", "--play", vrp.string()}, {}, "/dev/null", dir / "play.err");
  EXPECT_EQ(wait_ms(play, 60000).value_or(-1), 0) << read_text(dir / "play.err");
}

// Holding the rewind key in a practice run goes back, shown as it goes; the replay notes the
// return and plays back to the run's end.
TEST_F(WindowRun, PracticeRewindGoesBackWhileTheKeyIsHeldAndItsReplayPlaysBack) {
  const fs::path vrp = dir / "practice.vrp";
  start({"--practice", "--record", vrp.string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(3000);
  send_key(server->display, XK_Left);
  pause_ms(1500);
  const KeyCode backspace = XKeysymToKeycode(server->display, XK_BackSpace);
  XTestFakeKeyEvent(server->display, backspace, True, 0);
  XFlush(server->display);
  double note = 0;
  std::vector<Picture> shown;
  for (int i = 0; i < 10; ++i, pause_ms(100)) {
    shown.push_back(grab(server->display, w));
    note = std::max(note, sign_shown(shown.back(), Signs{"", "REWIND"}));
  }
  XTestFakeKeyEvent(server->display, backspace, False, 0);
  XFlush(server->display);
  EXPECT_GT(note, 0.95);
  EXPECT_GT(std::count_if(shown.begin() + 1, shown.end(), [&](const Picture& p) { return p != shown.front(); }), 3)
      << "the picture goes back as the key is held";
  send_key(server->display, XK_Up);
  pause_ms(1500);
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");

  Replay r;
  std::string error;
  ASSERT_TRUE(read_replay_file(vrp.string(), r, error)) << error;
  ASSERT_EQ(r.rewinds.size(), 1u) << read_text(vrp);
  // A second of holding goes back three periods a display period: some 180.
  EXPECT_GT(r.rewinds[0].at, r.rewinds[0].to + 90) << read_text(vrp);
  // The key pressed at once after letting go counts, from the period gone back to.
  ASSERT_GT(r.events.size(), r.rewinds[0].events) << read_text(vrp);
  EXPECT_EQ(r.events[r.rewinds[0].events].key.scan, 0x48) << read_text(vrp);
  EXPECT_EQ(read_text(dir / "dos" / "VORMIX.EXE"), read_text(dir / "reference.exe"));
  Child play = spawn({program_under_test(), "--headless", "--play", vrp.string()}, {}, "/dev/null", dir / "play.err");
  EXPECT_EQ(wait_ms(play, 60000).value_or(-1), 0) << read_text(dir / "play.err");
}

// Whether the process has its handlers for SIGINT, SIGTERM and SIGHUP, and whether it has a
// socket open yet (the first thing SDL opens is the connection to the display).
struct Readiness {
  bool started = false;  // the program itself, past the exec
  bool handlers = false;
  bool socket = false;
};

Readiness readiness(pid_t pid) {
  Readiness r;
  std::error_code ec;
  r.started = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::canonical(program_under_test(), ec);
  if (!r.started) return r;
  // The descriptors first, the handlers after: a socket seen, then handlers not yet caught, is a
  // socket opened before them, however long this reader is held up between the two looks.
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
    r.socket = r.socket || fs::read_symlink(it->path(), ec).string().rfind("socket:", 0) == 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long wanted = 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1);
      r.handlers = (caught & wanted) == wanted;
    }
  return r;
}

// A termination request from the first moment on ends the window cleanly: the handlers are in
// place before the program so much as connects to the display.
TEST_F(WindowRun, StopHandlersComeBeforeTheDisplayConnection) {
  start({});
  bool seen_socket = false;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (!seen_socket && Clock::now() < until) {
    const Readiness r = readiness(program.pid);
    if (r.started && r.socket) {
      seen_socket = true;
      EXPECT_TRUE(r.handlers) << "a display connection before the stop handlers";
    }
  }
  ASSERT_TRUE(seen_socket);
  ::kill(program.pid, SIGTERM);
  const auto status = wait_ms(program, 20000);
  EXPECT_EQ(status.value_or(-1), 0) << read_text(dir / "err.txt");
}

// A replay plays on a drive of its own: F12 puts its pictures into the user data directory, never
// into the directory the program was started in.
TEST_F(WindowRun, F12DuringAReplayWritesIntoTheUserDataDirectory) {
  program = spawn({program_under_test(), "--play", std::string(VORMIX_TEST_DATA) + "/replays/two_players.vrp",
                   "--scale", "2"},
                  {"DISPLAY=" + server->display_name, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                   "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                   "XDG_DATA_HOME=" + (dir / "data").string()},
                  dir / "out.txt", dir / "err.txt");
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(500);
  send_key(server->display, XK_F12);
  pause_ms(500);
  end_by_close(w);
  const fs::path shot = dir / "data" / "vormix-man" / "SHOT0001.PNG";
  EXPECT_NE(read_text(dir / "out.txt").find("screenshot written to " + shot.string()), std::string::npos)
      << read_text(dir / "out.txt") << read_text(dir / "err.txt");
  EXPECT_EQ(read_text(shot).substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists(fs::current_path() / "SHOT0001.PNG"));
}

TEST_F(WindowRun, SignalsAndTheBreakKeysEndTheRunAsCleanlyAsClosingTheWindow) {
  struct Ending {
    const char* name;
    int signal;     // or 0: a key
    KeySym key;
  };
  const std::vector<Ending> endings = {
      {"SIGTERM", SIGTERM, 0}, {"SIGINT", SIGINT, 0}, {"SIGHUP", SIGHUP, 0}, {"Ctrl+C", 0, XK_c}, {"Ctrl+Break", 0, XK_Pause},
  };
  for (const Ending& e : endings) {
    fs::remove(dir / "end.json");
    program = Child{};
    start({"--dump-state", (dir / "end.json").string()});
    const Window w = window();
    ASSERT_NE(w, 0u) << e.name;
    focus(server->display, w);
    pause_ms(500);
    if (e.signal != 0) {
      ::kill(program.pid, e.signal);
    } else {
      const KeyCode ctrl = XKeysymToKeycode(server->display, XK_Control_L);
      XTestFakeKeyEvent(server->display, ctrl, True, 0);
      send_key(server->display, e.key);
      XTestFakeKeyEvent(server->display, ctrl, False, 0);
      XFlush(server->display);
    }
    ASSERT_EQ(wait_ms(program, 20000).value_or(-1), 0) << e.name << ": " << read_text(dir / "err.txt");
    EXPECT_TRUE(fs::exists(dir / "end.json")) << e.name;
    EXPECT_NE(read_text(dir / "out.txt").find_first_not_of(" \n"), std::string::npos) << e.name << ": no closing notice";
    EXPECT_FALSE(find_window(server->display, 0).has_value()) << e.name;
  }
}

// An output that cannot be written is refused before the run, in the window as headless: the same
// status and the same line, and no game played.
TEST_F(WindowRun, AnOutputThatCannotBeWrittenIsRefusedAsHeadless) {
  struct Output {
    const char* option;
    fs::path path;
    const char* why;
  };
  const std::vector<Output> outputs = {
      {"--screenshot", dir / "no" / "such" / "end.png", "No such file or directory"},
      {"--dump-state", dir / "no" / "such" / "end.json", "No such file or directory"},
      {"--dump-state", "/dev/full", "not a regular file"},
  };
  for (const Output& o : outputs) {
    const std::string what = std::string(o.option) + " " + o.path.string();
    for (const bool headless : {false, true}) {
      program = Child{};
      std::vector<std::string> args = {"--frames", "30", o.option, o.path.string()};
      if (headless) args.insert(args.begin(), "--headless");
      start(args);
      EXPECT_EQ(wait_ms(program, 20000).value_or(-1), 2) << what << (headless ? " headless" : " in the window");
      const std::string err = read_output(dir / "err.txt");
      EXPECT_EQ(err.rfind(std::string("vormix: ") + o.option + " " + o.path.string(), 0), 0u) << what << ": " << err;
      EXPECT_NE(err.find(o.why), std::string::npos) << what << ": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
      EXPECT_EQ(read_text(dir / "out.txt"), "") << what << ": the game ran";
    }
  }
}

// A replay far longer than the test waits for: only the player's stop ends it.
constexpr const char* ENDLESS_REPLAY =
    "VORMIX-REPLAY 1\nseed 4242\nstart title\nhigh-score 0\nfinal 30000000 0000000000000000\n";

TEST_F(WindowRun, AReplayThePlayerStopsSaysWhereItStoppedWithAStatusOfItsOwn) {
  const fs::path replay = dir / "endless.vrp";
  std::ofstream(replay) << ENDLESS_REPLAY;
  for (const int signal : {0, SIGTERM}) {
    const char* what = signal == 0 ? "window closed" : "SIGTERM";
    program = Child{};
    start_exactly({"--scale", "2", "--play", replay.string()});
    const Window w = window();
    ASSERT_NE(w, 0u) << what;
    pause_ms(500);
    if (signal == 0) {
      EXPECT_EQ(end_by_close(w), 4) << what << ": " << read_text(dir / "err.txt");
    } else {
      ::kill(program.pid, signal);
      EXPECT_EQ(wait_ms(program, 20000).value_or(-1), 4) << what << ": " << read_text(dir / "err.txt");
    }
    const std::string err = read_output(dir / "err.txt");
    const std::string says = "vormix: replay " + replay.string() + " stopped at retrace ";
    const size_t at = err.find(says);
    ASSERT_NE(at, std::string::npos) << what << ": " << err;
    const uint64_t retrace = std::stoull(err.substr(at + says.size()));
    EXPECT_GT(retrace, 0u) << what;
    EXPECT_NE(err.find(std::to_string(retrace) + " of 30000000\n", at), std::string::npos) << what << ": " << err;
    EXPECT_EQ(err.find("does not match"), std::string::npos) << what << ": " << err;
  }
}

TEST_F(WindowRun, TheSettingsFileSetsScaleAspectAndAKeyThatSteersTheHero) {
  write_settings("# mine\n[window]\nscale = 3\naspect = square\n\n[keys]\nleft = J\n");
  start({"--start", "1", "--dump-state", (dir / "end.json").string()}, false);
  const Window w = window();
  ASSERT_NE(w, 0u);
  XWindowAttributes a{};
  XGetWindowAttributes(server->display, w, &a);
  EXPECT_EQ(a.width, 960);  // 3 x 320 by 200: square pixels
  EXPECT_EQ(a.height, 600);
  focus(server->display, w);
  pause_ms(2500);  // past the start pause
  send_key(server->display, XK_j);
  pause_ms(3000);
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  EXPECT_EQ(read_text(dir / "err.txt"), "");
  const auto end = nlohmann::json::parse(read_text(dir / "end.json"));
  EXPECT_EQ(end["actors"][4]["heading"].get<int>(), 3) << "the hero heads left";
  EXPECT_GT(end["score"].get<int>(), 0) << "the hero ate his way left";
}

// A user data directory that cannot hold VORMIX.EXE: the window says the best score is not kept,
// for a few seconds.
TEST_F(WindowRun, TheWindowSaysWhenTheBestScoreIsNotKept) {
  std::ofstream(dir / "not-a-folder") << "x";
  with_dir = false;
  start({}, true, {"XDG_DATA_HOME=" + (dir / "not-a-folder").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  double note = 0;
  for (int i = 0; i < 20 && note < 0.95; ++i, pause_ms(50))
    note = std::max(note, sign_shown(grab(server->display, w), Signs{"", "BEST SCORE NOT KEPT"}));
  EXPECT_GT(note, 0.95);
  pause_ms(3500);
  EXPECT_LT(sign_shown(grab(server->display, w), Signs{"", "BEST SCORE NOT KEPT"}), 0.5) << "the note has gone";
  ASSERT_EQ(end_by_close(w), 0);
  EXPECT_NE(read_text(dir / "err.txt").find("scores will not be kept"), std::string::npos) << read_text(dir / "err.txt");
}

// Without a sound device the volume keys say so, and change no setting.
TEST_F(WindowRun, WithoutASoundDeviceTheVolumeKeysSaySo) {
  write_settings("[window]\nvolume = 50\n");
  start({}, true, {"SDL_AUDIODRIVER=none-such"});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(500);
  for (const KeySym key : {XK_F10, XK_F9, XK_F8}) {
    send_key(server->display, key);
    double note = 0;
    for (int i = 0; i < 10 && note < 0.95; ++i, pause_ms(50))
      note = std::max(note, sign_shown(grab(server->display, w), Signs{"", "NO SOUND DEVICE"}));
    EXPECT_GT(note, 0.95) << XKeysymToString(key);
  }
  ASSERT_EQ(end_by_close(w), 0);
  EXPECT_EQ(read_text(settings_file()), "[window]\nvolume = 50\n");
  EXPECT_NE(read_text(dir / "err.txt").find("vormix: no sound: "), std::string::npos) << read_text(dir / "err.txt");
}

// The test's X server has no window manager, as a kiosk has none: fullscreen is the window
// itself covering the screen, with the whole picture in it, and F11 gives the window back.
TEST_F(WindowRun, WithoutAWindowManagerFullscreenCoversTheScreenWithTheWholePicture) {
  const auto geometry = [&](Window w) {
    pause_ms(400);
    XWindowAttributes a{};
    XGetWindowAttributes(server->display, w, &a);
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(server->display, w, DefaultRootWindow(server->display), 0, 0, &x, &y, &child);
    return std::array<int, 4>{x, y, a.width, a.height};
  };
  // Lit pixels in each quarter of the picture: all of it drawn, not only its top-left part.
  const auto whole_picture = [&](Window w) {
    const Picture p = grab(server->display, w);
    std::array<size_t, 4> lit{};
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x)
        lit[static_cast<size_t>((y >= SCREEN_HEIGHT / 2) * 2 + (x >= SCREEN_WIDTH / 2))] +=
            p[static_cast<size_t>(y * SCREEN_WIDTH + x)] != 0;
    return std::all_of(lit.begin(), lit.end(), [](size_t n) { return n > 200; });
  };
  const std::array<int, 4> screen = {0, 0, DisplayWidth(server->display, 0), DisplayHeight(server->display, 0)};

  start({"--fullscreen", "--start", "0"});
  Window w = window();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(geometry(w), screen);
  EXPECT_TRUE(whole_picture(w));
  focus(server->display, w);
  send_key(server->display, XK_F11);
  const std::array<int, 4> windowed = geometry(w);
  EXPECT_EQ(windowed[2], 640) << "--scale 2";
  EXPECT_EQ(windowed[3], 480);
  EXPECT_TRUE(whole_picture(w));
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");

  // Made fullscreen with F11 and closed so, the settings file keeps it; the next start is so.
  write_settings("[window]\n");
  program = Child{};
  start({"--start", "0"});
  w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(300);
  send_key(server->display, XK_F11);
  EXPECT_EQ(geometry(w), screen);
  EXPECT_TRUE(whole_picture(w));
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  EXPECT_EQ(read_text(settings_file()), "[window]\nfullscreen = true\n");
}

TEST_F(WindowRun, FullscreenAndVolumeChangedInTheWindowAreInTheFileAfterAClose) {
  const std::string mine = "# my settings\n[window]\n; loud\nvolume = 100   ; as loud as it goes\nscale = 2\n\n[keys]\n"
                           "# keep the arrows\n";
  write_settings(mine);
  start({}, false);
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(500);
  send_key(server->display, XK_F9);
  send_key(server->display, XK_F9);
  pause_ms(200);
  // The note of the new volume stands over the picture for a second.
  double note = 0;
  for (int i = 0; i < 10 && note < 0.95; ++i, pause_ms(50))
    note = std::max(note, sign_shown(grab(server->display, w), Signs{"", "VOLUME 80%"}));
  EXPECT_GT(note, 0.95);
  pause_ms(1500);
  EXPECT_LT(sign_shown(grab(server->display, w), Signs{"", "VOLUME 80%"}), 0.5) << "the note has gone";
  send_key(server->display, XK_F11);
  pause_ms(300);
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  // The player's comments and order stay; the new values are where the old were, or added to
  // the section.
  EXPECT_EQ(read_text(settings_file()),
            "# my settings\n[window]\n; loud\nvolume = 80   ; as loud as it goes\nscale = 2\nfullscreen = true\n\n"
            "[keys]\n# keep the arrows\n");
  // Nothing else is left beside it.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(settings_file().parent_path())) ++files;
  EXPECT_EQ(files, 1u);

  // The next start takes them: muting and going back to the window are kept too.
  program = Child{};
  start({}, false);
  const Window again = window();
  ASSERT_NE(again, 0u);
  focus(server->display, again);
  pause_ms(500);
  send_key(server->display, XK_F8);
  send_key(server->display, XK_F11);
  pause_ms(300);
  ASSERT_EQ(end_by_close(again), 0) << read_text(dir / "err.txt");
  const std::string after = read_text(settings_file());
  EXPECT_NE(after.find("fullscreen = false\n"), std::string::npos) << after;
  EXPECT_NE(after.find("mute = true\n"), std::string::npos) << after;
  EXPECT_NE(after.find("volume = 80   ; as loud"), std::string::npos) << after;
}

// Settings changed in the window that are not written back: a read-only file is the player's
// choice, said once, status 0; a file that must not be written is said, status 1. Either is left
// exactly as it was.
TEST_F(WindowRun, SettingsThatAreNotWrittenBackAreSaidOnceWithTheirStatus) {
  struct Case {
    const char* what;
    std::string text;
    fs::perms mode;
    int status;
    std::string err;  // "{file}" stands for the settings file
  };
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const std::vector<Case> cases = {
      {"read-only", "[window]\nvolume = 100\n", read_only, 0,
       "vormix: {file} is read-only: the settings changed in the window are not written back\n"},
      {"no settings file", "[window]\nvolume = 100\nroot:x:0:0:root:/root:/bin/bash\n",
       fs::perms::owner_read | fs::perms::owner_write, 1,
       "vormix: {file}:3: not a setting (key = value) nor a [section]; ignored\n"
       "vormix: settings not kept: {file}: not all settings (line 3 is none), so it is left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_settings(c.text);
    fs::permissions(settings_file(), c.mode);
    program = Child{};
    start({});
    const Window w = window();
    ASSERT_NE(w, 0u);
    focus(server->display, w);
    pause_ms(500);
    send_key(server->display, XK_F9);
    pause_ms(300);
    EXPECT_EQ(end_by_close(w), c.status);
    std::string expected = c.err;
    for (size_t at; (at = expected.find("{file}")) != std::string::npos;) expected.replace(at, 6, settings_file().string());
    EXPECT_EQ(read_text(dir / "err.txt"), expected);
    EXPECT_EQ(read_text(settings_file()), c.text);
    fs::permissions(settings_file(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(WindowRun, AMalformedSettingsFileGivesOneLineAndTheGamePlays) {
  write_settings("[window]\nvolume = loud\n");
  start({});
  const Window w = window();
  ASSERT_NE(w, 0u);
  pause_ms(1500);
  const Picture shown = grab(server->display, w);
  const Match m = best_headless_match(shown, reference_dir(), {}, 0, periods_since_start() + 1);
  EXPECT_GT(m.likeness, 0.98);
  EXPECT_GT(m.retrace, 30u);
  ASSERT_EQ(end_by_close(w), 0);
  EXPECT_EQ(read_text(dir / "err.txt"), "vormix: " + settings_file().string() +
                                            ":2: volume: \"loud\" is not a whole number from 0 to 100; using 100\n");
}

TEST_F(WindowRun, ThePauseSignIsOnTheWindowButNotInTheScreenshots) {
  start({"--screenshot", (dir / "end.png").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(800);
  send_key(server->display, XK_Pause);
  pause_ms(400);
  const Signs paused{"PRESS PAUSE TO GO ON", ""};
  const WindowPixels wp = grab_window(server->display, w);
  const Picture shown = downscale(wp, picture_rect(wp.w, wp.h, false, false));
  EXPECT_GT(sign_shown(shown, paused), 0.95);
  send_key(server->display, XK_F12);
  pause_ms(500);
  // The window says the screenshot was saved; the screenshot does not.
  const Signs saved{"PRESS PAUSE TO GO ON", "SCREENSHOT SAVED"};
  EXPECT_GT(sign_shown(grab(server->display, w), saved), 0.95);
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  const Picture f12 = read_png(dir / "dos" / "SHOT0001.PNG");
  const Picture end = read_png(dir / "end.png");
  ASSERT_FALSE(f12.empty());
  ASSERT_FALSE(end.empty());
  EXPECT_LT(sign_shown(f12, paused), 0.5);
  EXPECT_LT(sign_shown(end, paused), 0.5);
  EXPECT_LT(sign_shown(f12, Signs{"", "SCREENSHOT SAVED"}), 0.5);
  // Apart from the sign, they show what the window showed.
  std::vector<uint32_t> layer;
  draw_signs(paused, layer);
  size_t outside = 0, same = 0;
  for (size_t i = 0; i < layer.size(); ++i)
    if (layer[i] == 0) {
      ++outside;
      same += f12[i] == shown[i] && end[i] == shown[i];
    }
  EXPECT_GT(static_cast<double>(same) / static_cast<double>(outside), 0.99);
}

TEST_F(WindowRun, IntegerScalingIn4To3GivesWholeLineHeightsAndA4To3Width) {
  struct Size {
    int scale;        // --scale
    int resize_w, resize_h;  // then the window resized to this (0: not)
    int lines;        // window lines a picture line
  };
  for (const Size size : {Size{2, 0, 0, 2}, Size{3, 0, 0, 3}, Size{2, 1100, 1000, 4}}) {
    program = Child{};
    start({"--scale", std::to_string(size.scale), "--integer-scale", "--start", "1"}, false);
    const Window w = window();
    ASSERT_NE(w, 0u) << size.lines;
    if (size.resize_w > 0) {
      XMoveResizeWindow(server->display, w, 0, 0, static_cast<unsigned>(size.resize_w), static_cast<unsigned>(size.resize_h));
      XFlush(server->display);
    }
    pause_ms(1200);  // in the start pause: the maze stands still
    const WindowPixels wp = grab_window(server->display, w);

    const Rect r = picture_rect(wp.w, wp.h, false, true);
    const int n = r.h / SCREEN_HEIGHT;
    EXPECT_EQ(wp.w, size.resize_w > 0 ? size.resize_w : 320 * size.scale);
    EXPECT_EQ(wp.h, size.resize_h > 0 ? size.resize_h : 240 * size.scale);
    EXPECT_EQ(r.h, SCREEN_HEIGHT * n) << size.lines;
    EXPECT_LE(std::abs(3 * r.w - 4 * r.h), 2) << size.lines << ": " << r.w << " x " << r.h;
    EXPECT_EQ(n, size.lines);
    // Every picture line is n window lines alike; outside the picture all is black.
    int runs_broken = 0, lit_outside = 0;
    for (int y = 0; y < wp.h; ++y)
      for (int x = 0; x < wp.w; ++x) {
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (!inside) {
          lit_outside += wp.at(x, y) != 0;
          continue;
        }
        const int first = r.y + (y - r.y) / n * n;
        runs_broken += wp.at(x, y) != wp.at(x, first);
      }
    EXPECT_EQ(runs_broken, 0) << size.lines;
    EXPECT_EQ(lit_outside, 0) << size.lines;
    // Sharp columns: every pixel in the picture is a colour of the picture, none blended.
    const Picture shown = downscale(wp, r);
    const Match m = best_headless_match(shown, reference_dir(), {}, 1, periods_since_start() + 1, 1);
    EXPECT_GT(m.likeness, 0.98) << size.lines;
    std::vector<uint32_t> colours(shown.begin(), shown.end());
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    int blended = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) blended += !std::binary_search(colours.begin(), colours.end(), wp.at(x, y));
    EXPECT_EQ(blended, 0) << size.lines;
    EXPECT_EQ(end_by_close(w), 0);
  }
}

TEST_F(WindowRun, AScaleTooLargeForTheScreenBecomesTheLargestThatFits) {
  start({"--scale", "16"}, false);
  const Window w = window();
  ASSERT_NE(w, 0u);
  XWindowAttributes a{};
  XGetWindowAttributes(server->display, w, &a);
  // The screen is 1280 x 1024; nine tenths of it hold 3 x 320 by 240.
  EXPECT_EQ(a.width, 960);
  EXPECT_EQ(a.height, 720);
  EXPECT_EQ(end_by_close(w), 0);
  EXPECT_EQ(read_output(dir / "err.txt"),
            "vormix: --scale 16 is too large for the screen (1280 x 1024); using 3, the largest that fits\n");
}

// ---- Replays in the window: speed, the game saved so far, taking over ------------------------

fs::path golden_replay(const char* name) { return fs::path(VORMIX_TEST_DATA) / "replays" / (std::string(name) + ".vrp"); }

Replay read_replay(const fs::path& path) {
  Replay r;
  std::string error;
  EXPECT_TRUE(read_replay_file(path.string(), r, error)) << error;
  return r;
}

// The signs of a replay's line alone.
Signs status_sign(const std::string& line) {
  Signs s;
  s.status = line;
  return s;
}

// The events of `r` stamped before `end`.
std::vector<ReplayEvent> events_before(const Replay& r, uint64_t end) {
  std::vector<ReplayEvent> out;
  for (const ReplayEvent& e : r.events)
    if (e.stamp < end) out.push_back(e);
  return out;
}

class WindowReplay : public WindowRun {
 protected:
  fs::path data() const { return dir / "data" / "vormix-man"; }
  fs::path saved(int n) const {
    const std::string number = std::to_string(n);
    return data() / ("GAME" + std::string(4 - std::min<size_t>(4, number.size()), '0') + number + ".VRP");
  }
  void play(const fs::path& replay) {
    start_exactly({"--scale", "2", "--play", replay.string()}, {"XDG_DATA_HOME=" + (dir / "data").string()});
  }
  // Whether the window shows `note` within `ms`.
  bool note_shown(Window w, const std::string& note, int ms = 1500) {
    for (const auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until; pause_ms(20))
      if (sign_shown(grab(server->display, w), Signs{"", note}) > 0.995) return true;
    return false;
  }
  // F5, and the replay it saved as the n-th.
  Replay save(Window w, int n) {
    send_key(server->display, XK_F5);
    const std::string line = "vormix: replay written to " + saved(n).string() + "\n";
    bool said = false;
    for (const auto until = Clock::now() + std::chrono::seconds(10); !said && Clock::now() < until; pause_ms(20))
      said = read_text(dir / "err.txt").find(line) != std::string::npos;
    EXPECT_TRUE(said) << read_text(dir / "err.txt");
    EXPECT_TRUE(note_shown(w, "REPLAY SAVED")) << read_text(dir / "err.txt");
    return read_replay(saved(n));
  }
  // The status of playing `replay` headless.
  int play_headless(const fs::path& replay) {
    Child c = spawn({program_under_test(), "--headless", "--play", replay.string()}, {}, dir / "headless.out",
                    dir / "headless.err");
    const int status = wait_ms(c, 120000).value_or(-1);
    EXPECT_EQ(status, 0) << replay << ": " << read_text(dir / "headless.err");
    return status;
  }
  // Whether the sound the window made from now on for `ms` is silence.
  bool silent_for(int ms) {
    const fs::path audio = dir / "audio.raw";
    const uintmax_t from = fs::file_size(audio);
    pause_ms(ms);
    const std::string bytes = read_text(audio);
    EXPECT_GT(bytes.size(), from + 2 * 48 * ms / 2) << "the device took no sound";
    return bytes.find_first_not_of('\0', from) == std::string::npos;
  }
  // A replay the window saved is the golden game up to its end: the same input before it, the
  // same checks on the way, and it plays back to its end.
  void expect_prefix(const Replay& golden, const Replay& r, const char* what) {
    const uint64_t end = platform::retrace_start(r.final_retrace);
    EXPECT_EQ(events_before(r, end), events_before(golden, end)) << what;
    std::vector<ReplayCheck> checks;
    for (const ReplayCheck& c : golden.checks)
      if (c.retrace <= r.final_retrace) checks.push_back(c);
    EXPECT_EQ(r.checks, checks) << what;
    EXPECT_EQ(r.seed, golden.seed) << what;
    EXPECT_EQ(r.high_score, golden.high_score) << what;
  }
};

// From a quarter to eight times real time, as the note says, with the sound left out away from
// real time; F5 keeps the game played so far, wherever the playback stands.
TEST_F(WindowReplay, SpeedKeysPlayAReplayFromAQuarterToEightTimesRealTimeAndF5SavesTheGameSoFar) {
  const Replay golden = read_replay(golden_replay("level_13"));
  play(golden_replay("level_13"));
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(1000);
  std::vector<Replay> kept;
  kept.push_back(save(w, 1));
  for (int i = 0; i < 3; ++i, pause_ms(100)) send_key(server->display, XK_equal);
  EXPECT_TRUE(note_shown(w, "SPEED 8X"));
  EXPECT_TRUE(silent_for(500)) << "sound at 8x";
  kept.push_back(save(w, 2));
  pause_ms(1000);
  kept.push_back(save(w, 3));
  for (int i = 0; i < 5; ++i, pause_ms(100)) send_key(server->display, XK_minus);
  EXPECT_TRUE(note_shown(w, "SPEED 1/4X"));
  EXPECT_TRUE(silent_for(300)) << "sound at 1/4x";
  kept.push_back(save(w, 4));
  pause_ms(2000);
  kept.push_back(save(w, 5));
  EXPECT_EQ(end_by_close(w), 4) << read_text(dir / "err.txt");
  // A second at 8x is 480 display periods, two seconds at a quarter 30; the note's wait is on top.
  const uint64_t fast = kept[2].final_retrace - kept[1].final_retrace;
  const uint64_t slow = kept[4].final_retrace - kept[3].final_retrace;
  EXPECT_GT(fast, 420u);
  EXPECT_LT(fast, 720u);
  EXPECT_GT(slow, 25u);
  EXPECT_LT(slow, 60u);
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string what = "GAME000" + std::to_string(i + 1);
    expect_prefix(golden, kept[i], what.c_str());
    if (i > 0) {
      EXPECT_GT(kept[i].final_retrace, kept[i - 1].final_retrace) << what;
    }
  }
  play_headless(saved(5));
}

// The player's own keys do not reach a replay it plays, at any speed: it ends where it was
// recorded to end, in its recorded state.
TEST_F(WindowReplay, AReplayPlayedAtEightTimesIgnoresThePlayersKeysAndEndsAsRecorded) {
  play(golden_replay("ends_in_game"));
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(300);
  for (int i = 0; i < 3; ++i, pause_ms(100)) send_key(server->display, XK_equal);
  for (const KeySym key : {XK_1, XK_Left, XK_Up, XK_space, XK_q, XK_Right})
    for (int i = 0; i < 5; ++i, pause_ms(100)) send_key(server->display, key);
  const auto status = wait_ms(program, 60000);
  EXPECT_EQ(status.value_or(-1), 0) << read_text(dir / "err.txt");
}

// F6 ends the replay's input at the moment shown: the player plays on from there, and the game
// saved is the replay's input up to then and the player's after.
TEST_F(WindowReplay, TakingOverAReplayLetsThePlayerPlayOnAndTheSavedGameHoldsBoth) {
  const Replay golden = read_replay(golden_replay("two_players"));
  play(golden_replay("two_players"));
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(1500);
  send_key(server->display, XK_F6);
  EXPECT_TRUE(note_shown(w, "YOUR GAME FROM HERE"));
  const std::string says = "replay " + golden_replay("two_players").string() + " taken over at retrace ";
  const std::string err = read_text(dir / "err.txt");
  const size_t at = err.find(says);
  ASSERT_NE(at, std::string::npos) << err;
  const uint64_t taken = std::stoull(err.substr(at + says.size()));
  for (const KeySym key : {XK_1, XK_Left, XK_Up, XK_Right})
    for (int i = 0; i < 3; ++i, pause_ms(80)) send_key(server->display, key);
  pause_ms(300);
  const Replay r = save(w, 1);
  EXPECT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  const uint64_t until = platform::retrace_start(taken + 1);
  EXPECT_EQ(events_before(r, until), events_before(golden, until));
  size_t mine = 0;
  for (const ReplayEvent& e : r.events) mine += e.stamp >= until && e.kind == platform::InputEvent::Kind::key;
  EXPECT_EQ(mine, 12u);
  play_headless(saved(1));
}

// A replay taken over becomes a practice run: its recording (--record's file, and F5's) is marked
// as practice with the level and men a game starts with, since the replay was none, and plays back
// to the state the window's run ended in, a game begun after the take-over and a return with the
// rewind key included. It scored above the player's best, yet VORMIX.EXE's best stays, and the
// closing notice says so.
TEST_F(WindowReplay, ARunTakenOverIsAPracticeRunThatPlaysBackAndKeepsNoBestScore) {
  fs::create_directories(data());
  std::ofstream(data() / "VORMIX.EXE", std::ios::binary) << fresh_program_file(0);
  const std::string best_before = read_text(data() / "VORMIX.EXE");
  const fs::path recorded = dir / "taken.vrp";
  start_exactly({"--scale", "2", "--play", golden_replay("attract_demo").string(), "--record", recorded.string(),
                 "--dump-state", (dir / "end.json").string()},
                {"XDG_DATA_HOME=" + (dir / "data").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(2500);  // on the title, which takes keys from display period 100 or so
  send_key(server->display, XK_F6);
  EXPECT_TRUE(note_shown(w, "YOUR GAME FROM HERE"));
  EXPECT_NE(read_text(dir / "err.txt").find("as practice"), std::string::npos) << read_text(dir / "err.txt");
  send_key(server->display, XK_1);
  pause_ms(1000);
  // The hero eats his way to the left once the level tune has played.
  send_key(server->display, XK_Left);
  pause_ms(5000);
  // Practice's rewind key works from the take-over on.
  const KeyCode backspace = XKeysymToKeycode(server->display, XK_BackSpace);
  XTestFakeKeyEvent(server->display, backspace, True, 0);
  XFlush(server->display);
  pause_ms(1000);
  XTestFakeKeyEvent(server->display, backspace, False, 0);
  XFlush(server->display);
  send_key(server->display, XK_Up);
  pause_ms(1000);
  const Replay kept = save(w, 1);
  ASSERT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");

  const std::string text = read_text(recorded);
  EXPECT_EQ(text.rfind("VORMIX-REPLAY 3\n", 0), 0u) << text.substr(0, 200);
  const Replay r = read_replay(recorded);
  EXPECT_EQ(r.practice, (PracticeStart{1, 3}));
  EXPECT_EQ(kept.practice, (PracticeStart{1, 3}));
  ASSERT_EQ(r.rewinds.size(), 1u) << text;
  EXPECT_GT(r.rewinds[0].at, r.rewinds[0].to + 90) << text;
  size_t keys = 0;
  for (const ReplayEvent& e : r.events) keys += e.kind == platform::InputEvent::Kind::key;
  EXPECT_EQ(keys, 3u) << "the player's 1, Left and Up";
  // Its final state is the window's: played back with the practice mark, the run ends there.
  EXPECT_EQ(play_headless(recorded), 0);
  EXPECT_NE(read_text(dir / "headless.out").find("A replay of a practice run"), std::string::npos)
      << read_text(dir / "headless.out");
  EXPECT_EQ(play_headless(saved(1)), 0);

  // Above the player's best of 0, which stays.
  const auto end = nlohmann::json::parse(read_text(dir / "end.json"));
  EXPECT_GT(end["score"].get<int>(), 0) << "the hero ate nothing: " << text;
  EXPECT_EQ(read_text(data() / "VORMIX.EXE"), best_before);
  EXPECT_NE(read_output(dir / "out.txt").find("A practice run taken over from a replay"), std::string::npos)
      << read_output(dir / "out.txt");
}

// A game played in the window is kept in memory, whether or not --record writes it too: F5 saves
// it at any moment, and the --record file is still written at the end.
TEST_F(WindowReplay, F5KeepsAGamePlayedInTheWindowAndRecordStillWritesItsFile) {
  start({"--start", "1", "--record", (dir / "game.vrp").string()}, true, {"XDG_DATA_HOME=" + (dir / "data").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(500);
  for (const KeySym key : {XK_Left, XK_Up, XK_Right, XK_Down})
    for (int i = 0; i < 3; ++i, pause_ms(150)) send_key(server->display, key);
  const Replay first = save(w, 1);
  send_key(server->display, XK_Pause);
  pause_ms(300);
  const Replay second = save(w, 2);
  send_key(server->display, XK_Pause);
  pause_ms(500);
  EXPECT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  const Replay whole = read_replay(dir / "game.vrp");
  EXPECT_GE(first.events.size(), 12u);
  expect_prefix(whole, first, "GAME0001");
  expect_prefix(whole, second, "GAME0002");
  play_headless(saved(1));
  play_headless(saved(2));
  play_headless(dir / "game.vrp");
}

// Paused, the viewer steps a display period forward and back, seeks 10 s and jumps to the marks;
// the line under the picture says where it stands, and the game saved from any of those moments
// is the golden game up to there.
TEST_F(WindowReplay, PausedTheViewerStepsSeeksAndJumpsToTheMarksAndSaysWhereItStands) {
  const Replay golden = read_replay(golden_replay("level_13"));
  const std::vector<ViewerMark> marks = replay_marks(golden, golden.final_retrace);
  play(golden_replay("level_13"));
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(1000);
  send_key(server->display, XK_Pause);
  pause_ms(300);
  int saves = 0;
  // Where the playback stands: the game saved there ends in the next display period.
  const auto here = [&] {
    const Replay r = save(w, ++saves);
    expect_prefix(golden, r, ("GAME000" + std::to_string(saves)).c_str());
    return r.final_retrace - 1;
  };
  const auto keys = [&](KeySym key, int times) {
    for (int i = 0; i < times; ++i, pause_ms(150)) send_key(server->display, key);
    pause_ms(300);
  };
  const uint64_t start = here();
  ReplayViewer shown;
  shown.last = golden.final_retrace - 1;
  shown.shown = start;
  EXPECT_GT(sign_shown(grab(server->display, w), status_sign(viewer_status(shown, 100))), 0.995) << viewer_status(shown, 100);
  keys(XK_period, 3);
  const uint64_t stepped = here();
  // While the game waits for its timer, the next period it looks at may be a few on.
  EXPECT_GE(stepped, start + 3);
  EXPECT_LE(stepped, start + 12);
  shown.shown = stepped;
  EXPECT_GT(sign_shown(grab(server->display, w), status_sign(viewer_status(shown, 100))), 0.995) << viewer_status(shown, 100);
  keys(XK_comma, 2);
  const uint64_t back = here();
  EXPECT_LT(back, stepped);
  EXPECT_GE(back + 8, stepped);
  keys(XK_End, 3);
  const ViewerMark* next = mark_after(marks, back);
  for (int i = 0; i < 2 && next != nullptr; ++i) next = mark_after(marks, next->retrace);
  ASSERT_NE(next, nullptr);
  const uint64_t marked = here();
  EXPECT_EQ(marked, next->retrace);
  keys(XK_Home, 1);
  const uint64_t previous = here();
  EXPECT_EQ(previous, mark_before(marks, marked)->retrace);
  keys(XK_Next, 1);
  const uint64_t ahead = here();
  EXPECT_GE(ahead, previous + 600);
  EXPECT_LE(ahead, previous + 604);
  keys(XK_Prior, 2);
  const uint64_t behind = here();
  ASSERT_GT(ahead, 1200u);
  EXPECT_GE(behind, ahead - 1200);
  EXPECT_LE(behind, ahead - 1196);
  EXPECT_EQ(window_title(server->display, w), "VORMIX MAN (paused)") << "still paused";
  EXPECT_EQ(end_by_close(w), 4) << read_text(dir / "err.txt");
}

// Seeks back and forward in the window leave the playback exact: it ends where it was recorded to
// end, in its recorded state, through every recorded check.
TEST_F(WindowReplay, AfterSeeksBackAndForwardAReplayStillEndsAsRecorded) {
  play(golden_replay("ends_in_game"));
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(1000);
  for (const KeySym key : {XK_End, XK_Next, XK_Next, XK_Next, XK_Prior, XK_Prior, XK_Prior, XK_Prior, XK_Prior, XK_Home,
                           XK_End, XK_End, XK_Prior, XK_equal, XK_equal, XK_equal}) {
    send_key(server->display, key);
    pause_ms(200);
  }
  const auto status = wait_ms(program, 60000);
  EXPECT_EQ(status.value_or(-1), 0) << read_text(dir / "err.txt");
}

// F5 in a practice run that went back keeps its straight history, marked as practice: it plays
// back to its end.
TEST_F(WindowReplay, F5InAPracticeRunThatWentBackKeepsAReplayThatPlaysBack) {
  start({"--practice", "--level", "3"}, true, {"XDG_DATA_HOME=" + (dir / "data").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  focus(server->display, w);
  pause_ms(1500);
  for (const KeySym key : {XK_Left, XK_Up, XK_Right})
    for (int i = 0; i < 3; ++i, pause_ms(150)) send_key(server->display, key);
  const KeyCode back = XKeysymToKeycode(server->display, XK_BackSpace);
  XTestFakeKeyEvent(server->display, back, True, 0);
  XFlush(server->display);
  pause_ms(400);
  XTestFakeKeyEvent(server->display, back, False, 0);
  XFlush(server->display);
  pause_ms(300);
  send_key(server->display, XK_Down);
  pause_ms(300);
  const Replay r = save(w, 1);
  EXPECT_EQ(end_by_close(w), 0) << read_text(dir / "err.txt");
  ASSERT_TRUE(r.practice.has_value());
  EXPECT_EQ(r.practice->level, 3);
  EXPECT_TRUE(r.rewinds.empty());
  // Going back 1.2 s took the last of the nine keys before it out of the game's history.
  size_t keys = 0;
  for (const ReplayEvent& e : r.events) keys += e.kind == platform::InputEvent::Kind::key;
  EXPECT_GE(keys, 1u);
  EXPECT_LT(keys, 10u);
  play_headless(saved(1));
}

// ---- Sound, as tools/sound_check hears it ---------------------------------------------------

// What a run with --stats says of its sound: the longest delay from a speaker change to its
// samples leaving the queue, and what the queue did.
struct QueueStats {
  double worst_delay_ms = 0;
  uint64_t trims = 0, refills = 0, dry = 0;
  double device_pace = 0;  // the device's clock against the program's
};

std::optional<QueueStats> queue_stats(const std::string& err) {
  const size_t at = err.find("at most ");
  if (at == std::string::npos) return std::nullopt;
  QueueStats q;
  unsigned long long changes = 0, t = 0, r = 0, d = 0;
  if (std::sscanf(err.c_str() + at,
                  "at most %lf ms, over %llu changes; queue trimmed %llu times, refilled %llu times, ran dry in a sound "
                  "%llu times; device clock %lf",
                  &q.worst_delay_ms, &changes, &t, &r, &d, &q.device_pace) != 6)
    return std::nullopt;
  q.trims = t;
  q.refills = r;
  q.dry = d;
  return q;
}

// The keys of a golden game up to `last` display periods, as a --keys script.
std::string golden_keys(const std::string& name, uint64_t last) {
  std::ifstream in(fs::path(VORMIX_TEST_DATA) / "replays" / (name + ".vrp"));
  std::string line, script;
  while (std::getline(in, line)) {
    unsigned long long retrace = 0;
    unsigned scan = 0, ch = 0;
    if (std::sscanf(line.c_str(), "key %llu %x %x", &retrace, &scan, &ch) != 3 || retrace > last) continue;
    const std::string key = scan == 0x48 ? "up" : scan == 0x50 ? "down" : scan == 0x4b ? "left" : scan == 0x4d ? "right"
                                                                                                  : std::string(1, static_cast<char>(ch));
    script += (script.empty() ? "" : ",") + std::to_string(retrace) + ":" + key;
  }
  return script;
}

// The checks every capture of the speaker passes.
void expect_clean(const sound_check::Report& r, const std::string& what) {
  SCOPED_TRACE(what + ": " + sound_check::to_json(r));
  EXPECT_GT(r.starts, 20);
  EXPECT_LE(r.worst_jump, 0.25) << "a step to or from silence";
  EXPECT_GE(r.shortest_fade_ms, 1.0);
  EXPECT_GE(r.worst_change_ratio, 0.98) << "a short half-period at a change of pitch";
  EXPECT_LE(std::abs(r.worst_pitch_cents), 5.0);
  EXPECT_GT(r.pitched_notes, 50);
  EXPECT_LE(r.worst_non_harmonic_db, -60.0);
  EXPECT_GT(r.spectral_notes, 20);
}

// The longest a speaker change may wait to leave the queue: the most the queue is let hold (21 ms
// of a steady tone) and a device pull (10 ms), with room for late looks on a loaded machine. A
// queue that stopped following a device 3 % slow would grow by 30 ms every second.
constexpr double WORST_DELAY_MS = 60;

struct Heard {
  sound_check::Report report;
  QueueStats queue;
};

// A replay played in a window of its own; `env` changes its environment.
struct Playing {
  std::string name;
  fs::path replay;
  std::vector<std::string> env;
};

class WindowSound : public WindowRun {
 protected:
  // Plays the replays in windows of their own, all at once, with the disk sound driver; what
  // each one's device took, and what its --stats said of the queue. The runs in which the
  // device ran dry (the program held up for longer than the queue lasts, on a loaded machine)
  // are tried again, twice at most.
  std::vector<Heard> play(const std::vector<Playing>& runs, int seconds) {
    std::vector<Heard> heard(runs.size());
    std::vector<Child> children(runs.size());
    std::vector<bool> again(runs.size(), true);
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (size_t i = 0; i < runs.size(); ++i) {
        if (!again[i]) continue;
        const Playing& r = runs[i];
        const fs::path folder = dir / r.name;
        fs::create_directories(folder);
        std::vector<std::string> changes = {"DISPLAY=" + server->display_name, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
                                            "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (folder / "audio.raw").string(),
                                            "XDG_DATA_HOME=" + (folder / "data").string()};
        changes.insert(changes.end(), r.env.begin(), r.env.end());
        // The windows take the focus from each other: none may pause for that.
        children[i] = spawn({VORMIX_BINARY, "--play", r.replay.string(), "--scale", "2", "--stats", "--no-pause-on-focus-loss"},
                            changes, folder / "out.txt", folder / "err.txt");
      }
      for (size_t i = 0; i < runs.size(); ++i) {
        if (!again[i]) continue;
        const Playing& r = runs[i];
        const fs::path folder = dir / r.name;
        const auto status = wait_ms(children[i], (seconds + 60) * 1000);
        testing::stop_child(children[i]);
        const std::string err = read_text(folder / "err.txt");
        EXPECT_EQ(status.value_or(-1), 0) << r.name << ": " << err;
        const auto stats = queue_stats(err);
        EXPECT_TRUE(stats.has_value()) << r.name << ": " << err;
        std::vector<float> samples;
        int rate = 0;
        std::string error;
        EXPECT_TRUE(sound_check::read_samples((folder / "audio.raw").string(), 48000, samples, rate, error)) << error;
        heard[i] = {sound_check::check(samples, rate), stats.value_or(QueueStats{})};
        again[i] = heard[i].queue.dry != 0;
      }
    }
    return heard;
  }
  // A replay of `args` recorded by the headless program.
  fs::path record(const std::string& name, const std::vector<std::string>& args) {
    const fs::path path = dir / (name + ".vrp");
    // The high score of a fresh VORMIX.EXE, as the golden games start with.
    fs::create_directories(dir / "fresh");
    std::ofstream(dir / "fresh" / "VORMIX.EXE", std::ios::binary) << fresh_program_file(10);
    std::vector<std::string> argv = {VORMIX_BINARY, "--headless", "--dir", (dir / "fresh").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--record", path.string()});
    Child recording = spawn(argv, {}, "/dev/null", dir / "record.err");
    EXPECT_EQ(wait_ms(recording, 60000).value_or(-1), 0) << read_text(dir / "record.err");
    testing::stop_child(recording);
    return path;
  }
  static void print(const std::string& what, const Heard& h) {
    std::printf("%s: %s; sound delay at most %.1f ms; queue trimmed %llu, refilled %llu, ran dry %llu; device clock %.4f\n",
                what.c_str(), sound_check::to_json(h.report).c_str(), h.queue.worst_delay_ms,
                static_cast<unsigned long long>(h.queue.trims), static_cast<unsigned long long>(h.queue.refills),
                static_cast<unsigned long long>(h.queue.dry), h.queue.device_pace);
  }
};

// 20 s of a one-player game with the level-start tune, the bonus tune (the score passing the
// high score of a fresh VORMIX.EXE) and the death tune: every start and end fades, pitch changes
// keep whole half-periods, every note is in tune and clean, and no change waits in the queue
// longer than it may.
TEST_F(WindowSound, AGameWithEveryTuneSoundsWithoutAClick) {
  // The golden one-player game's keys up to display period 600; caught standing still at
  // about 880.
  const fs::path game = record("game", {"--seed", "5", "--keys", golden_keys("one_player", 600), "--frames", "1200"});
  const Heard heard = play({{"game", game, {}}}, 20).at(0);
  expect_clean(heard.report, "game");
  EXPECT_EQ(heard.queue.dry, 0u);
  EXPECT_GT(heard.queue.worst_delay_ms, 0.0);
  EXPECT_LE(heard.queue.worst_delay_ms, WORST_DELAY_MS);
  for (int divisor : {2416, 1522, 9122})  // the level-start, bonus and death tunes
    EXPECT_EQ(std::count(heard.report.divisors.begin(), heard.report.divisors.end(), divisor), 1) << divisor;
  print("game", heard);
}

// The energy at frequency `hz` in `s`: the Goertzel filter of one bin over blocks of 16384 samples
// under a Blackman-Harris window (its side lobes far down, so that nearby notes stay out), their
// powers added, so that notes heard at different moments do not cancel.
double magnitude_at(const std::vector<float>& s, double hz, int rate) {
  constexpr size_t BLOCK = 16384;
  const double pi = std::acos(-1.0), w = 2 * pi * hz / rate, k = 2 * std::cos(w);
  double power = 0;
  for (size_t start = 0; start + BLOCK <= s.size(); start += BLOCK) {
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < BLOCK; ++i) {
      const double x = 2 * pi * static_cast<double>(i) / BLOCK;
      const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
      const double s0 = s[start + i] * window + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    power += s1 * s1 + s2 * s2 - k * s1 * s2;
  }
  return std::sqrt(power);
}

// The speaker sound, set in the settings file: the same demonstration game heard clean and through
// the speaker, side by side. The game's lowest note comes out as far down as the cone's high-pass
// puts it (-18 dB at 147 Hz) and a note of its middle range (494 Hz) as loud as the clean sound,
// within the 3 dB by which two real-time captures differ (their queues are trimmed and refilled
// at other moments). The filter's response itself is measured exactly in speaker_cone_test.
TEST_F(WindowSound, TheSpeakerSoundIsTheCleanSoundThroughTheConesResponse) {
  const fs::path demo = record("demo", {"--seed", "5", "--start", "0", "--frames", "900"});
  fs::create_directories(dir / "speaker-config" / "vormix-man");
  std::ofstream(dir / "speaker-config" / "vormix-man" / "vormix.conf") << "[window]\nsound = speaker\n";
  const std::vector<Heard> heard =
      play({{"clean", demo, {}}, {"speaker", demo, {"XDG_CONFIG_HOME=" + (dir / "speaker-config").string()}}}, 15);
  ASSERT_EQ(heard.size(), 2u);
  std::vector<float> clean, speaker;
  int rate = 0;
  std::string error;
  ASSERT_TRUE(sound_check::read_samples((dir / "clean" / "audio.raw").string(), 48000, clean, rate, error)) << error;
  ASSERT_TRUE(sound_check::read_samples((dir / "speaker" / "audio.raw").string(), 48000, speaker, rate, error)) << error;
  const std::vector<int>& divisors = heard[0].report.divisors;
  ASSERT_FALSE(divisors.empty()) << sound_check::to_json(heard[0].report);
  const SpeakerCone cone = speaker_cone(rate);
  for (const int divisor : {divisors.back(), 2416}) {  // the lowest note; the level-start tune's first
    const double hz = static_cast<double>(platform::PIT_HZ) / divisor;
    const double measured = 20 * std::log10(magnitude_at(speaker, hz, rate) / magnitude_at(clean, hz, rate));
    EXPECT_NEAR(measured, cone_response_db(cone, hz, rate), 3.0) << hz << " Hz";
    std::printf("speaker sound at %.0f Hz: %+.2f dB (the design: %+.2f dB)\n", hz, measured, cone_response_db(cone, hz, rate));
  }
  EXPECT_EQ(heard[1].queue.dry, 0u);
}

// A demonstration game with the device's clock 3 % fast and 3 % slow against the program's
// (the program's own clock scaled, from the disk driver's pace measured first; the two play at
// once): the queue is refilled or trimmed many times, and never audibly.
TEST_F(WindowSound, ADeviceClockThreePercentFastOrSlowIsFollowedWithoutAClick) {
  const fs::path pace_demo = record("pace", {"--seed", "5", "--start", "0", "--frames", "360"});
  // Two at once, as the runs below play: the disk driver's wakes come later on a busier machine.
  const std::vector<Heard> paced = play({{"pace", pace_demo, {}}, {"pace-2", pace_demo, {}}}, 6);
  ASSERT_EQ(paced.size(), 2u);
  const double pace = (paced[0].queue.device_pace + paced[1].queue.device_pace) / 2;
  ASSERT_GT(pace, 0.8) << "the disk driver's pace";
  const fs::path demo = record("demo", {"--seed", "5", "--start", "0", "--frames", "900"});
  const double devices[] = {1.03, 0.97};
  std::vector<Playing> runs;
  for (const double device : devices)
    runs.push_back({device > 1 ? "fast" : "slow", demo, {"VORMIX_TEST_CLOCK_RATE=" + std::to_string(pace / device)}});
  const std::vector<Heard> heard = play(runs, 15);
  ASSERT_EQ(heard.size(), 2u);
  for (size_t i = 0; i < runs.size(); ++i) {
    const Heard& h = heard[i];
    const std::string what = devices[i] > 1 ? "device 3 % fast" : "device 3 % slow";
    expect_clean(h.report, what);
    EXPECT_EQ(h.queue.dry, 0u) << what;
    EXPECT_LE(h.queue.worst_delay_ms, WORST_DELAY_MS) << what;
    if (devices[i] > 1) {
      EXPECT_GT(h.queue.device_pace, 1.01) << what;
      EXPECT_GE(h.queue.refills, 20u) << what;
    } else {
      EXPECT_LT(h.queue.device_pace, 0.99) << what;
      EXPECT_GE(h.queue.trims, 20u) << what;
    }
    print(what, h);
  }
  // The device clocks as the program measured them. The pace found first is off by as much as
  // 2 % on a busy machine, the same in both runs played side by side: against each other they
  // are 3 % fast and 3 % slow within a few tenths of a percent.
  EXPECT_NEAR(heard[0].queue.device_pace / heard[1].queue.device_pace, devices[0] / devices[1], 0.01);
}

TEST(WindowWithoutDisplay, OneLineSuggestsHeadlessAndTheStatusIsOne) {
  const testing::ScratchDir scratch_dir("nodisplay");
  const fs::path& d = scratch_dir.path;
  Child c = spawn({program_under_test(), "--dir", d.string()}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, d / "out",
                  d / "err");
  EXPECT_EQ(wait_ms(c, 20000).value_or(-1), 1);
  const std::string err = read_text(d / "err");
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(read_text(d / "out"), "");
  // A display that cannot be reached says the same. (The X library, failing to connect, is
  // unloaded with memory of its own still held: the leak checker would turn that into the status.)
  testing::stop_child(c);
  c = spawn({program_under_test(), "--dir", d.string()},
            {"DISPLAY=:9999", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ASAN_OPTIONS=detect_leaks=0"}, d / "out", d / "err");
  EXPECT_EQ(wait_ms(c, 20000).value_or(-1), 1);
  const std::string unreachable = read_text(d / "err");
  EXPECT_NE(unreachable.find("--headless"), std::string::npos) << unreachable;
  EXPECT_EQ(std::count(unreachable.begin(), unreachable.end(), '\n'), 1) << unreachable;
  // Nor do the libraries underneath speak up when the desktop's runtime directory is missing.
  testing::stop_child(c);
  c = spawn({VORMIX_BINARY, "--dir", d.string()},
            {"DISPLAY=:9999", "WAYLAND_DISPLAY=wayland-9", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "ASAN_OPTIONS=detect_leaks=0"},
            d / "out", d / "err");
  EXPECT_EQ(wait_ms(c, 20000).value_or(-1), 1);
  const std::string bare = read_text(d / "err");
  EXPECT_EQ(std::count(bare.begin(), bare.end(), '\n'), 1) << bare;
  EXPECT_NE(bare.find("--headless"), std::string::npos) << bare;
  testing::stop_child(c);
}

}  // namespace
}  // namespace vormix::frontend
