// The host's part of opening a session: the DOS directory held for the run (--dir, or the user
// data directory, made when missing) and the outputs checked.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "common/session.h"
#include "common/windows_names.h"

namespace vormix::frontend {
namespace {

// --dir: held open for the run, or one line saying why not.
bool open_given_directory(Session& s, const std::string& dir, std::string& error) {
  std::string why;
  if (!open_dos_drive(s.drive, dir, why)) {
    const int code = errno;
    error = "--dir " + shown(dir) + ": " +
            (code == ENOENT    ? "no such directory"
             : code == ENOTDIR ? "not a directory"
             : code == EACCES  ? "cannot read it (" + why + ")"
                               : why);
    return false;
  }
  // A directory that cannot be listed would only show the message that VORMIX.EXE is missing.
  if (!os_directory_readable(dir, why)) {
    error = "--dir " + shown(dir) + ": cannot read it (" + why + ")";
    return false;
  }
  s.dos_directory = dir;
  return true;
}

struct Asked {
  const char* option;
  const std::string& path;
  NamedOutput& output;
};

// Each output checked, and none of them VORMIX.EXE, the replay or another output.
bool prepare_outputs(Session& s, const Options& options, std::string& error) {
  const Asked asked[] = {{"--record", options.record, s.record},
                         {"--dump-state", options.dump_state, s.dump},
                         {"--screenshot", options.screenshot, s.screenshot},
                         {"--video", options.video, s.video}};
  std::vector<const Asked*> named;
  for (const Asked& a : asked) {
    if (a.path.empty()) continue;
    std::string why;
    if (!prepare_output(a.output, a.path, why)) {
      error = std::string(a.option) + " " + why;
      return false;
    }
    named.push_back(&a);
  }
  const FileId program = s.drive.handle != -1 ? program_file_id(s.drive) : FileId{};
  FileId replay;
  if (!options.play.empty()) {
    std::string why;
    if (std::FILE* f = open_named_input(options.play, replay, why)) std::fclose(f);
  }
  for (size_t i = 0; i < named.size(); ++i) {
    const FileId& id = named[i]->output.id;
    const char* clash = program.known && id == program ? "it is VORMIX.EXE of the DOS directory"
                        : replay.known && id == replay ? "it is the replay being played"
                                                       : nullptr;
    std::string other;
    for (size_t j = 0; j < i && clash == nullptr; ++j)
      if (named[j]->output.id == id) other = std::string("the same file as ") + named[j]->option;
    if (clash != nullptr || !other.empty()) {
      error = std::string(named[i]->option) + " " + shown(named[i]->path) + ": " + (clash ? clash : other);
      return false;
    }
  }
  return true;
}

}  // namespace

bool open_session_files(Session& s, const Options& options, std::string& error, bool& scores_kept) {
  if (options.memory_drive) {
    s.dos_directory.clear();
  } else if (options.dir) {
#ifdef _WIN32
    // Windows would take such a name for another folder ("both." for "both"), or for a device.
    if (std::string why; windows_refuses_name(*options.dir, why)) {
      error = "--dir " + shown(*options.dir) + ": " + why;
      return false;
    }
#endif
    if (!open_given_directory(s, *options.dir, error)) return false;
    if (std::FILE* f = open_dos_file(s.dos_directory, {"VORMIX.EXE"}, false)) {
      std::fclose(f);
    } else {
      const std::string own = default_data_directory();
      s.missing_program = "no readable VORMIX.EXE in " + shown(*options.dir) + ": copy one there, or leave out " +
                          (given(options, "--dir") ? "--dir" : "the settings file's dir") + " to play in " +
                          (own.empty() ? "the user data directory" : shown(own)) + ", where the first run makes one";
    }
  } else {
    s.dos_directory = default_data_directory();
    std::string why;
    if (!prepare_data_directory(s.drive, s.dos_directory, why)) {
      error = why + "; scores will not be kept";
      scores_kept = false;
    }
  }
  std::string refused;
  if (!prepare_outputs(s, options, refused)) {
    error = refused;
    return false;
  }
  return true;
}

}  // namespace vormix::frontend
