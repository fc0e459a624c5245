// What every frontend does around a run: the DOS directory, the seed, the program itself, and
// the screenshot, state dump and text screen at its end.
#pragma once
#include <memory>
#include <string>

#include "common/dos_drive.h"
#include "common/named_file.h"
#include "common/options.h"
#include "common/os.h"
#include "program.h"

namespace vormix::frontend {

// What the closing notice says of a practice run.
inline constexpr const char* PRACTICE_WORDS =
    "A practice run: nothing it scores is kept, and the best score stays as it was.";
// And of a replay's playback the player took over.
inline constexpr const char* TAKEN_OVER_WORDS =
    "A practice run taken over from a replay: nothing it scores is kept, and the best score stays as it was.";

struct Session {
  std::unique_ptr<Program> program = std::make_unique<Program>();
  std::string dos_directory;  // empty for a drive in memory
  DosDrive drive;             // the DOS directory, held for the run
  // The user data directory when no DOS directory is held (a replay), opened when first asked
  // for: where F12 puts its pictures then, and F5 its replays always.
  std::unique_ptr<DosDrive> data_folder;
  // The outputs the command line asks for, checked before the run.
  NamedOutput screenshot, dump, record, video;
  uint16_t seed = 0;
  bool end_captured = false;
  std::string end_state;  // the state dump's text as the run ended, before the game shut down
  bool output_failed = false;  // a screenshot, state dump, new best score or settings write-back failed
  bool scores_kept = true;  // false: the user data directory could not hold VORMIX.EXE
  // The given DOS directory holds no VORMIX.EXE: what the player can do, said after the run.
  std::string missing_program;
  bool stopped = false;  // the player ended the run (a closed window, a signal, the page's stop)
};

// The folder F12's pictures go into: the DOS directory, or for a run without one (a replay) the
// user data directory, made when first asked for. Null with the reason in `why`.
DosDrive* picture_folder(Session& s, std::string& why);
// The user data directory, made when first asked for. Null with the reason in `why`.
DosDrive* data_folder(Session& s, std::string& why);

// Checks the options that touch the host (the DOS directory, the outputs) and prepares the
// program. On failure returns false with one line in `error` and the exit status in `status`; on
// success `error` may hold a warning to tell (the scores cannot be kept). An output that is
// VORMIX.EXE, the replay being played or another output of the run is refused.
bool open_session(Session& s, const Options& options, std::string& error, int& status);
// The host's part of open_session (session_files.cpp; the page, which has no host files, has its
// own): the DOS directory held (--dir, or the user data directory; none for a drive in memory) and
// the outputs checked. False with one line in `error`; `scores_kept` false, with a warning in
// `error`, when the user data directory cannot hold VORMIX.EXE.
bool open_session_files(Session& s, const Options& options, std::string& error, bool& scores_kept);
// Queues the scripted keys and the --frames end into the machine.
void queue_script(Session& s, const Options& options);
// The text screen left behind, for standard output.
std::string final_text(const Session& s, bool ansi);

// The outputs the desktop program writes (session_outputs.cpp; the page has none):
// The screenshot and the state of the moment the run ends; only the first call counts.
void capture_end(Session& s, const Options& options);
// After the run: capture_end, then the state dump: that moment's state and the word the game
// saved as it shut down.
void write_end_outputs(Session& s, const Options& options);
// Runs the program to its end, then write_end_outputs. The machine's host must be set.
void run_session(Session& s, const Options& options);

}  // namespace vormix::frontend
