// What the window shows over and around the game's picture, captured under a virtual X server:
// the scanlines' brightness from row to row of each picture line at whole and fractional sizes
// and in fullscreen, the keys' help as the bindings make it, the input display, and the notes of
// the picture and sound keys, none of it in screenshots.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/dos_directory.h"
#include "common/input_overlay.h"
#include "common/png_writer.h"
#include "platform/ega.h"
#include "sdl/help_lines.h"
#include "sdl/key_bindings.h"
#include "sdl/picture_layout.h"
#include "sdl/scanlines.h"
#include "sdl/signs.h"
#include "x_display.h"

#include <X11/keysym.h>

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
using testing::pause_ms;
using Picture = std::vector<uint32_t>;

testing::XServer* server = nullptr;
testing::ScratchDir* scratch = nullptr;

int brightness(uint32_t rgb) { return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)); }

// The window's picture back at 320 x 200: the first window row and column of each pixel.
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

// The captures, as PNG files, where VORMIX_TEST_CAPTURES names a folder (to look at them).
void keep_capture(const testing::WindowPixels& wp, const std::string& name) {
  const char* folder = std::getenv("VORMIX_TEST_CAPTURES");
  if (folder == nullptr || folder[0] == '\0') return;
  std::vector<unsigned char> rgb;
  for (const uint32_t p : wp.rgb) rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                                         static_cast<unsigned char>(p)});
  write_rgb_png((fs::path(folder) / (name + ".png")).string(), rgb.data(), wp.w, wp.h);
}

std::vector<uint32_t> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> out;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return out;
}

// The brightness of each window row of the picture against the brightest row of its picture
// line, in lines bright enough to tell: the pattern's rows, averaged over the lines.
struct LinePattern {
  std::vector<double> rows;  // by window row of the picture
  std::vector<bool> counted;
};

