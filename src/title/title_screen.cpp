// The title screen as it stands before the attract sequence starts moving.
#include "title/title_screen.h"

#include <string_view>

#include "display/effects.h"
#include "platform/padded_digits.h"

namespace vormix {
namespace {

constexpr std::string_view CREDIT_LINE = "MANY HANDS";
// Ten characters from column 15 end at column 24, the same span as PROGRAMMED four rows higher.
static_assert(CREDIT_LINE.size() == 10);

constexpr TextLine TITLE_TEXTS[] = {
    {"HIGH SCORE", 0, 15, 15},
    {"\"VORMIX MAN\"", 4, 14, 14},
    {"PROGRAMMED", 15, 15, 15},
    {"BY", 17, 19, 15},
    {CREDIT_LINE, 19, 15, 15},
    {"PRESS 1 - ONE PLAYER GAME", 21, 7, 7},
    {"PRESS 2 - TWO PLAYER GAME", 22, 7, 7},
    {"PRESS Q - QUIT VORMIX MAN", 23, 7, 7},
};

constexpr int SCORE_ROW = 1;
constexpr int SCORE_COLOUR = 7;
constexpr int SCORE_DIGITS = 6;

constexpr std::string_view BOX_EDGE = "\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE";
constexpr std::string_view BOX_SIDES = "\xFE                  \xFE";
// The width includes both side columns: 29 - 10 + 1 = 20, so BOX_SIDES has 18 blanks between its
// two squares.
static_assert(BOX_EDGE.size() == BOX_RIGHT - BOX_LEFT + 1 && BOX_SIDES.size() == BOX_EDGE.size());

void draw_score(Program& p, int16_t score, int column) {
  char text[12];
  format_title_score(score, text);
  // Exactly six characters are drawn. The largest score word, 32767, gives 327670 and just fills
  // them.
  draw_text(p, text, SCORE_DIGITS, SCORE_ROW, column, SCORE_COLOUR);
}

}  // namespace

void draw_line(Program& p, const TextLine& line) {
  // The length is passed along because a string_view need not end in a terminator.
  draw_text(p, line.text.data(), static_cast<int>(line.text.size()), line.row, line.column, line.colour);
}

void format_title_score(int16_t score, char (&text)[12]) {
  platform::write_padded(text, static_cast<int64_t>(score) * 10, 6);
}

void draw_title_screen(Program& p) {
  const GameState& g = p.game;
  for (const TextLine& line : TITLE_TEXTS) draw_line(p, line);
  // Six digits from columns 0, 17 and 34 end at 5, 22 and 39, so the three scores cannot overlap.
  draw_score(p, g.player_records[0].score, 0);
  draw_score(p, g.high_score, 17);
  draw_score(p, g.player_records[1].score, 34);
  // Rows 6 and 13 are solid edges; rows 7 to 12 draw the sides and blank the inside with one
  // string.
  for (int row = BOX_TOP; row <= BOX_BOTTOM; ++row)
    draw_line(p, {row == BOX_TOP || row == BOX_BOTTOM ? BOX_EDGE : BOX_SIDES, row, BOX_LEFT, BOX_COLOUR});
}

}  // namespace vormix
