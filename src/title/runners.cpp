// The runners round the title box.
#include "title/runners.h"

#include "display/effects.h"
#include "title/title.h"
#include "title/title_screen.h"

namespace vormix {
namespace {

constexpr int RUNNER_COLOUR = 15;

void draw_square(Program& p, const RunnerCell& cell, int colour) {
  draw_text(p, &BOX_CHAR, 1, cell.row, cell.column, colour);
}

}  // namespace

// The order of the tests settles the corners: (6, 29) goes down, (13, 29) left, (13, 10) up, and
// (6, 10) falls through to the right.
void step_runner(int& row, int& column) {
  if (column == BOX_RIGHT && row < BOX_BOTTOM)
    ++row;
  else if (column > BOX_LEFT && row == BOX_BOTTOM)
    --column;
  else if (column == BOX_LEFT && row > BOX_TOP)
    --row;
  else
    ++column;
}

void move_runners(Program& p, Runners& runners) {
  for (RunnerCell& cell : runners) {
    // The step changes the cell in place, so its old position must be repainted first.
    draw_square(p, cell, BOX_COLOUR);
    step_runner(cell.row, cell.column);
    draw_square(p, cell, RUNNER_COLOUR);
  }
}

}  // namespace vormix
