// Helpers for the game tests: a host that watches every page flip, and ways to look at what the
// pages hold.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/drawing.h"
#include "display/effects.h"
#include "platform/machine.h"
#include "program.h"
#include "shell/random.h"
#include "shell/timer.h"
#include "test_support.h"

namespace vormix::testing {

// The game as it stands when a picture is shown (inside render_frame, before the new positions
// are committed: `pos` and `shift` are those the frame started from).
struct FlipRecord {
  int16_t frame_counter;
  int16_t pos;
  int16_t shift;
  int16_t move_dir;
  int16_t wanted_dir;
  int16_t dots_left;
  int16_t score;
  int16_t lives;
  int16_t level;
  int16_t current_player;
  uint16_t background_page;
  uint8_t shown_page;
  uint64_t ticks;
};

// Records every flip, lets a test act at a flip, and can end the run after a number of flips.
class FlipRecorder : public platform::Host {
 public:
  explicit FlipRecorder(Program& p) : p_(p) { p.machine.host = this; }
  ~FlipRecorder() override { p_.machine.host = nullptr; }
  FlipRecorder(const FlipRecorder&) = delete;
  FlipRecorder& operator=(const FlipRecorder&) = delete;

  std::vector<FlipRecord> flips;
  std::function<void(Program&, const FlipRecord&)> on_flip;
  size_t stop_after = 0;  // 0: never

  void before_advance(platform::Machine&, uint64_t) override {}
  void page_shown(platform::Machine& m) override {
    const GameState& g = p_.game;
    const ActorTable& a = p_.actors;
    flips.push_back({g.frame_counter, a.pos[HERO], a.shift[HERO], a.move_dir[HERO], a.wanted_dir, g.dots_left,
                     g.score, g.lives, g.level, g.current_player, g.background_page, m.ega.shown_page, m.ticks});
    if (on_flip) on_flip(p_, flips.back());
    if (stop_after != 0 && flips.size() == stop_after) platform::machine_queue_end(m, m.cycles);
  }

 private:
  Program& p_;
};

// A program in the graphics mode with the timer hooked, as the driver leaves it before a game.
inline std::unique_ptr<Program> make_game_program(uint16_t seed = 1234) {
  auto p = make_program();
  seed_random(*p, seed);
  enter_graphics_mode(*p);
  install_timer_handler(*p);
  return p;
}

inline int page_of(uint16_t segment) { return page_number(segment); }

// Colours present in a rectangle of a page, one bit per colour number.
inline uint16_t colours_in(const Program& p, int page, int x, int y, int w, int h) {
  uint16_t seen = 0;
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col)
      seen = static_cast<uint16_t>(seen | 1u << platform::ega_pixel(p.machine.ega, page, col, row));
  return seen;
}

inline uint16_t colour_bit(int colour) { return static_cast<uint16_t>(1u << colour); }

// The 16 x 16 block at a plane offset, as colour numbers.
inline std::vector<uint8_t> block_at(const Program& p, int page, uint16_t offset) {
  std::vector<uint8_t> pixels;
  const int x = offset % 40 * 8;
  const int y = offset / 40;
  for (int row = y; row < y + 16; ++row)
    for (int col = x; col < x + 16; ++col) pixels.push_back(platform::ega_pixel(p.machine.ega, page, col, row));
  return pixels;
}

// Does the text stand at (row, column) of the page exactly as draw_text writes it?
inline bool shows_text(const Program& p, int page, const char* text, int length, int row, int column) {
  auto reference = make_program();
  enter_graphics_mode(*reference);
  draw_text(*reference, text, length, row, column, 15);
  for (int y = row * 8; y < row * 8 + 8; ++y)
    for (int x = column * 8; x < (column + length) * 8; ++x)
      if (platform::ega_pixel(p.machine.ega, page, x, y) != platform::ega_pixel(reference->machine.ega, 0, x, y))
        return false;
  return true;
}

// The pixel at the middle of a dot or pill spot (row 7 of the block, pixel 7).
inline uint8_t spot_pixel(const Program& p, int page, uint16_t spot) {
  return platform::ega_pixel(p.machine.ega, page, spot % 40 * 8 + 7, spot / 40 + 7);
}

}  // namespace vormix::testing
