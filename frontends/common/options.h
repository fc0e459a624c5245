// The command line of the vormix program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/key_script.h"
#include "common/practice.h"
#include "platform/dos_files.h"

namespace vormix::frontend {

// One key binding as the settings file states it: an input's name, its keys, and the line.
struct KeySetting {
  std::string action;
  std::string keys;
  int line = 0;
};

struct Options {
  std::vector<std::string> dos_args;  // the DOS command line
  std::optional<std::string> dir;
  bool headless = false;
  std::optional<uint16_t> seed;
  std::vector<ScriptedKey> keys;
  std::optional<uint64_t> frames;
  std::string screenshot;
  std::string dump_state;
  int start = -1;  // 0, 1 or 2: that game at once instead of the first title
  std::string record;  // write a replay of the run here
  std::string play;    // replay this recording instead of seed, keys, end and arguments
  // --practice: its one-player games start at this level with these men, and no score is kept.
  std::optional<PracticeStart> practice;
  bool stats = false;  // headless: print the throughput at the end
  std::string video;   // headless: write the run as a video file
  bool speaker_sound = false;  // --sound speaker: the synth through the filter of a PC's own speaker
  bool input_display = false;  // the keys and stick the game receives, over the window and in --video
  // Sending a recorded game to a board server instead of running.
  std::string submit;  // the replay
  std::string board;   // the board's address, http://HOST:PORT or https://...
  std::string name = "PLAYER";
  // The desktop window.
  int scale = 0;  // window size in multiples of the picture; 0: as large as fits the display
  bool fullscreen = false;
  bool integer_scale = false;
  bool square_pixels = false;  // --aspect square: 320 x 200 as drawn, not stretched to 4:3
  bool scanlines = false;      // --picture scanlines: the dark gaps between the lines of a 200-line monitor
  int volume = 100;
  bool mute = false;
  bool pause_on_focus_loss = true;
  // The replay viewer's seek bar stays on the picture; false: it shows while the viewer is used
  // (the mouse over the window, a viewer key, a pause) and goes 2 s after.
  bool seek_bar_stays = false;
  int run_ahead = 0;  // display periods the window's picture runs ahead of the game, input held
  // The settings file.
  std::string config;         // --config FILE: read (and write back to) this file instead
  bool print_config = false;  // --print-config: print the settings in force and exit
  bool list_keys = false;     // --list-keys: print the key names the settings file takes and exit
  std::string settings_path;  // the file the settings came from (empty: none)
  std::vector<KeySetting> key_settings;  // its [keys] section, for the window to resolve
  std::vector<KeySetting> pad_settings;  // its [pad] section: game controller buttons
  std::vector<std::string> given;        // the options the command line gave, by long name
  // Not from the command line: --play's drive C:, this file in memory (none when its name is
  // empty) instead of a host directory.
  std::optional<platform::MemoryFile> memory_drive;
  // Not from the command line, the page's: the replay to play given as its text instead of a
  // file --play names.
  std::optional<std::string> play_text;
  // Not from the command line: the run recorded in memory (besides any --record file), which
  // the page keeps to share and the window to save on a key.
  bool record_in_memory = false;
};

inline bool playing(const Options& o) { return !o.play.empty() || o.play_text.has_value(); }
inline bool recording(const Options& o) { return !o.record.empty() || o.record_in_memory; }

// Whether the command line gave option `name` ("--scale").
inline bool given(const Options& options, const char* name) {
  for (const std::string& g : options.given)
    if (g == name) return true;
  return false;
}

enum class ParseOutcome { run, done, usage_error };

// Parses argv. `done`: --help or --version printed into `message`; `usage_error`: `message` is
// one line naming what is wrong.
ParseOutcome parse_options(int argc, const char* const* argv, Options& options, std::string& message);

}  // namespace vormix::frontend
