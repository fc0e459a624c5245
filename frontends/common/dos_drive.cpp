#include "common/dos_drive.h"

#include "common/named_file.h"
#include "platform/dos_files.h"

namespace vormix::frontend {
namespace {

constexpr const char* PROGRAM_FILE = "VORMIX.EXE";

bool names_program_file(const std::vector<std::string>& names) {
  return !names.empty() && platform::dos_same_name(names.back(), PROGRAM_FILE);
}

// The word in the last two bytes of `f`.
bool last_word(std::FILE* f, int16_t& word) {
  uint8_t bytes[2] = {};
  if (std::fseek(f, -2, SEEK_END) != 0 || std::fread(bytes, 1, 2, f) != 2) return false;
  word = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

std::FILE* open_on_drive(void* drive, const std::string&, const std::vector<std::string>& names, bool write) {
  DosDrive& d = *static_cast<DosDrive*>(drive);
  if (!write || !names_program_file(names)) return drive_host::open(d.handle, d.path, names, write);
  if (d.copy != nullptr) return nullptr;  // one write of the word at a time, and only through the lock
  std::FILE* file = drive_host::open(d.handle, d.path, names, false);
  if (file == nullptr) return nullptr;
  int16_t word = 0;
  const bool has_word = last_word(file, word);
  std::FILE* copy = drive_host::copy_of(file);
  std::fclose(file);
  if (copy == nullptr) return nullptr;
  d.copy = copy;
  d.names = names;
  // A file too short for a word gives a copy as short: the game's seek fails there as before.
  d.word_found = has_word ? word : int16_t{0};
  return copy;
}

void lose(DosDrive& d, int16_t word, const std::string& why) {
  d.lost = "best score " + std::to_string(word) + " not kept: " + shown(d.path) + "/" + PROGRAM_FILE + ": " + why;
  if (d.notice != nullptr)
    *d.notice = "Your best score of " + std::to_string(word) + " could not be kept in VORMIX.EXE in " + shown(d.path) +
                ": " + why + ".";
}

// What the game wrote into the copy goes into VORMIX.EXE.
void settle(DosDrive& d, std::FILE* copy) {
  int16_t word = 0;
  if (!last_word(copy, word)) return;
  if (word == d.word_found) {
    d.kept = word;  // what the file held a moment ago: nothing to write
    return;
  }
  int16_t found = 0;
  std::string why;
  switch (drive_host::raise_word(d.handle, d.path, d.names, word, found, why)) {
    case drive_host::Raise::written:
      d.kept = word;
      break;
    case drive_host::Raise::not_higher:
      if (found == word) d.kept = word;
      break;
    case drive_host::Raise::failed:
      lose(d, word, why);
      break;
  }
}

bool close_on_drive(void* drive, std::FILE* f) {
  DosDrive& d = *static_cast<DosDrive*>(drive);
  if (f == d.copy) {
    d.copy = nullptr;
    settle(d, f);
  }
  return std::fclose(f) == 0;
}

}  // namespace

DosDrive::~DosDrive() {
  if (handle != -1) drive_host::release(handle);
}

bool open_dos_drive(DosDrive& d, const std::string& path, std::string& why) {
  d.path = path;
  d.handle = drive_host::hold(path, why);
  return d.handle != -1;
}

void attach_dos_drive(platform::DosFiles& dos, DosDrive& d) {
  dos.root = d.path.empty() ? "." : d.path;
  dos.open_host = open_on_drive;
  dos.close_host = close_on_drive;
  dos.host_drive = &d;
}

NewFile create_in_drive(DosDrive& d, const std::string& name, const std::string& bytes, std::string& why) {
  return drive_host::create(d.handle, d.path, name, bytes, why);
}

FileId program_file_id(DosDrive& d) {
  std::FILE* f = drive_host::open(d.handle, d.path, {PROGRAM_FILE}, false);
  if (f == nullptr) return {};
  const FileId id = drive_host::id_of(f);
  std::fclose(f);
  return id;
}

}  // namespace vormix::frontend
