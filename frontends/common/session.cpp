/*
 * Sets up the machine, its drive C: and the scripted input before a run, and renders the text
 * screen after it. open_session resets the machine first, then settles where VORMIX.EXE comes
 * from, and last picks the words about the best score, which depend on that choice. The data
 * folder is opened on first demand and then kept in the session.
 */
#include "common/session.h"

#include <cctype>
#include <ctime>
#include <optional>

#include "common/dos_directory.h"
#include "common/replay_recorder.h"
#include "driver/driver.h"

namespace vormix::frontend {

bool open_session(Session& s, const Options& options, std::string& error, int& status) {
  bool scores_kept = true;
  // Set ahead for the one refusal below, and cleared once the files are open.
  status = 2;
  if (!open_session_files(s, options, error, scores_kept)) return false;
  status = 0;
  s.scores_kept = scores_kept;
  // The seed takes the low 16 bits of the clock: a time of 0x12345678 gives 0x5678.
  s.seed = options.seed ? *options.seed : static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
  Program& p = *s.program;
  platform::machine_reset(p.machine);
  if (options.memory_drive) {
    p.machine.dos.memory_file = *options.memory_drive;
  } else if (scores_kept) {
    attach_dos_drive(p.machine.dos, s.drive);
    if (!options.practice) s.drive.notice = &p.best_score_words;
  }
  // The game still plays with a program file that lasts as long as the run.
  if (!scores_kept) {
    const std::string bytes = fresh_program_file(10);
    p.machine.dos.memory_file = {"VORMIX.EXE", {bytes.begin(), bytes.end()}};
  }
  // Has to follow the choice of drive above, because the best score is read through whatever was
  // attached there.
  if (options.practice) {
    // The title shows the best score, but the game writes its word into a copy in memory only.
    const std::optional<int16_t> best = stored_high_score(p.machine.dos);
    const std::string bytes = best ? fresh_program_file(*best) : std::string{};
    const platform::MemoryFile copy = best ? platform::MemoryFile{"VORMIX.EXE", {bytes.begin(), bytes.end()}}
                                           : platform::MemoryFile{};
    // Replacing the whole DosFiles drops the attached drive, so what the game writes reaches only
    // the copy. Where no program file was found the copy is empty.
    p.machine.dos = platform::DosFiles{};
    p.machine.dos.memory_file = copy;
    p.practice_level = static_cast<int16_t>(options.practice->level);
    p.practice_lives = static_cast<int16_t>(options.practice->lives);
  }
  p.start_game = static_cast<int16_t>(options.start);
  // The order decides: a replayed practice run meets the next two conditions as well, so the
  // combined one must come first.
  if (options.practice && playing(options))
    p.best_score_words = "A replay of a practice run: its scores were never kept, and the best score stays as it was.";
  else if (options.practice)
    p.best_score_words = PRACTICE_WORDS;
  else if (playing(options))
    p.best_score_words = "The best score of a replay is not kept: it plays on a drive of its own.";
  else if (!scores_kept && s.dos_directory.empty())
    p.best_score_words = "Your best score could not be kept this time: with no home folder (HOME is not set) there "
                         "is no folder to keep VORMIX.EXE in. Name one with --dir.";
  else if (!scores_kept)
    p.best_score_words = "Your best score could not be kept this time: " + s.dos_directory + " could not hold VORMIX.EXE.";
  else
    p.best_score_words = "Your best score is kept in VORMIX.EXE in " + s.dos_directory +
                         " and shown on the title screen next time.";
  return true;
}

DosDrive* picture_folder(Session& s, std::string& why) {
  if (s.drive.handle != -1) return &s.drive;
  return data_folder(s, why);
}

DosDrive* data_folder(Session& s, std::string& why) {
  if (s.data_folder) return s.data_folder.get();
  auto folder = std::make_unique<DosDrive>();
  if (!prepare_data_directory(*folder, default_data_directory(), why)) return nullptr;
  // Stored only after success: a failed attempt leaves the session without a folder, and the next
  // call tries again.
  s.data_folder = std::move(folder);
  return s.data_folder.get();
}

void queue_script(Session& s, const Options& options) {
  platform::Machine& m = s.program->machine;
  for (const ScriptedKey& key : options.keys) platform::machine_queue_key(m, platform::retrace_start(key.retrace), key.key);
  if (options.frames) platform::machine_queue_end(m, platform::retrace_start(*options.frames));
}

std::string final_text(const Session& s, bool ansi) {
  std::string text = platform::text_render(s.program->machine.text, ansi);
  // The rows down to the cursor are the game's, but the blank ones at the end would only push
  // the shell's prompt down: the text ends with its last line that shows anything.
  const auto blank_line_at_end = [&] {
    // Starting at size - 2 steps over the newline that closes the last line. For "AB\n  \n" the
    // search finds index 2, the two spaces from index 3 count as blank, and the text is cut to
    // "AB\n"; the next pass finds no earlier newline and stops.
    const size_t start = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    if (from == 0) return false;
    for (size_t i = from; i + 1 < text.size(); ++i) {
      // A colour sequence shows nothing by itself, so it is skipped up to the letter that ends it;
      // a line of coloured spaces still counts as blank.
      if (text[i] == '\x1b') {
        while (i + 1 < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
      } else if (text[i] != ' ') {
        return false;
      }
    }
    return true;
  };
  while (blank_line_at_end()) text.erase(text.rfind('\n', text.size() - 2) + 1);
  return text;
}

}  // namespace vormix::frontend
