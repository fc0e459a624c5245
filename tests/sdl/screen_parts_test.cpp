// The window's picture brought up to date a changed part at a time equals the same picture put up
// whole, under a virtual X server: through memory shared with the server and through SDL's
// window surface, over sprite-sized blocks moving, single bytes changing, page flips, a resize,
// scanlines and signs coming and going. And a mark takes away what was drawn over the picture.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "platform/ega.h"
#include "sdl/screen.h"
#include "x_display.h"

#if defined(__SANITIZE_ADDRESS__)
// The session bus library, which SDL's video starts, keeps a buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace vormix::frontend {
namespace {

using platform::Ega;
using platform::PAGE_BYTES;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
constexpr int ROW_BYTES = SCREEN_WIDTH / 8;

testing::XServer* server = nullptr;
testing::ScratchDir* scratch = nullptr;

class ScreenParts : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::start_suite_server(server, scratch, "screen-parts");
    if (server == nullptr) return;
    ::setenv("DISPLAY", server->display_name.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  static void TearDownTestSuite() { testing::stop_suite_server(server, scratch); }

 protected:
  void SetUp() override {
    if (server == nullptr) GTEST_SKIP() << "no Xvfb: the window cannot be tried here";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ega = std::make_unique<Ega>();
    platform::bios_set_video_mode(*ega, 0x0D);
    for (uint32_t& w : ega->vram) w = static_cast<uint32_t>(random());
  }
  void TearDown() override {
    screen_close(screen);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void open(bool shared, bool whole_parts) {
    Options options;
    options.scale = 2;
    std::string error, notice;
    ASSERT_TRUE(screen_open(screen, options, error, notice)) << error;
    if (!shared) {
      shared_pixels_close(screen.shared);
      screen.shared = nullptr;
      screen_redraw(screen);
    }
    screen.draw_whole_parts = whole_parts;
    const auto w = testing::find_window(server->display, WINDOW_TITLE, 10000);
    ASSERT_TRUE(w.has_value());
    window = *w;
    settle();
    screen_redraw(screen);
  }
  // Lets the window system answer the window's requests (a map, a resize) before it is drawn.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      testing::pause_ms(20);
    }
  }
  // What the window shows once the server has taken the last picture.
  testing::WindowPixels shown() {
    if (screen.shared != nullptr) shared_pixels_wait(screen.shared);
    XSync(server->display, False);
    return testing::grab_window(server->display, window);
  }
  // After each update: the window as the parts made it, and as a whole redraw makes it.
  void expect_as_whole(const std::string& what) {
    const testing::WindowPixels parts = shown();
    screen_redraw(screen);
    const testing::WindowPixels whole = shown();
    ASSERT_EQ(parts.w, whole.w) << what;
    ASSERT_EQ(parts.h, whole.h) << what;
    size_t differ = 0, first = 0;
    for (size_t i = parts.rgb.size(); i-- > 0;)
      if (parts.rgb[i] != whole.rgb[i]) {
        ++differ;
        first = i;
      }
    EXPECT_EQ(differ, 0u) << what << ": first at (" << first % static_cast<size_t>(parts.w) << ", "
                          << first / static_cast<size_t>(parts.w) << ")";
  }
  uint32_t* shown_row(int y) {
    return ega->vram.data() + static_cast<size_t>(ega->shown_page % platform::EGA_PAGES) * PAGE_BYTES +
           static_cast<size_t>(y * ROW_BYTES);
  }
  // A block of `w` bytes by `h` rows at byte column `x`, row `y`, of new random plane bytes.
  void paint(int x, int y, int w, int h) {
    for (int row = y; row < std::min(y + h, SCREEN_HEIGHT); ++row)
      for (int col = x; col < std::min(x + w, ROW_BYTES); ++col) shown_row(row)[col] = static_cast<uint32_t>(random());
  }
  int below(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }

