// The replay viewer's seek bar: where a window column of the bar seeks to at the window sizes a
// player meets, and in the window under a virtual X server, a click or a drag on the bar landing
// on the period at that fraction of the track in the state a headless seek there gives; the bar
// showing while the viewer is used and going after, and never in --screenshot.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/dos_directory.h"
#include "common/png_writer.h"
#include "common/replay.h"
#include "common/run.h"
#include "common/viewer_marks.h"
#include "platform/ega.h"
#include "sdl/picture_layout.h"
#include "sdl/replay_viewer.h"
#include "sdl/seek_bar.h"
#include "sdl/signs.h"
#include "state_hash.h"
#include "x_display.h"

#include <X11/keysym.h>

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
using testing::pause_ms;
using Picture = std::vector<uint32_t>;

// The first window column of each track column, for a picture laid out at `place`.
int window_column(const Rect& place, int column) { return place.x + (column * place.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH; }

// At the window sizes a player meets, each window column over the track seeks to a period the
// bar then shows in the column under the pointer; the ends of the track are the replay's ends,
// and the bar takes hold of the rows of its track's strip and no others.
TEST(SeekBar, EachWindowColumnSeeksToAPeriodTheBarShowsUnderIt) {
  struct Size {
    int w, h;
    bool square, integer;
  };
  const std::vector<Size> sizes = {{640, 480, false, false},  {1280, 1024, false, false}, {1000, 500, false, false},
                                   {1600, 1200, false, true}, {333, 250, false, false},  {960, 600, true, false}};
  for (const uint64_t last : {uint64_t{1}, uint64_t{299}, uint64_t{72883}}) {
    for (const Size& size : sizes) {
      const Rect place = picture_rect(size.w, size.h, size.square, size.integer);
      const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " of " + std::to_string(last);
      EXPECT_EQ(seek_bar_period(place, place.x, last), 1u) << what;
      EXPECT_EQ(seek_bar_period(place, place.x + place.w - 1, last), last) << what;
      // The track's first and last window columns: within two window columns' periods of its ends.
      const double per_column = static_cast<double>(last) * SCREEN_WIDTH / place.w / SEEK_TRACK_WIDTH;
      EXPECT_LE(seek_bar_period(place, window_column(place, SEEK_TRACK_LEFT), last), 2 * per_column + 1) << what;
      EXPECT_GE(seek_bar_period(place, window_column(place, SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH) - 1, last),
                static_cast<double>(last) - 2 * per_column - 1)
          << what;
      uint64_t before = 0;
      for (int x = window_column(place, SEEK_TRACK_LEFT); x < window_column(place, SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH);
           ++x) {
        const uint64_t period = seek_bar_period(place, x, last);
        ASSERT_GE(period, before) << what << " at window column " << x;
        before = period;
        // The picture column under the middle of the pointer's window column.
        const int under = std::clamp(static_cast<int>((x + 0.5 - place.x) * SCREEN_WIDTH / place.w), SEEK_TRACK_LEFT,
                                     SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH - 1);
        // The place stands in the pointer's column, or the next where none of the periods fall in
        // the column (fewer periods than columns) or the period rounded up reaches the next.
        if (last > 1 && period > 1) {
          ASSERT_GE(seek_bar_column(period, last), under) << what << " at window column " << x;
          ASSERT_LE(seek_bar_column(period, last), under + 1) << what << " at window column " << x;
        }
      }
      const int top = place.y + (SEEK_BAR_TOP * place.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
      const int bottom = place.y + (SEEK_GRIP_BOTTOM * place.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
      const int middle = place.x + place.w / 2;
      EXPECT_FALSE(seek_bar_grips(place, middle, top - 1)) << what;
      EXPECT_TRUE(seek_bar_grips(place, middle, top)) << what;
      EXPECT_TRUE(seek_bar_grips(place, middle, bottom - 1)) << what;
      EXPECT_FALSE(seek_bar_grips(place, middle, bottom)) << what;
      EXPECT_FALSE(seek_bar_grips(place, place.x - 1, top)) << what;
      EXPECT_FALSE(seek_bar_grips(place, place.x + place.w, top)) << what;
    }
  }
}

// The bar's picture: the track filled up to the place, a tick of each mark's kind at its column.
TEST(SeekBar, TheTrackIsFilledToThePlaceAndEachMarkHasItsTick) {
  SeekBar bar;
  bar.last = 1000;
  bar.at = 500;
  bar.marks = {{100, ViewerMark::Kind::level}, {800, ViewerMark::Kind::life}};
  std::vector<uint32_t> layer(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  draw_seek_bar(bar, layer);
  const auto at = [&](int x, int y) { return layer[static_cast<size_t>(y * SCREEN_WIDTH + x)] & 0xFFFFFF; };
  const int row = SEEK_TRACK_TOP + SEEK_TRACK_HEIGHT / 2;
  const int place = seek_bar_column(500, 1000);
  EXPECT_EQ(place, SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH / 2);
  EXPECT_EQ(seek_bar_column(0, 1000), SEEK_TRACK_LEFT);
  EXPECT_EQ(seek_bar_column(1000, 1000), SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH - 1);
  EXPECT_EQ(at(SEEK_TRACK_LEFT + 1, row), SEEK_PLAYED);
  EXPECT_EQ(at(place - 3, row), SEEK_PLAYED);
  EXPECT_EQ(at(place, row), SEEK_PLACE);
  EXPECT_EQ(at(place + 3, row), SEEK_TO_COME);
  EXPECT_EQ(at(SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH - 1, row), SEEK_TO_COME);
  EXPECT_EQ(at(seek_bar_column(100, 1000), SEEK_TRACK_TOP - 1), SEEK_LEVEL_TICK);
  EXPECT_EQ(at(seek_bar_column(800, 1000), SEEK_TRACK_TOP - 1), SEEK_LIFE_TICK);
  EXPECT_EQ(at(seek_bar_column(300, 1000), SEEK_TRACK_TOP - 1), 0u) << "no tick without a mark";
  for (int y = 0; y < SEEK_BAR_TOP; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(layer[static_cast<size_t>(y * SCREEN_WIDTH + x)], 0u) << x << "," << y;
}

// ---- In the window ----------------------------------------------------------------------------

testing::XServer* server = nullptr;
testing::ScratchDir* scratch = nullptr;

fs::path golden(const char* name) { return fs::path(VORMIX_TEST_DATA) / "replays" / (std::string(name) + ".vrp"); }

Replay read_golden(const char* name) {
  Replay r;
  std::string error;
  EXPECT_TRUE(read_replay_file(golden(name).string(), r, error)) << error;
  return r;
}

struct QuietHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

// The state hash at every park of a playback parked every display period: where a headless seek
// to any period lands, and in what state (seeks land as playing straight through does).
std::map<uint64_t, uint64_t> straight_hashes(const char* name) {
  std::map<uint64_t, uint64_t> hashes;
  Run r;
  r.options.play = golden(name).string();
  QuietHost host;
  RunHooks hooks = desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](Run&, int&) -> platform::Host* { return &host; };
  hooks.final_text = [](const Session&) {};
  hooks.tell = [](const std::string& line) { ADD_FAILURE() << line; };
  hooks.parked = [&](Run& run) {
    run.parking.every_period = true;
    hashes[run.parking.retrace] = state_hash(*run.session.program);
  };
  EXPECT_EQ(run(r, hooks), 0);
  return hashes;
}

// The picture back at 320 x 200: the first window row and column of each pixel.
Picture downscale(const testing::WindowPixels& wp, const Rect& r) {
  Picture p(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x)
      p[static_cast<size_t>(y * SCREEN_WIDTH + x)] =
          wp.at(r.x + (x * r.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH, r.y + (y * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT);
  return p;
}

// Of the signs' lit pixels, the share the picture shows in their colours.
double signs_shown(const Picture& p, const Signs& signs) {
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

// Whether the bar's top line is on the picture: a grey row across its whole width.
bool bar_line_shown(const Picture& p) {
  for (int x = 0; x < SCREEN_WIDTH; ++x)
    if (p[static_cast<size_t>(SEEK_BAR_TOP * SCREEN_WIDTH + x)] != 0xAAAAAA) return false;
  return true;
}

Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture out;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return out;
}

void keep_capture(const testing::WindowPixels& wp, const std::string& name) {
  const char* folder = std::getenv("VORMIX_TEST_CAPTURES");
  if (folder == nullptr || folder[0] == '\0') return;
  std::vector<unsigned char> rgb;
  for (const uint32_t p : wp.rgb)
    rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                           static_cast<unsigned char>(p)});
  write_rgb_png((fs::path(folder) / (name + ".png")).string(), rgb.data(), wp.w, wp.h);
}

// The seeks a run with --stats said it made: where each landed and the state there.
struct Landing {
  uint64_t retrace = 0;
  std::string state;
  double ms = 0;  // the seek took
};
std::vector<Landing> landings(const std::string& err) {
  std::vector<Landing> out;
  for (size_t at = err.find("seek from retrace "); at != std::string::npos; at = err.find("seek from retrace ", at + 1)) {
    unsigned long long from = 0, to = 0;
    double ms = 0;
    char state[17] = {};
    if (std::sscanf(err.c_str() + at, "seek from retrace %llu to %llu in %lf ms, state %16s", &from, &to, &ms, state) == 4)
      out.push_back({to, state, ms});
  }
  return out;
}

class SeekBarWindow : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::start_suite_server(server, scratch, "seek-bar");
  }
  static void TearDownTestSuite() { testing::stop_suite_server(server, scratch); }

 protected:
  void SetUp() override {
    if (server == nullptr) GTEST_SKIP() << "no Xvfb: the window cannot be tried here";
    dir = scratch->path / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
  }
  void TearDown() override { testing::stop_child(program); }

  void start(const std::vector<std::string>& args) {
    testing::stop_child(program);
    testing::Launch l;
    l.argv = {VORMIX_BINARY, "--stats"};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.env = {"DISPLAY=" + server->display_name, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
             "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
             "XDG_DATA_HOME=" + (dir / "data").string()};
    l.out = dir / "out.txt";
    l.err = dir / "err.txt";
    program = testing::start_child(l);
  }
  Window window() {
    const auto w = testing::find_window(server->display, "VORMIX MAN", 30000);
    EXPECT_TRUE(w.has_value()) << "no window; stderr: " << testing::contents(dir / "err.txt");
    if (w) testing::focus_window(server->display, *w);
    return w.value_or(0);
  }
  testing::WindowPixels grab(Window w) { return testing::grab_window(server->display, w); }
  Rect place(const testing::WindowPixels& wp) const { return picture_rect(wp.w, wp.h, false, false); }
  Picture picture(Window w) {
    const testing::WindowPixels wp = grab(w);
    return downscale(wp, place(wp));
  }
  // The pointer to window point (x, y).
  void point(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(server->display, w, DefaultRootWindow(server->display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(server->display, DefaultScreen(server->display), rx, ry, 0);
    XFlush(server->display);
  }
  void button(bool down) {
    XTestFakeButtonEvent(server->display, 1, down ? True : False, 0);
    XFlush(server->display);
  }
  // The seeks said so far, once `count` have been said (within 20 s).
  std::vector<Landing> wait_for_landings(size_t count) {
    std::vector<Landing> said;
    for (int waited = 0; waited < 20000; waited += 50, pause_ms(50)) {
      said = landings(testing::contents(dir / "err.txt"));
      if (said.size() >= count) break;
    }
    return said;
  }
  // Whether the window shows the bar's line within `ms`.
  bool bar_comes(Window w, int ms) {
    for (int waited = 0; waited <= ms; waited += 50, pause_ms(50))
      if (bar_line_shown(picture(w))) return true;
    return false;
  }
  int end_by_close(Window w) {
    testing::request_close(server->display, w);
    const auto status = testing::wait_child(program, std::chrono::milliseconds(30000));
    EXPECT_TRUE(status.has_value()) << "still running after the close request";
    return status.value_or(-1);
  }

  fs::path dir;
  testing::Child program;
};

// Paused, a click at a fraction of the track seeks to that fraction of the replay, and a drag
// from there to where it is let go: each lands in the state a headless seek there lands in, and
// the bar then shows that place with the viewer's line. In a window and in fullscreen.
TEST_F(SeekBarWindow, AClickOrADragOnTheBarLandsWhereAHeadlessSeekDoesAtAnySize) {
  const Replay replay = read_golden("level_13");
  const uint64_t last = replay.final_retrace - 1;
  const std::map<uint64_t, uint64_t> straight = straight_hashes("level_13");
  const std::vector<ViewerMark> marks = replay_marks(replay, last);
  ASSERT_GT(marks.size(), 12u);
  for (const char* size : {"--scale", "--fullscreen"}) {
    std::vector<std::string> args = {"--play", golden("level_13").string()};
    if (size == std::string("--scale")) args.insert(args.end(), {"--scale", "2"});
    else args.push_back("--fullscreen");
    start(args);
    const Window w = window();
    ASSERT_NE(w, 0u) << size;
    pause_ms(800);
    testing::press_key(server->display, XK_Pause);
    ASSERT_TRUE(bar_comes(w, 3000)) << size << ": paused, the bar shows";
    const testing::WindowPixels wp = grab(w);
    const Rect r = place(wp);
    // The track's ends: the window columns of its first and last picture columns, and as drawn
    // in the window row through its middle, where the right end is the part to come and the left
    // the part played (or the place standing over it).
    const int row = r.y + ((SEEK_TRACK_TOP + 2) * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
    const int left = window_column(r, SEEK_TRACK_LEFT);
    const int right = window_column(r, SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH) - 1;
    EXPECT_EQ(wp.at(right, row), SEEK_TO_COME) << size;
    EXPECT_EQ(wp.at(right + 1, row), 0u) << size;
    EXPECT_TRUE(wp.at(left, row) == SEEK_PLAYED || wp.at(left, row) == SEEK_PLACE) << size;
    ASSERT_GT(right - left, wp.w / 2) << size;
    // The track is this many window columns wide, each this many periods.
    const int width = right + 1 - left;
    const double per_column = static_cast<double>(last) / width;
    size_t seeks = 0;
    // The window column whose middle stands at `fraction` of the track, as near as there is one.
    const auto x_at = [&](double fraction) { return left + static_cast<int>(fraction * width); };
    // Landed for a press or a drag let go at window column x.
    const auto expect_landing = [&](int x, const char* what) {
      const std::vector<Landing> said = wait_for_landings(seeks);
      ASSERT_EQ(said.size(), seeks) << size << " " << what << ": " << testing::contents(dir / "err.txt");
      const Landing& l = said.back();
      // The first park at or after a period within a window column of the fraction: at or after
      // the column's first period, and the park before it before the column's last.
      const double wanted = (x + 0.5 - left) / width * static_cast<double>(last);
      const auto headless = straight.find(l.retrace);
      ASSERT_NE(headless, straight.end()) << size << " " << what << ": no park at " << l.retrace;
      ASSERT_NE(headless, straight.begin());
      EXPECT_GE(static_cast<double>(l.retrace), wanted - per_column - 1)
          << size << " " << what << ": " << testing::contents(dir / "err.txt");
      EXPECT_LT(static_cast<double>(std::prev(headless)->first), wanted + per_column + 1)
          << size << " " << what << ": " << testing::contents(dir / "err.txt");
      EXPECT_EQ(l.state, hash_text(headless->second)) << size << " " << what << " at " << l.retrace;
      ReplayViewer shown;
      shown.shown = l.retrace;
      shown.last = last;
      Signs expected;
      expected.status = viewer_status(shown, 100);
      expected.seek_bar = SeekBar{l.retrace, last, marks};
      double best = 0;
      for (int waited = 0; waited < 3000 && best < 0.999; waited += 100, pause_ms(100))
        best = std::max(best, signs_shown(picture(w), expected));
      EXPECT_GT(best, 0.999) << size << " " << what << ": the bar at " << l.retrace;
    };
    const int grip_y = r.y + ((SEEK_TRACK_TOP + 2) * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
    for (const double fraction : {0.7, 0.25}) {
      point(w, x_at(fraction), grip_y);
      pause_ms(100);
      button(true);
      button(false);
      ++seeks;
      expect_landing(x_at(fraction), "click");
    }
    keep_capture(grab(w), std::string("seek bar click ") + (size + 2));
    // Held from 0.25 along the track to 0.9, off the bar's rows on the way: the seeks follow.
    point(w, x_at(0.25) + 40, grip_y);
    pause_ms(50);
    button(true);
    ++seeks;
    for (const double fraction : {0.4, 0.6, 0.9}) {
      point(w, x_at(fraction), fraction == 0.6 ? r.y + r.h / 2 : grip_y);
      pause_ms(300);
    }
    button(false);
    const std::vector<Landing> dragged = wait_for_landings(seeks + 3);
    seeks = dragged.size();
    expect_landing(x_at(0.9), "drag");
    // Let go off the bar's rows: a click up there is no seek.
    point(w, x_at(0.1), r.y + r.h / 4);
    button(true);
    button(false);
    pause_ms(500);
    const std::vector<Landing> all = landings(testing::contents(dir / "err.txt"));
    EXPECT_EQ(all.size(), seeks) << size;
    for (const Landing& l : all) std::printf("%s: a seek to display period %llu in %.1f ms\n", size + 2,
                                             static_cast<unsigned long long>(l.retrace), l.ms);
    EXPECT_EQ(end_by_close(w), 4) << testing::contents(dir / "err.txt");
  }
}

// Playing on untouched, the bar goes after its two seconds; the pointer moving over the window
// brings it back, and B keeps it; --screenshot never holds it.
TEST_F(SeekBarWindow, TheBarShowsWhileUsedGoesAfterAndIsNeverInTheScreenshot) {
  start({"--play", golden("ends_in_game").string(), "--scale", "2", "--no-pause-on-focus-loss", "--screenshot",
         (dir / "window.png").string()});
  const Window w = window();
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(bar_comes(w, 3000)) << "shown at the start";
  keep_capture(grab(w), "seek bar shown");
  pause_ms(2600);
  EXPECT_FALSE(bar_line_shown(picture(w))) << "gone after 2 s";
  keep_capture(grab(w), "seek bar gone");
  point(w, 300, 100);
  pause_ms(30);
  point(w, 320, 120);
  EXPECT_TRUE(bar_comes(w, 1000)) << "the pointer moved";
  pause_ms(2600);
  EXPECT_FALSE(bar_line_shown(picture(w))) << "gone again";
  testing::press_key(server->display, XK_b);
  EXPECT_TRUE(bar_comes(w, 1000)) << "B";
  pause_ms(3000);
  EXPECT_TRUE(bar_line_shown(picture(w))) << "kept on";
  // The replay plays to its end with the bar on; the window's last picture had it, the file not.
  const auto status = testing::wait_child(program, std::chrono::milliseconds(120000));
  ASSERT_EQ(status.value_or(-1), 0) << testing::contents(dir / "err.txt");
  EXPECT_NE(testing::contents(dir / "config" / "vormix-man" / "vormix.conf").find("seek_bar = always"),
            std::string::npos);
  testing::Launch headless;
  headless.argv = {VORMIX_BINARY, "--headless", "--play", golden("ends_in_game").string(), "--screenshot",
                   (dir / "headless.png").string()};
  headless.out = dir / "headless.out";
  headless.err = dir / "headless.err";
  testing::Child h = testing::start_child(headless);
  ASSERT_EQ(testing::wait_child(h, std::chrono::milliseconds(60000)).value_or(-1), 0)
      << testing::contents(dir / "headless.err");
  const Picture shot = read_png(dir / "window.png"), own = read_png(dir / "headless.png");
  ASSERT_EQ(shot.size(), static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT));
  EXPECT_TRUE(shot == own) << "the window's --screenshot is the game's own picture";
  EXPECT_FALSE(bar_line_shown(shot));
}

}  // namespace
}  // namespace vormix::frontend
