/*
 * Runs the whole program from start to closing notice on the emulated machine, with a scratch
 * directory as its DOS directory. Input is queued for chosen retraces before the run starts, since
 * run_program returns only when the program has ended. Afterwards the tests look at what is left
 * behind: text screen, video mode, timer vector, speaker, phase and the score in the last two
 * bytes of VORMIX.EXE. Two tests need no full run and check the argument parser and the wording of
 * the closing notice directly.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "platform/machine.h"
#include "test_support.h"
#include "version.h"

namespace vormix {
namespace {
namespace fs = std::filesystem;

// The result is 1 for "jon", 0 for "joff" and -1 for anything else. Later arguments are never
// looked at: "joff", "jon" gives 0, and "x", "jon" gives -1. Letter case and a trailing blank
// matter too.
TEST(Driver, OnlyTheFirstArgumentCountsAndOnlyExactly) {
  struct Case {
    std::vector<std::string> args;
    int16_t option;
  };
  const Case cases[] = {
      {{}, -1},           {{"jon"}, 1},  {{"joff"}, 0},        {{"JON"}, -1},         {{"Jon"}, -1},
      {{"joff", "jon"}, 0}, {{"x", "jon"}, -1}, {{"jon "}, -1}, {{""}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_joystick_option(c.args), c.option) << ::testing::PrintToString(c.args);
}

// Attaches the directory but puts no program file in it. Tests that need one call put_program_file
// before run_program.
class WholeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    frontend::attach_dos_directory(p->machine.dos, dir.string());
  }
  void put_program_file(int16_t score) {
    std::ofstream(dir / "VORMIX.EXE", std::ios::binary) << frontend::fresh_program_file(score);
  }
  // Text of one screen row for comparing; rows and columns count from 1.
  std::string row(int r) const {
    std::string s;
    for (int c = 1; c <= platform::TEXT_COLUMNS; ++c) s += static_cast<char>(platform::text_cell(p->machine.text, c, r).ch);
    return s;
  }
  std::unique_ptr<Program> p = testing::make_program();
  const testing::ScratchDir scratch{"driver"};
  const fs::path dir = scratch.path;
};

TEST_F(WholeProgram, MissingProgramFileShowsOnlyTheNotFoundLine) {
  // Vector 8 is the timer interrupt. It is noted before the run to show that even this early exit
  // leaves the same handler in place.
  const platform::InterruptVector bios = platform::dos_get_vector(p->machine, 8);
  run_program(*p, {}, 1);
  EXPECT_EQ(row(1).find_first_not_of(' '), std::string::npos);
  const std::string message = "Please run VORMIX MAN from directory in which VORMIX.EXE is located";
  EXPECT_EQ(row(2).substr(0, message.size()), message);
  EXPECT_EQ(row(2).find_first_not_of(' ', message.size()), std::string::npos);
  EXPECT_EQ(row(3).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(p->machine.ega.video_mode, 3);
  EXPECT_EQ(platform::dos_get_vector(p->machine, 8), bios) << "timer handler removed";
  EXPECT_EQ(p->phase, Phase::ended);
  EXPECT_FALSE(fs::exists(dir / "VORMIX.EXE")) << "nothing written";
}

// The closing notice word for word, as the desktop program and as a frontend that takes no DOS
// arguments and keeps the score elsewhere say it.
TEST(ClosingNotice, SaysItAllWordForWord) {
  const std::string box =
      "\n\n"
      "   ╔═══════════════════════════════════╗\n"
      "   ║ THANK YOU FOR PLAYING VORMIX MAN  ║\n"
      "   ╚═══════════════════════════════════╝\n"
      "\n"
      "   VORMIX MAN is a maze chase for one or two players: steer the hero\n"
      "   with the cursor keys or a joystick, eat every dot and power pill,\n"
      "   and keep away from the four monsters until a pill makes them safe\n"
      "   to eat. A bonus fruit turns up now and then; every level clears to\n"
      "   a faster one.\n"
      "\n";
  const std::string sign_off = "\n   VORMIX MAN " VORMIX_VERSION " by the VORMIX team. Come back soon!\n";
  // Each expected text has 24 line breaks, since unused rows are rendered as well: 19 and 5 for
  // the desktop, 15 and 9 for the shorter page notice.
  const struct {
    const char* frontend;
    bool takes_dos_arguments;
    std::string best_score_words;
    std::string says;
  } cases[] = {
      {"the desktop", true, "",
       box +
           "   Start the game with \"jon\" to force the joystick on, or \"joff\" to\n"
           "   leave it off; without either, a joystick is found by itself.\n"
           "\n"
           "   Your best score is kept in VORMIX.EXE, in the directory the game\n"
           "   was started from, and shown on the title screen next time.\n" +
           sign_off + "\n\n\n\n\n"},
      {"a page", false, "Your best score is kept in this browser.",
       box + "   Your best score is kept in this browser.\n" + sign_off + "\n\n\n\n\n\n\n\n\n"},
  };
  for (const auto& c : cases) {
    const auto p = testing::make_program();
    // The notice is printed without run_program here, so the test sets the text mode itself.
    platform::machine_set_video_mode(p->machine, 3);
    p->takes_dos_arguments = c.takes_dos_arguments;
    p->best_score_words = c.best_score_words;
    print_closing_notice(*p);
    EXPECT_EQ(platform::text_render(p->machine.text, false), c.says) << c.frontend;
  }
}

TEST_F(WholeProgram, QuitAtTheFirstTitleKeepsTheFileAndPrintsTheNotice) {
  put_program_file(1234);
  // The key is queued ahead for the third retrace, because nothing can be typed once run_program
  // has started.
  platform::machine_queue_key(p->machine, platform::retrace_start(3), {0x10, 'q'});
  run_program(*p, {}, 7);
  EXPECT_EQ(p->game.high_score, 1234);
  std::ifstream in(dir / "VORMIX.EXE", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), frontend::fresh_program_file(1234));
  EXPECT_EQ(p->phase, Phase::ended);
  EXPECT_EQ(p->machine.ega.video_mode, 3);
  // Bits 0 and 1 of port 0x61 are the timer gate and the speaker data line; both must be clear.
  EXPECT_EQ(platform::port_in(p->machine, 0x61) & 3, 0) << "speaker off";

  const platform::TextConsole& t = p->machine.text;
  // Columns and rows count from 1. The high half of the attribute is the background, 1 for blue
  // and 4 for red; the low half is the text colour.
  auto cell = [&](int c, int r) { return platform::text_cell(t, c, r); };
  EXPECT_EQ(cell(1, 2).attr >> 4, 0) << "the window starts at column 2";
  for (int c = 2; c <= 70; ++c) EXPECT_EQ(cell(c, 2).attr >> 4, 1) << c;
  EXPECT_EQ(cell(71, 2).attr >> 4, 0) << "no shadow beside the top row";
  // The blue window covers columns 2 to 70 and rows 2 to 22. Its red shadow lies two columns right
  // and one row down, so it shows in columns 71 and 72 from row 3 and in row 23 from column 4.
  for (int r = 3; r <= 22; ++r) {
    EXPECT_EQ(cell(2, r).attr >> 4, 1) << r;
    EXPECT_EQ(cell(70, r).attr >> 4, 1) << r;
    EXPECT_EQ(cell(71, r).attr >> 4, 4) << r;
    EXPECT_EQ(cell(72, r).attr >> 4, 4) << r;
  }
  EXPECT_EQ(cell(2, 23).attr >> 4, 0);
  EXPECT_EQ(cell(3, 23).attr >> 4, 0);
  for (int c = 4; c <= 72; ++c) EXPECT_EQ(cell(c, 23).attr >> 4, 4) << c;
  // Double-line box characters of code page 437. Three blanks precede the box, so it starts in
  // column 4, and its right edge is in column 40.
  EXPECT_EQ(cell(4, 3).ch, 0xC9);
  EXPECT_EQ(cell(40, 3).ch, 0xBB);
  EXPECT_EQ(cell(5, 3).ch, 0xCD);
  EXPECT_EQ(cell(4, 4).ch, 0xBA);
  EXPECT_EQ(cell(40, 4).ch, 0xBA);
  EXPECT_EQ(cell(4, 5).ch, 0xC8);
  EXPECT_EQ(cell(40, 5).ch, 0xBC);
  EXPECT_EQ(cell(2, 3).attr & 0x0F, 15) << "white text";
  // The cursor ends below both the window and its shadow, whose last row is 23.
  EXPECT_EQ(t.y, 24);
  EXPECT_EQ(t.x, 2);
}

TEST_F(WholeProgram, EndOfRunDuringADemonstrationRaisesTheHighScoreFromItsScore) {
  // A low starting score, so that the demonstration can beat it and the file has to change.
  put_program_file(10);
  p->start_game = 0;
  // No key is queued in this test; the run is cut off at this retrace, while the demonstration is
  // still playing.
  platform::machine_queue_end(p->machine, platform::retrace_start(2000));
  run_program(*p, {}, 3);
  EXPECT_GT(p->game.score, 10) << "the autopilot has eaten for half a minute";
  EXPECT_EQ(p->game.high_score, p->game.score);
  EXPECT_EQ(p->game.player_records[0].score, 0) << "a demonstration stores no score";
  std::ifstream in(dir / "VORMIX.EXE", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Checked before the last two bytes are indexed; it also shows that the score was replaced in
  // place and not appended.
  ASSERT_EQ(bytes.size(), frontend::fresh_program_file(10).size());
  // The score is stored low byte first. Each char goes through uint8_t because char may be signed:
  // a low byte of 0x80 would otherwise widen to a negative number and overwrite the high byte with
  // ones.
  EXPECT_EQ(static_cast<int16_t>(static_cast<uint8_t>(bytes[bytes.size() - 2]) |
                                 static_cast<uint8_t>(bytes[bytes.size() - 1]) << 8),
            p->game.high_score);
}

}  // namespace
}  // namespace vormix
