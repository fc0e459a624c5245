#include "common/session.h"

#include <ctime>
#include <filesystem>
#include <optional>

#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "driver/driver.h"

namespace vormix::frontend {
bool open_session(Session& s, const Options& options, std::string& error, int& status) {
  namespace fs = std::filesystem;
  std::error_code ec;
  bool scores_kept = true;
  if (options.memory_drive) {
    s.dos_directory.clear();
  } else if (options.dir) {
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
  } else {
    s.dos_directory = default_data_directory();
    std::string why;
    if (!prepare_data_directory(s.dos_directory, why)) {
      error = why + "; scores will not be kept";
      status = 0;
      scores_kept = false;
    }
  }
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

std::string final_text(const Session& s, bool ansi) { return platform::text_render(s.program->machine.text, ansi); }

}  // namespace vormix::frontend
