// The host's side of the shared run code in the page, which has no file system: the files of the
// page are its own (VORMIX.EXE in the browser's storage, replays as text: web_main.cpp), so every
// host directory or file the shared code could ask for is refused, with that reason, and a session
// opens only on a drive in memory. None is asked in play: live runs and replays both play on a
// drive in memory, and the page names no directory and writes no outputs. Without these, the page would carry a file system in its
// runtime and the host file code (descriptors, stdio streams, std::filesystem) in its program.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>

#include "common/dos_drive.h"
#include "common/dos_open.h"
#include "common/named_file.h"
#include "common/os.h"
#include "common/session.h"

namespace vormix::frontend {
namespace {

constexpr const char* NO_FILES = "the page has no files of its own";

}  // namespace

namespace drive_host {

intptr_t hold(const std::string&, std::string& why) {
  errno = ENOSYS;
  why = NO_FILES;
  return -1;
}

void release(intptr_t) {}

std::FILE* open(intptr_t, const std::string&, const std::vector<std::string>&, bool) { return nullptr; }

FileId id_of(std::FILE*) { return {}; }

std::FILE* copy_of(std::FILE*) { return nullptr; }

Raise raise_word(intptr_t, const std::string&, const std::vector<std::string>&, int16_t, int16_t&, std::string& why) {
  why = NO_FILES;
  return Raise::failed;
}

NewFile create(intptr_t, const std::string&, const std::string&, const std::string&, std::string& why) {
  why = NO_FILES;
  return NewFile::failed;
}

}  // namespace drive_host

// A page's run plays on a drive in memory and writes no outputs.
bool open_session_files(Session& s, const Options& options, std::string& error, bool&) {
  const bool outputs = !options.record.empty() || !options.dump_state.empty() || !options.screenshot.empty() ||
                       !options.video.empty();
  if (!options.memory_drive || outputs) {
    error = NO_FILES;
    return false;
  }
  s.dos_directory.clear();
  return true;
}

std::FILE* open_named_input(const std::string& path, FileId&, std::string& error) {
  error = shown(path) + ": " + NO_FILES;
  return nullptr;
}

NamedOutput::~NamedOutput() = default;

bool write_output(const NamedOutput& out, const std::string&, std::string& error) {
  error = "cannot write " + shown(out.path) + " (" + NO_FILES + ")";
  return false;
}

std::string os_data_directory() { return ""; }

bool os_make_directories(const std::string&) { return false; }

std::string os_path_in(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

double os_seconds() { return emscripten_get_now() / 1000; }

// The page is never sent a termination request: a closed tab ends the run through the page.
void install_stop_signals() {}

}  // namespace vormix::frontend
