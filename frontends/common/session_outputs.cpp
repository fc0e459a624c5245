// The screenshot and the state dump a desktop run writes at its end.
#include <cstdio>
#include <optional>

#include "common/dos_open.h"
#include "common/png_writer.h"
#include "common/session.h"
#include "common/state_dump.h"
#include "driver/driver.h"

namespace vormix::frontend {

void capture_end(Session& s, const Options& options) {
  if (s.end_captured) return;
  s.end_captured = true;
  const Program& p = *s.program;
  std::string error;
  if (!options.screenshot.empty() && !write_output(s.screenshot, screen_png(p.machine.ega), error)) {
    std::fprintf(stderr, "vormix: --screenshot: %s\n", error.c_str());
    s.output_failed = true;
  }
  if (!options.dump_state.empty()) s.end_state = state_json(p).dump();
}

namespace {

void write_state_dump(Session& s, const Options& options) {
  if (options.dump_state.empty()) return;
  const Program& p = *s.program;
  // The game writes VORMIX.EXE only as it shuts down, after the moment the dump describes; from
  // a DOS directory the word counts as saved when the file holds it.
  std::optional<int16_t> saved;
  if (p.machine.dos.host_drive == &s.drive)
    saved = s.drive.kept;
  else if (p.machine.dos.writes != 0)
    saved = p.game.high_score;
  const std::string text = with_saved_word(nlohmann::ordered_json::parse(s.end_state), saved).dump(2) + "\n";
  std::string error;
  if (!write_output(s.dump, text, error)) {
    std::fprintf(stderr, "vormix: --dump-state: %s\n", error.c_str());
    s.output_failed = true;
  }
}

}  // namespace

void write_end_outputs(Session& s, const Options& options) {
  if (!s.drive.lost.empty()) {
    std::fprintf(stderr, "vormix: %s\n", s.drive.lost.c_str());
    s.output_failed = true;
  }
  capture_end(s, options);
  write_state_dump(s, options);
}

void run_session(Session& s, const Options& options) {
  run_program(*s.program, options.dos_args, s.seed);
  write_end_outputs(s, options);
}

}  // namespace vormix::frontend