  // Periods of play: a few sprite-sized blocks, one byte here and there, now and then a flip to
  // a page that differs from the last in places.
  void play(int periods, const std::string& what) {
    for (int p = 0; p < periods; ++p) {
      for (int i = 0; i < 4; ++i) paint(below(ROW_BYTES), below(SCREEN_HEIGHT), 1 + below(4), 1 + below(20));
      for (int i = 0; i < 3; ++i) paint(below(ROW_BYTES), below(SCREEN_HEIGHT), 1, 1);
      if (p % 7 == 6) {
        const int from = ega->shown_page;
        ega->shown_page = static_cast<uint8_t>(1 - from);
        std::copy_n(ega->vram.data() + static_cast<size_t>(from) * PAGE_BYTES, PAGE_BYTES, shown_row(0));
        paint(below(ROW_BYTES), below(SCREEN_HEIGHT), 3, 16);
      }
      screen_update(screen, *ega);
      expect_as_whole(what + ", period " + std::to_string(p));
    }
  }

  std::mt19937 random{25};
  std::unique_ptr<Ega> ega;
  Screen screen;
  Window window = 0;
};

struct Way {
  const char* what;
  bool shared;
  bool whole_parts;
};
constexpr Way WAYS[] = {
    {"shared memory, changed rows", true, false},
    {"shared memory, whole parts", true, true},
    {"SDL's window surface, changed rows", false, false},
};

TEST_F(ScreenParts, PartsPutUpOneByOneShowWhatAWholeRedrawShows) {
  for (const Way& way : WAYS) {
    SCOPED_TRACE(way.what);
    open(way.shared, way.whole_parts);
    ASSERT_EQ(screen.shared != nullptr, way.shared) << "no MIT-SHM on this server";
    play(12, "at 640 x 480");
    screen_set_scanlines(screen, true);
    play(12, "scanlines");
    Signs signs;
    signs.note = "SCANLINES";
    signs.help = {"F1  HELP", "F3  PICTURE"};
    screen_set_signs(screen, signs);
    expect_as_whole("signs shown");
    play(8, "under signs");
    signs.help.clear();
    screen_set_signs(screen, signs);
    expect_as_whole("help gone");
    SDL_SetWindowSize(screen.window, 700, 530);
    settle();
    play(8, "at 700 x 530: columns by the table, scanlines");
    screen_set_scanlines(screen, false);
    screen_set_signs(screen, Signs{});
    play(8, "sharp, no signs");
    screen_close(screen);
    screen = Screen{};
  }
}

// Something drawn straight into the window's pixels over the picture (as an overlay of the
// window's own would be) is gone at the next update once its rectangle is marked, and only then.
TEST_F(ScreenParts, AMarkedRectangleIsPutUpAgainFromThePicture) {
  open(true, false);
  screen_update(screen, *ega);
  const testing::WindowPixels before = shown();
  const Rect place = screen.place;
  // Picture pixels (100, 50) to (140, 70) are window pixels (200, 120) to (280, 168) at 2 x 2.4.
  ASSERT_EQ(place.w, 2 * SCREEN_WIDTH);
  const auto scribble = [&] {
    shared_pixels_wait(screen.shared);
    for (int y = 120; y < 168; ++y)
      for (int x = 200; x < 280; ++x)
        static_cast<uint32_t*>(screen.surface->pixels)[(place.y + y) * screen.surface->pitch / 4 + place.x + x] = 0xFF00FF;
    const SDL_Rect r{place.x + 200, place.y + 120, 80, 48};
    shared_pixels_put(screen.shared, &r, 1);
  };
  scribble();
  EXPECT_EQ(shown().at(place.x + 240, place.y + 140), 0xFF00FFu);
  screen_update(screen, *ega);
  EXPECT_EQ(shown().at(place.x + 240, place.y + 140), 0xFF00FFu) << "nothing changed: nothing put up";
  screen_mark(screen, 100, 50, 40, 20);
  screen_update(screen, *ega);
  const testing::WindowPixels after = shown();
  EXPECT_EQ(after.rgb, before.rgb);
  // A mark reaching past the picture's edges is cut to them.
  scribble();
  screen_mark(screen, -50, -50, 500, 500);
  screen_update(screen, *ega);
  EXPECT_EQ(shown().rgb, before.rgb);
}

}  // namespace
}  // namespace vormix::frontend
