#include "common/session.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "common/windows_names.h"
#include "driver/driver.h"

namespace vormix::frontend {
bool open_session(Session& s, const Options& options, std::string& error, int& status) {
  namespace fs = std::filesystem;
  std::error_code ec;
  bool scores_kept = true;
  if (options.memory_drive) {
    s.dos_directory.clear();
  } else if (options.dir) {
#ifdef _WIN32
    // Windows would take such a name for another folder ("both." for "both"), or for a device.
    if (std::string why; windows_refuses_name(*options.dir, why)) {
      error = "--dir " + *options.dir + ": " + why;
      status = 2;
      return false;
    }
#endif
    const fs::path dir = host_path(*options.dir);
    if (!fs::is_directory(dir, ec)) {
      error = "--dir " + *options.dir + ": " + (fs::exists(dir, ec) ? "not a directory" : "no such directory");
      status = 2;
      return false;
    }
    // A directory that cannot be listed would only show the message that VORMIX.EXE is missing.
    std::string why;
    if (!os_directory_readable(*options.dir, why)) {
      error = "--dir " + *options.dir + ": cannot read it (" + why + ")";
      status = 2;
      return false;
    }
    s.dos_directory = *options.dir;
    if (std::FILE* f = open_dos_file(s.dos_directory, {"VORMIX.EXE"}, false)) {
      std::fclose(f);
    } else {
      const std::string own = default_data_directory();
      s.missing_program = "no readable VORMIX.EXE in " + *options.dir + ": copy one there, or leave out " +
                          (given(options, "--dir") ? "--dir" : "the settings file's dir") + " to play in " +
                          (own.empty() ? "the user data directory" : own) + ", where the first run makes one";
    }
  } else {
    s.dos_directory = default_data_directory();
    std::string why;
    if (!prepare_data_directory(s.dos_directory, why)) {
      error = why + "; scores will not be kept";
      status = 0;
      scores_kept = false;
    }
  }
  s.scores_kept = scores_kept;
  s.seed = options.seed ? *options.seed : static_cast<uint16_t>(std::time(nullptr) & 0xFFFF);
  Program& p = *s.program;
  platform::machine_reset(p.machine);
  if (options.memory_drive) {
    p.machine.dos.memory_file = *options.memory_drive;
  } else {
    attach_dos_directory(p.machine.dos, s.dos_directory);
  }
  // The game still plays with a program file that lasts as long as the run.
  if (!scores_kept) {
    const std::string bytes = fresh_program_file(10);
    p.machine.dos.memory_file = {"VORMIX.EXE", {bytes.begin(), bytes.end()}};
  }
  p.start_game = static_cast<int16_t>(options.start);
  if (playing(options))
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
    const size_t start = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    if (from == 0) return false;
    for (size_t i = from; i + 1 < text.size(); ++i) {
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