LinePattern line_pattern(const testing::WindowPixels& wp, const Rect& r) {
  std::vector<double> sums(static_cast<size_t>(r.h), 0);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) sums[static_cast<size_t>(y)] += brightness(wp.at(r.x + x, r.y + y));
  LinePattern p;
  p.rows.assign(static_cast<size_t>(r.h), 0);
  p.counted.assign(static_cast<size_t>(r.h), false);
  for (int line = 0; line < SCREEN_HEIGHT; ++line) {
    const int first = (line * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
    const int end = ((line + 1) * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
    double top = 0;
    for (int y = first; y < end; ++y) top = std::max(top, sums[static_cast<size_t>(y)]);
    if (top < 20.0 * r.w) continue;  // a dark line: nothing to measure
    for (int y = first; y < end; ++y) {
      p.rows[static_cast<size_t>(y)] = sums[static_cast<size_t>(y)] / top;
      p.counted[static_cast<size_t>(y)] = true;
    }
  }
  return p;
}

class WindowOverlays : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::start_suite_server(server, scratch, "window-overlays");
  }
  static void TearDownTestSuite() { testing::stop_suite_server(server, scratch); }

 protected:
  void SetUp() override {
    if (server == nullptr) GTEST_SKIP() << "no Xvfb: the window cannot be tried here";
    dir = scratch->path / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir / "dos");
    std::ofstream(dir / "dos" / "VORMIX.EXE", std::ios::binary) << fresh_program_file(0);
  }
  void TearDown() override { testing::stop_child(program); }

  void start(const std::vector<std::string>& extra) {
    testing::Launch l;
    l.argv = {VORMIX_BINARY, "--seed", "4242", "--dir", (dir / "dos").string()};
    l.argv.insert(l.argv.end(), extra.begin(), extra.end());
    l.env = {"DISPLAY=" + server->display_name, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
             "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string(), "XDG_CONFIG_HOME=" + (dir / "config").string()};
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
  Picture picture(Window w) {
    const testing::WindowPixels wp = grab(w);
    return downscale(wp, picture_rect(wp.w, wp.h, false, integer_scale));
  }
  void press(KeySym key) { testing::press_key(server->display, key); }
  int end_by_close(Window w) {
    testing::request_close(server->display, w);
    const auto status = testing::wait_child(program, std::chrono::milliseconds(20000));
    EXPECT_TRUE(status.has_value()) << "still running after the close request";
    return status.value_or(-1);
  }
  fs::path settings_file() const { return dir / "config" / "vormix-man" / "vormix.conf"; }
  void write_settings(const std::string& text) {
    fs::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << text;
  }
  // The largest share of `signs` the window shows within `ms`.
  double shows(Window w, const Signs& signs, int ms = 3000) {
    double best = 0;
    for (int waited = 0; waited <= ms && best < 0.95; waited += 100) {
      best = std::max(best, signs_shown(picture(w), signs));
      pause_ms(100);
    }
    return best;
  }

  fs::path dir;
  testing::Child program;
  bool integer_scale = false;  // the window runs with --integer-scale
};

TEST_F(WindowOverlays, ScanlinesDarkenTheGapUnderEachLineAtAnySizeAndF3MakesThePictureSharp) {
  struct Size {
    const char* what;
    std::vector<std::string> args;
  };
  // Whole lines of 3 window rows; 3.6 rows a line; fullscreen without a window manager, 4.8.
  const std::vector<Size> sizes = {{"integer 3", {"--scale", "3", "--integer-scale"}},
                                   {"scale 3", {"--scale", "3"}},
                                   {"fullscreen", {"--fullscreen"}}};
  for (const Size& size : sizes) {
    program = testing::Child{};
    std::vector<std::string> args = {"--picture", "scanlines", "--start", "1",
                                     "--screenshot", (dir / "end.png").string()};
    args.insert(args.end(), size.args.begin(), size.args.end());
    start(args);
    const Window w = window();
    ASSERT_NE(w, 0u) << size.what;
    pause_ms(1200);  // in the start pause: the maze stands still
    const testing::WindowPixels wp = grab(w);
    keep_capture(wp, std::string("scanlines ") + size.what);
    const bool whole = size.args.back() == "--integer-scale";
    integer_scale = whole;
    const Rect r = picture_rect(wp.w, wp.h, false, whole);
    const LinePattern measured = line_pattern(wp, r);
    Scanlines designed;
    scanlines_fit(designed, r.h, SCREEN_HEIGHT);
    // Row by row, the brightness against the line's brightest row is the design's weight
    // against the line's largest weight.
    double worst = 0, mean = 0;
    int rows = 0, dark_lines = 0, lines = 0;
    for (int line = 0; line < SCREEN_HEIGHT; ++line) {
      const int first = (line * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
      const int end = ((line + 1) * r.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
      if (!measured.counted[static_cast<size_t>(first)]) continue;
      uint16_t top = 0;
      for (int y = first; y < end; ++y) top = std::max(top, designed.weight[static_cast<size_t>(y)]);
      double darkest = 1;
      for (int y = first; y < end; ++y) {
        const double expected = static_cast<double>(designed.weight[static_cast<size_t>(y)]) / top;
        worst = std::max(worst, std::abs(measured.rows[static_cast<size_t>(y)] - expected));
        mean += measured.rows[static_cast<size_t>(y)];
        darkest = std::min(darkest, measured.rows[static_cast<size_t>(y)]);
        ++rows;
      }
      dark_lines += darkest < 0.5;
      ++lines;
    }
    ASSERT_GT(lines, 100) << size.what;
    EXPECT_LT(worst, 0.03) << size.what;
    EXPECT_EQ(dark_lines, lines) << size.what << ": every line has its dark gap";
    std::printf("%s: %d x %d, %.2f window rows a line, mean row brightness %.3f of the line's brightest\n", size.what,
                r.w, r.h, static_cast<double>(r.h) / SCREEN_HEIGHT, mean / rows);
    if (whole) {
      // Three rows a line: the beam over the first and 0.27 of the second, the gap's glow in the
      // rest of the second and the third.
      ASSERT_EQ(r.h, 3 * SCREEN_HEIGHT);
      const std::array<double, 3> designed_rows = {1.0, ((0.6 - 1.0 / 3) + (2.0 / 3 - 0.6) * 0.25) * 3, 0.25};
      std::array<double, 3> phase{};
      std::array<int, 3> count{};
      for (int y = 0; y < r.h; ++y)
        if (measured.counted[static_cast<size_t>(y)]) {
          phase[static_cast<size_t>(y % 3)] += measured.rows[static_cast<size_t>(y)];
          ++count[static_cast<size_t>(y % 3)];
        }
      for (size_t i = 0; i < 3; ++i) {
        phase[i] /= count[i];
        EXPECT_NEAR(phase[i], designed_rows[i], 0.01) << "row " << i << " of a line";
      }
      std::printf("rows of a line: %.3f %.3f %.3f\n", phase[0], phase[1], phase[2]);
    }
    // F3: sharp, every row of a line alike; the note says so.
    press(XK_F3);
    EXPECT_GT(shows(w, Signs{"", "SHARP PICTURE"}), 0.95) << size.what;
    pause_ms(1200);  // the note gone
    const testing::WindowPixels sharp = grab(w);
    keep_capture(sharp, std::string("sharp ") + size.what);
    const LinePattern flat = line_pattern(sharp, r);
    double flat_worst = 0;
    for (size_t y = 0; y < flat.rows.size(); ++y)
      if (flat.counted[y]) flat_worst = std::max(flat_worst, std::abs(flat.rows[y] - 1.0));
    EXPECT_LT(flat_worst, 0.001) << size.what;
    press(XK_F3);
    pause_ms(300);
    EXPECT_EQ(end_by_close(w), 0) << size.what;
    // The screenshot is the game's own pixels: only the 16 colours, none darkened.
    const std::vector<uint32_t> shot = read_png(dir / "end.png");
    ASSERT_EQ(shot.size(), static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT)) << size.what;
    const std::set<uint32_t> ega = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    EXPECT_EQ(std::count_if(shot.begin(), shot.end(), [&](uint32_t p) { return ega.count(p) == 0; }), 0) << size.what;
    // Picture and scanlines were written back: the F3 pair left the file as it was.
    EXPECT_EQ(testing::contents(settings_file()).find("picture"), std::string::npos) << size.what;
  }
}

TEST_F(WindowOverlays, TheHelpShowsTheKeysAsBoundAndGoesAtAnyKey) {
  write_settings("[keys]\nhelp = F7\n");
  start({"--scale", "2", "--start", "1"});
  const Window w = window();
  ASSERT_NE(w, 0u);
  Options options;
  options.key_settings = {{"help", "F7", 2}};
  std::vector<std::string> problems;
  const std::vector<std::string> lines = help_lines(resolve_key_bindings(options, problems), false, false);
  ASSERT_TRUE(problems.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "THIS HELP      F7"), lines.end());
  const Signs help{"", "", std::nullopt, lines};
  pause_ms(500);
  EXPECT_LT(signs_shown(picture(w), help), 0.5);
  press(XK_F1);  // bound to nothing now: the game's key
  pause_ms(500);
  EXPECT_LT(signs_shown(picture(w), help), 0.5);
  press(XK_F7);
  EXPECT_GT(shows(w, help), 0.95);
  keep_capture(grab(w), "help");
  press(XK_x);  // any other key
  pause_ms(400);
  EXPECT_LT(signs_shown(picture(w), help), 0.5);
  press(XK_F7);
  EXPECT_GT(shows(w, help), 0.95);
  press(XK_F7);  // its own key again
  pause_ms(400);
  EXPECT_LT(signs_shown(picture(w), help), 0.5);
  EXPECT_EQ(end_by_close(w), 0);
}

TEST_F(WindowOverlays, TheInputDisplayLightsTheKeyHeldAndF2HidesIt) {
  start({"--scale", "2", "--start", "1", "--input-display"});
  const Window w = window();
  ASSERT_NE(w, 0u);
  const Signs idle{"", "", InputShown{}, {}};
  EXPECT_GT(shows(w, idle), 0.95);
  // Held, the key repeats: it stays lit.
  testing::key_down(server->display, XK_Left);
  InputShown left;
  left.lit = 1u << static_cast<int>(InputKey::left);
  const double lit = shows(w, Signs{"", "", left, {}});
  keep_capture(grab(w), "input display");
  testing::key_up(server->display, XK_Left);
  EXPECT_GT(lit, 0.95);
  pause_ms(500);
  EXPECT_GT(shows(w, idle), 0.95);
  press(XK_F2);
  pause_ms(400);
  EXPECT_LT(signs_shown(picture(w), idle), 0.5);
  EXPECT_EQ(end_by_close(w), 0);
  // Switched off in the window: so it is in the file.
  EXPECT_NE(testing::contents(settings_file()).find("input_display = false"), std::string::npos);
}

TEST_F(WindowOverlays, F4SwitchesBetweenCleanAndSpeakerSoundAndSaysSo) {
  start({"--scale", "2"});
  const Window w = window();
  ASSERT_NE(w, 0u);
  pause_ms(300);
  press(XK_F4);
  EXPECT_GT(shows(w, Signs{"", "SPEAKER SOUND"}), 0.95);
  keep_capture(grab(w), "speaker sound");
  press(XK_F4);
  EXPECT_GT(shows(w, Signs{"", "CLEAN SOUND"}), 0.95);
  press(XK_F4);
  EXPECT_GT(shows(w, Signs{"", "SPEAKER SOUND"}), 0.95);
  EXPECT_EQ(end_by_close(w), 0);
  EXPECT_NE(testing::contents(settings_file()).find("sound = speaker"), std::string::npos);
}

}  // namespace
}  // namespace vormix::frontend
