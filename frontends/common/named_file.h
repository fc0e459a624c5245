// The files the user names on the command line: replays to play, and outputs (--record,
// --dump-state, --screenshot, --video). An input is a regular file, opened without waiting on anything (a
// FIFO or a device is refused, not read). An output is checked before the run (its directory is
// there and writable, and nothing but a regular file has its name) and written at the end to a
// new file beside it that then takes its name: a run killed meanwhile leaves the old file whole.
// Every failure is told as "PATH: why".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/file_id.h"

namespace vormix::frontend {

// Opens the regular file `path` for reading; null with "PATH: why" in `error`.
std::FILE* open_named_input(const std::string& path, FileId& id, std::string& error);

struct NamedOutput {
  std::string path;
  intptr_t dir = -1;  // its directory, held from the check to the write
  std::string name;   // its name there
  FileId id;          // the file there now, or the directory and the name of one to come

  NamedOutput() = default;
  NamedOutput(const NamedOutput&) = delete;
  NamedOutput& operator=(const NamedOutput&) = delete;
  NamedOutput(NamedOutput&& o) noexcept;
  NamedOutput& operator=(NamedOutput&& o) noexcept;
  ~NamedOutput();
};

// Checks that `path` can take an output, before the run.
bool prepare_output(NamedOutput& out, const std::string& path, std::string& error);
// Puts `bytes` in place of the output's file in one step.
bool write_output(const NamedOutput& out, const std::string& bytes, std::string& error);

// An output written as the run goes (a video): a new file beside the output's name, which takes
// the name only when finished. POSIX hosts, the ones that write videos.
struct GrowingOutput {
  int fd = -1;
  int dir = -1;      // the output's directory, held by its NamedOutput
  std::string temp;  // its name beside the output while it is written; empty: it has none yet
  GrowingOutput() = default;
  GrowingOutput(const GrowingOutput&) = delete;
  GrowingOutput& operator=(const GrowingOutput&) = delete;
  ~GrowingOutput();  // one neither finished nor abandoned is abandoned
};
// Makes the new file; false with one line in `error`.
bool begin_output(const NamedOutput& out, GrowingOutput& file, std::string& error);
// The new file, whole, takes the output's name.
bool finish_output(const NamedOutput& out, GrowingOutput& file, std::string& error);
// The new file goes; the output's name keeps what it had.
void abandon_output(GrowingOutput& file);

// `text` with every control character and byte 7Fh shown as \xNN, for messages that quote a
// file's name or contents: nothing read can retitle or clear the terminal.
std::string shown(const std::string& text);

}  // namespace vormix::frontend
