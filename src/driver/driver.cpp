// The program driver: start-up of the machine services, the title/game cycle, shut-down and the
// text left on the screen.
#include "driver/driver.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "display/drawing.h"
#include "game/play_loop.h"
#include "game/setup.h"
#include "platform/machine.h"
#include "shell/high_score.h"
#include "shell/input.h"
#include "shell/random.h"
#include "shell/timer.h"
#include "title/title.h"
#include "version.h"

namespace vormix {
namespace {

constexpr int PANEL_WIDTH = 69;
constexpr int PANEL_LINES = 20;
constexpr int FRAME_WIDTH = 37;

// The heading inside the frame and the text lines below it (at most 17, each within 69); the
// last one names the version.
constexpr const char* SIGN_OFF[] = {"  VORMIX MAN ", VORMIX_VERSION, " by the VORMIX team. Come back soon!"};
static_assert(sizeof "  VORMIX MAN " VORMIX_VERSION " by the VORMIX team. Come back soon!" - 1 <= PANEL_WIDTH,
              "the sign-off line fits the panel");
constexpr const char* NOTICE_HEADING = "THANK YOU FOR PLAYING VORMIX MAN";
constexpr const char* NOTICE_GAME[] = {
    "",
    "  VORMIX MAN is a maze chase for one or two players: steer the hero",
    "  with the cursor keys or a joystick, eat every dot and power pill,",
    "  and keep away from the four monsters until a pill makes them safe",
    "  to eat. A bonus fruit turns up now and then; every level clears to",
    "  a faster one.",
    "",
};
constexpr const char* NOTICE_DOS_ARGUMENTS[] = {
    "  Start the game with \"jon\" to force the joystick on, or \"joff\" to",
    "  leave it off; without either, a joystick is found by itself.",
    "",
};
constexpr const char* NOTICE_BEST_SCORE =
    "Your best score is kept in VORMIX.EXE, in the directory the game was started from, and shown on the "
    "title screen next time.";
constexpr size_t NOTICE_MARGIN = 2;
// Lines the best-score sentence may take, so that the whole text stays within 17.
constexpr size_t NOTICE_SCORE_LINES = 5;

// `text` in lines of at most PANEL_WIDTH after the margin, broken at spaces (or, in a word too
// long for a line such as a path, at a slash or anywhere).
std::vector<std::string> wrapped(const std::string& text) {
  const size_t width = PANEL_WIDTH - NOTICE_MARGIN;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < NOTICE_SCORE_LINES) {
    size_t end = text.size();
    if (end - start > width) {
      end = text.rfind(' ', start + width);
      if (end == std::string::npos || end <= start) {
        end = text.rfind('/', start + width - 1);
        end = end == std::string::npos || end <= start ? start + width : end + 1;
      }
    }
    lines.push_back(std::string(NOTICE_MARGIN, ' ') + text.substr(start, end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return lines;
}

// `text` and blanks to make `width` characters, or its first `width`.
void put_padded(platform::TextConsole& con, const char* text, size_t width = PANEL_WIDTH) {
  char line[PANEL_WIDTH + 1];
  std::memset(line, ' ', width);
  line[width] = '\0';
  const size_t n = std::strlen(text);
  std::memcpy(line, text, n < width ? n : width);
  platform::text_puts(con, line);
}

void put_panel_line(platform::TextConsole& con, const char* text) {
  platform::text_background(con, 1);
  put_padded(con, text);
  platform::text_background(con, 4);
  platform::text_puts(con, "  \n\r");
}

// The last line, naming the version, which stays out of the text's digest with the padding after it.
void put_sign_off(platform::TextConsole& con) {
  platform::text_background(con, 1);
  platform::text_puts(con, SIGN_OFF[0]);
  con.varying = true;
  platform::text_puts(con, SIGN_OFF[1]);
  con.varying = false;
  platform::text_puts(con, SIGN_OFF[2]);
  con.varying = true;
  put_padded(con, "", size_t{PANEL_WIDTH} - std::strlen(SIGN_OFF[0]) - std::strlen(SIGN_OFF[1]) - std::strlen(SIGN_OFF[2]));
  con.varying = false;
  platform::text_background(con, 4);
  platform::text_puts(con, "  \n\r");
}

void frame_line(char* line, char left, char fill, char right) {
  line[0] = ' ';
  line[1] = ' ';
  line[2] = left;
  std::memset(line + 3, fill, FRAME_WIDTH - 2);
  line[FRAME_WIDTH + 1] = right;
  line[FRAME_WIDTH + 2] = '\0';
}

// What a game cut short by the end of the run leaves: its records stored and, as after every
// play loop, the high score raised.
void finish_interrupted_game(Program& p) {
  if (p.phase != Phase::game) return;
  end_game_records(p);
  if (p.game.score > p.game.high_score) p.game.high_score = p.game.score;
}

}  // namespace

int16_t parse_joystick_option(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  if (args[0] == "jon") return 1;
  if (args[0] == "joff") return 0;
  return -1;
}

void start_machine_services(Program& p) {
  detect_joystick(p);
  enter_graphics_mode(p);
  install_timer_handler(p);
  read_high_score(p);
  p.game.player_records[0].score = 0;
  p.game.player_records[1].score = 0;
  p.game.level = 1;
  p.game.background_page = PAGE_2;
}

bool program_file_opens(Program& p) {
  char name[sizeof program_file_name + 1] = {};
  std::memcpy(name, program_file_name, sizeof program_file_name);
  uint16_t handle = 0;
  if (!platform::dos_open(p.machine.dos, name, 0, handle)) return false;
  platform::dos_close(p.machine.dos, handle);
  return true;
}

void run_cycle(Program& p) {
  for (;;) {
    int16_t players = p.start_game;
    p.start_game = -1;
    if (players < 0) {
      p.phase = Phase::title;
      players = run_title(p);
      if (players == TITLE_QUIT) return;
    }
    p.player_count = players;
    enter_graphics_mode(p);
    p.phase = Phase::game;
    new_game(p, players);
    play_loop(p, players);
    p.phase = Phase::title;
    enter_graphics_mode(p);
    if (p.game.score > p.game.high_score) p.game.high_score = p.game.score;
  }
}

void shut_down(Program& p, bool cycle_ran) {
  if (cycle_ran) write_high_score(p);
  leave_graphics_mode(p);
  remove_timer_handler(p);
  p.phase = Phase::ended;
  if (cycle_ran)
    print_closing_notice(p);
  else
    print_not_found(p);
}

void print_not_found(Program& p) {
  platform::text_puts(p.machine.text, "\nPlease run VORMIX MAN from directory in which VORMIX.EXE is located");
}

void print_closing_notice(Program& p) {
  platform::TextConsole& con = p.machine.text;
  platform::text_window(con, 2, 2, 80, 25);
  platform::text_colour(con, 15);

  platform::text_background(con, 1);
  put_padded(con, "");
  platform::text_puts(con, "\n\r");

  char line[PANEL_WIDTH + 1];
  frame_line(line, '\xC9', '\xCD', '\xBB');
  put_panel_line(con, line);
  frame_line(line, '\xBA', ' ', '\xBA');
  const size_t heading = std::strlen(NOTICE_HEADING);
  std::memcpy(line + 3 + (FRAME_WIDTH - 2 - heading) / 2, NOTICE_HEADING, heading);
  put_panel_line(con, line);
  frame_line(line, '\xC8', '\xCD', '\xBC');
  put_panel_line(con, line);
  int printed = 3;
  const auto put_lines = [&](const auto& lines) {
    for (const auto& t : lines) {
      put_panel_line(con, std::string(t).c_str());
      ++printed;
    }
  };
  put_lines(NOTICE_GAME);
  // What the frontend running the game tells of itself stays out of the text's digest.
  con.varying = true;
  if (p.takes_dos_arguments) put_lines(NOTICE_DOS_ARGUMENTS);
  put_lines(wrapped(p.best_score_words.empty() ? NOTICE_BEST_SCORE : p.best_score_words));
  con.varying = false;
  put_panel_line(con, "");
  put_sign_off(con);
  printed += 2;
  // As many blank lines as the frontend's words left room for.
  con.varying = true;
  for (; printed < PANEL_LINES; ++printed) put_panel_line(con, "");
  con.varying = false;

  platform::text_background(con, 0);
  platform::text_puts(con, "  ");
  platform::text_background(con, 4);
  put_padded(con, "");
  platform::text_puts(con, "\n\r");
}

extern "C" bool vormix_run_cycle(Program* p) {
  try {
    run_cycle(*p);
    return true;
  } catch (const platform::MachineHalt&) {
    return false;
  }
}

void run_program(Program& p, const std::vector<std::string>& dos_args, uint16_t seed) {
  p.shell.joystick_option = parse_joystick_option(dos_args);
  seed_random(p, seed);
  start_machine_services(p);
  if (!program_file_opens(p)) {
    shut_down(p, false);
    return;
  }
  if (!vormix_run_cycle(&p)) finish_interrupted_game(p);
  shut_down(p, true);
}

}  // namespace vormix
