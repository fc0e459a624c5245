// One frame: move and draw the actors into the hidden page, show it at the next retrace, erase
// the actors from the page just hidden and commit their new places, blink the pills.
#include "display/render.h"

#include "display/drawing.h"
#include "maze/movement.h"
#include "platform/ega.h"

namespace vormix {

using namespace platform;

namespace {

// The caller sets the colour first. A non-zero shift spills into a third byte, which restore_block
// allows for.
void paint_frame_shifted(Program& p, const Frame& frame, uint16_t pos, int shift, uint16_t segment) {
  ega_paint_sprite(p.machine.ega, segment, pos, frame.bytes.data(), 16, shift);
}

// Two rows of the pupil pattern that blackens the eyes' middle under a frightened look.
constexpr std::array<uint8_t, 4> PUPIL_ROWS = {data::PUPIL_PATTERN >> 8, data::PUPIL_PATTERN & 0xFF,
                                               data::PUPIL_PATTERN >> 8, data::PUPIL_PATTERN & 0xFF};

// Face layer (with black pupil rows under monster eyes), then body layer.
void draw_actor(Program& p, int a, Placement at, uint16_t segment) {
  const ActorTable& t = p.actors;
  const auto pos = static_cast<uint16_t>(at.pos);
  const Frame* face = t.face_frames[a];
  if (face != nullptr) {
    // Compare before the direction is added below, while face still points at the first frame of
    // its set.
    if (face == data::monster_eyes_frames.data()) {
      gc_write(p, GC_SET_RESET, 0);
      // 240 is six lines of 40 bytes, so the pupils fall on sprite rows 6 and 7.
      ega_paint_sprite(p.machine.ega, segment, static_cast<uint16_t>(pos + 240), PUPIL_ROWS.data(), 2, at.shift);
    }
    face += t.move_dir[a] == DIR_NONE ? t.heading[a] : t.move_dir[a];
  }
  gc_write(p, GC_SET_RESET, static_cast<uint8_t>(t.face_colour[a]));
  if (face != nullptr) paint_frame_shifted(p, *face, pos, at.shift, segment);
  gc_write(p, GC_SET_RESET, static_cast<uint8_t>(t.body_colour[a]));
  if (t.body_frame[a] != nullptr) paint_frame_shifted(p, *t.body_frame[a], pos, at.shift, segment);
}

}  // namespace

void render_frame(Program& p, int16_t draw_score) {
  GameState& g = p.game;
  ActorTable& t = p.actors;
  g.frame_counter = w16(g.frame_counter + 1);

  // New places wait here because t.pos and t.shift must still describe the old picture when it is
  // erased after the flip.
  std::array<Placement, ACTOR_COUNT> staged{};
  for (int a = HERO; a >= 0; --a) {
    staged[a] = advance_actor({t.pos[a], t.shift[a]}, t.move_dir[a], t.speed[a]);
    // A halted actor keeps its last real direction, which draw_actor uses to pick the face.
    if (t.move_dir[a] >= DIR_UP && t.move_dir[a] <= DIR_LEFT) t.heading[a] = t.move_dir[a];
    draw_actor(p, a, staged[a], g.drawing_page);
  }
  // Only the hidden page gets the score; the other keeps its old digits until a later call prints
  // there.
  if (draw_score != 0) print_score(p, static_cast<uint16_t>(g.score), static_cast<uint8_t>((g.drawing_page >> 9) & 1));

  flip_page(p);

  gc_write(p, GC_GRAPHICS_MODE, 1);
  for (int a = HERO; a >= 0; --a) {
    // After the flip drawing_page is the page just hidden, with the actors at their old places.
    // Restore before committing, as the width depends on the old shift.
    restore_block(p, a, static_cast<uint16_t>(t.pos[a]), g.drawing_page);
    t.pos[a] = staged[a].pos;
    t.shift[a] = staged[a].shift;
  }
  gc_write(p, GC_GRAPHICS_MODE, 0);

  // The colour changes every 16 frames: counter 15 gives 0, counter 16 gives 14.
  const uint8_t pill_colour = (g.frame_counter & 0x10) != 0 ? 14 : 0;
  for (int bit = 0; bit < 4; ++bit)
    if ((g.pill_flags & (1 << bit)) != 0) paint_mask(p, pill_colour, data::pill_mask, data::PILL_SPOTS[bit], g.drawing_page);
}

// Icon must be 1 to 9. An empty second layer paints nothing, and the background copy lets
// restore_block bring the icon back.
void draw_icon(Program& p, int icon, uint16_t offset, uint8_t colour1, uint8_t colour2) {
  const data::Icon& sprite = data::icon_sprites[icon - 1];
  for (uint16_t segment : {PAGE_0, PAGE_1, p.game.background_page}) {
    paint_mask(p, colour1, sprite.layer1, offset, segment);
    paint_mask(p, colour2, sprite.layer2, offset, segment);
  }
}

// Relies on render_frame having committed the places that the shown page displays; the places
// themselves stay unchanged.
void erase_actors_shown(Program& p) {
  const uint16_t shown = shown_page(p);
  gc_write(p, GC_GRAPHICS_MODE, 1);
  for (int a = HERO; a >= 0; --a) restore_block(p, a, static_cast<uint16_t>(p.actors.pos[a]), shown);
  gc_write(p, GC_GRAPHICS_MODE, 0);
}

// Value counts tens of points, so a fixed zero follows five digits: 1234 prints as 012340.
void print_score(Program& p, uint16_t value, uint8_t page) {
  std::array<char, 6> text{};
  for (int i = 4; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  }
  text[5] = '0';
  text_bracket_begin(p);
  for (uint8_t i = 0; i < text.size(); ++i) {
    bios_set_cursor(p.machine.ega, page, 0, static_cast<uint8_t>(17 + i));
    bios_write_char(p.machine.ega, static_cast<uint8_t>(text[i]), page, 7);
  }
  text_bracket_end(p);
}

}  // namespace vormix
