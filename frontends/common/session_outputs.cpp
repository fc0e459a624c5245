// The screenshot and the state dump a desktop run writes at its end.
#include <cstdio>
#include <fstream>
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
  if (!options.screenshot.empty() && !write_screen_png(p.machine.ega, options.screenshot)) {
    std::fprintf(stderr, "vormix: cannot write %s\n", options.screenshot.c_str());
    s.output_failed = true;
  }
  if (!options.dump_state.empty()) s.end_state = state_json(p).dump();
}

namespace {

void write_state_dump(Session& s, const Options& options) {
  if (options.dump_state.empty()) return;
  const Program& p = *s.program;
  // The game writes VORMIX.EXE only as it shuts down, after the moment the dump describes.
  const std::optional<int16_t> saved =
      p.machine.dos.writes != 0 ? std::optional<int16_t>(p.game.high_score) : std::nullopt;
  std::ofstream out(host_path(options.dump_state));
  out << with_saved_word(nlohmann::ordered_json::parse(s.end_state), saved).dump(2) << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "vormix: cannot write %s\n", options.dump_state.c_str());
    s.output_failed = true;
  }
}

}  // namespace

void write_end_outputs(Session& s, const Options& options) {
  capture_end(s, options);
  write_state_dump(s, options);
}

void run_session(Session& s, const Options& options) {
  run_program(*s.program, options.dos_args, s.seed);
  write_end_outputs(s, options);
}

}  // namespace vormix::frontend
