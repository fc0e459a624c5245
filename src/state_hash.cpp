// FNV-1a over the game variables, the actor table (frames by set and index), the loop's values,
// the tune player, the random state, the clock, the four pages, the palette and the keyboard.
#include "state_hash.h"

#include <cstdio>
#include <cstring>

#include "data/frame_names.h"

namespace vormix {
namespace {

struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001b3ull;
    }
  }
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  void frame(const Frame* f) {
    const data::FrameId id = data::identify_frame(f);
    value(static_cast<int32_t>(id.set_number));
    value(static_cast<int32_t>(id.index));
  }
  void tune(const TuneEntry* t) {
    const TuneEntry* tunes[] = {data::TUNE_NONE, data::TUNE_LEVEL_START, data::TUNE_BONUS, data::TUNE_DEATH,
                                data::TUNE_DOT};
    int32_t n = -1;
    for (int i = 0; i < 5; ++i)
      if (tunes[i] == t) n = i;
    value(n);
  }
};

}  // namespace

uint64_t state_hash(const Program& p) {
  Fnv f;
  const GameState& g = p.game;
  for (int16_t v : {g.level, g.score, g.high_score, g.lives, g.current_player, g.dots_left, g.fruit_kind,
                    g.fruit_trigger, g.fruit_timer, g.pill_timer, g.pill_flags, g.frame_counter})
    f.value(v);
  f.value(g.background_page);
  f.value(g.drawing_page);
  for (const PlayerRecord& r : g.player_records)
    for (int16_t v : {r.fruit_kind, r.level, r.fruit_trigger, r.fruit_timer, r.lives, r.score, r.dots_left,
                      r.pill_flags})
      f.value(v);

  const ActorTable& a = p.actors;
  for (int i = 0; i < ACTOR_COUNT; ++i) {
    for (int16_t v : {a.target_row[i], a.mode[i], a.speed[i], a.face_colour[i], a.body_colour[i], a.heading[i],
                      a.move_dir[i], a.shift[i], a.pos[i], a.target_col[i]})
      f.value(v);
    f.frame(a.face_frames[i]);
    f.frame(a.body_frame[i]);
  }
  f.value(a.wanted_dir);

  const PlayLoopState& l = p.loop;
  for (int16_t v : {l.eat_result, l.hero_col, l.hero_row, l.hero_x, l.hero_y, l.death_this_frame,
                    l.life_start_score, l.monsters_eaten, l.flash_threshold, l.message_count, l.score_visible,
                    l.message_shown, l.last_score, l.player_count})
    f.value(v);
  const int32_t message = l.message_text ? static_cast<int32_t>(std::strlen(l.message_text)) : -1;
  f.value(message);

  const ShellState& s = p.shell;
  f.value(s.joystick_option);
  f.value(s.joystick_in_use);
  f.value(s.joystick_centre_x);
  f.value(s.joystick_centre_y);
  f.value(s.random_state);
  f.value(s.tick_countdown);
  f.tune(s.tune_base);
  f.value(s.tune_index);
  f.value(s.note_ticks_left);
  f.value(static_cast<uint8_t>(p.phase));
  f.value(p.player_count);

  const platform::Machine& m = p.machine;
  f.value(m.cycles);
  f.value(m.ticks);
  f.bytes(m.ega.vram.data(), m.ega.vram.size() * sizeof m.ega.vram[0]);
  f.bytes(m.ega.palette.data(), m.ega.palette.size());
  f.value(m.ega.shown_page);
  f.bytes(m.keyboard.buffer.data(), m.keyboard.buffer.size());
  f.value(m.keyboard.head);
  f.value(m.keyboard.tail);
  return f.h;
}

std::string state_hash_hex(const Program& p) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state_hash(p)));
  return text;
}

}  // namespace vormix
