// The constant tables against references kept apart from them: the tunes against the pitches
// and lengths of their notes by name, and every sprite frame, icon and fruit colour against the
// pictures in tests/pictures/sprites.txt. A change of a table shows here as the note or the
// picture that differs; after a change that is meant, VORMIX_WRITE_PICTURES=1 writes the
// pictures file again (look at its diff before committing it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/tables.h"

namespace vormix::data {
namespace {

// Equal temperament with A4 = 440 Hz; "C#4" style names.
double pitch_of(const std::string& name) {
  static const std::map<char, int> step = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
  int semitones = step.at(name[0]);
  size_t at = 1;
  if (name[at] == '#') {
    ++semitones;
    ++at;
  }
  semitones += 12 * (std::stoi(name.substr(at)) - 4);
  return 440.0 * std::pow(2.0, semitones / 12.0);
}

struct Melody {
  const char* name;
  const TuneEntry* tune;
  // Notes as NAME/TICKS: the pitch and how many ticks it lasts ("rest/3": silence).
  const char* notes;
};

const Melody MELODIES[] = {
    {"level start", TUNE_LEVEL_START,
     "B4/3 B4/3 B4/3 C4/2 E4/2 C4/2 B4/3 B4/3 rest/3 B4/3 B4/3 B4/3 C4/2 E4/3 D4/3 C4/3 C4/3"},
    {"bonus", TUNE_BONUS, "C5/2 D5/2 E5/2 G5/3 E5/2 G5/5"},
    {"death", TUNE_DEATH, "C3/5 rest/2 C3/5 B2/3 C3/5 rest/3 D#3/5 D3/3 D3/5 C3/3 C3/5 B2/3 C3/9"},
    {"dot", TUNE_DOT, "D3/1 F4/1"},
};

TEST(Tunes, EveryNoteIsItsNamedPitchForItsLength) {
  for (const Melody& m : MELODIES) {
    std::istringstream notes(m.notes);
    std::string note;
    int i = 0;
    for (; notes >> note; ++i) {
      const size_t slash = note.find('/');
      const std::string name = note.substr(0, slash);
      const int ticks = std::stoi(note.substr(slash + 1));
      const TuneEntry& e = m.tune[i];
      ASSERT_NE(e.divisor, 0) << m.name << ": the tune ends before note " << i + 1 << " (" << note << ")";
      EXPECT_EQ(e.ticks + 1, ticks) << m.name << ", note " << i + 1 << " (" << note << "): its length";
      if (name == "rest") {
        EXPECT_EQ(e.divisor, 1) << m.name << ", note " << i + 1 << ": a rest";
      } else {
        // Within 4 cents: a note a semitone off is 100 cents away.
        const double cents = 1200.0 * std::log2(1193182.0 / e.divisor / pitch_of(name));
        EXPECT_LT(std::abs(cents), 4.0) << m.name << ", note " << i + 1 << " (" << note << "): divisor " << e.divisor;
      }
    }
    EXPECT_EQ(m.tune[i].divisor, 0) << m.name << ": the tune goes on after its " << i << " notes";
  }
}

std::string art(const Mask16& layer1, char on1, const Mask16& layer2, char on2) {
  std::string out;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const bool a = (layer1.row(r) & (0x8000 >> c)) != 0;
      const bool b = (layer2.row(r) & (0x8000 >> c)) != 0;
      out += a && b ? '+' : a ? on1 : b ? on2 : '.';
    }
    out += '\n';
  }
  return out;
}

char colour_digit(int colour) { return "0123456789abcdef"[colour & 15]; }

// Every picture of the tables with its colour where the table gives one: the sprite frames in
// '#', the fruit icons in the hex digits of their two colours, the key and the spare life in '#'.
std::string every_picture() {
  std::ostringstream out;
  const auto set = [&](const char* name, const auto& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
      out << name << '[' << i << "]\n" << art(frames[i], '#', Mask16{}, '#') << '\n';
  };
  set("hero_open_frames", hero_open_frames);
  set("hero_shut_frames", hero_shut_frames);
  set("monster_body_frames", monster_body_frames);
  set("frightened_face_frames", frightened_face_frames);
  set("monster_eyes_frames", monster_eyes_frames);
  for (size_t i = 0; i < icon_sprites.size(); ++i) {
    const Icon& icon = icon_sprites[i];
    if (i < fruit_colours.size()) {
      const auto [c1, c2] = fruit_colours[i];
      out << "icon " << i + 1 << ", colours " << int{c1} << " and " << int{c2} << '\n'
          << art(icon.layer1, colour_digit(c1), icon.layer2, colour_digit(c2)) << '\n';
    } else {
      out << "icon " << i + 1 << '\n' << art(icon.layer1, '#', icon.layer2, '*') << '\n';
    }
  }
  return out.str();
}

TEST(Pictures, EverySpriteIconAndFruitColourIsAsInTheReference) {
  const std::string path = std::string(VORMIX_TEST_DATA) + "/pictures/sprites.txt";
  const std::string now = every_picture();
  if (std::getenv("VORMIX_WRITE_PICTURES") != nullptr) std::ofstream(path, std::ios::binary) << now;
  std::ifstream in(path, std::ios::binary);
  const std::string reference{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(reference.empty()) << path;
  if (now == reference) return;
  // The first picture that differs, whole, as the tables draw it now.
  std::istringstream a(now), b(reference);
  std::string line_a, line_b, title, picture;
  int line = 0;
  while (std::getline(b, line_b)) {
    ++line;
    if (!std::getline(a, line_a)) line_a = "(nothing)";
    if (line_b.find_first_not_of(".#+*0123456789abcdef") != std::string::npos) title = line_b;
    if (line_a != line_b) {
      ADD_FAILURE() << path << ", line " << line << ", in \"" << title << "\": the tables draw\n  " << line_a
                    << "\nwhere the reference has\n  " << line_b;
      return;
    }
  }
  ADD_FAILURE() << "the tables draw more pictures than " << path << " holds";
}

}  // namespace
}  // namespace vormix::data
