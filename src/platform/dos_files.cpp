// DOS file calls on drive C:, a host directory. A DOS path is checked name by name here; the
// frontend's open_host finds the names in the host directory and opens what they lead to.
#include "platform/dos_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace vormix::platform {
namespace {

// Slot i of the handle arrays is handle 5 + i, so with DOS_MAX_HANDLES at 8 the valid handles run
// from 5 to 12.
constexpr uint16_t FIRST_HANDLE = 5;  // 0..4 are the standard devices
// Bounds where a write to the memory file may end (1,048,576 bytes). A seek is not held to it.
constexpr size_t MEMORY_DISK_BYTES = 1 << 20;

// The handle and count go in before the bytes, so the digest also tells where one write ends and
// the next begins: writes of 2 and 3 bytes do not hash like one write of the same 5. Callers come
// here only after a nonzero count was stored whole.
void note_write(DosFiles& dos, uint16_t handle, const void* buffer, uint16_t count) {
  ++dos.writes;
  dos.written_digest = digest_word(dos.written_digest, handle, 2);
  dos.written_digest = digest_word(dos.written_digest, count, 2);
  dos.written_digest = digest_bytes(dos.written_digest, buffer, count);
}

// ASCII only and independent of the locale: bytes from 0x80 up stay as they are.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool dos_name_char(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the string's terminator, so a zero character has to be refused separately.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// One name of a path: a base name and at most one extension, in characters DOS accepts.
bool valid_name(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;  // also "." and ".."
  int dots = 0;
  for (char c : name) {
    if (c == '.') {
      ++dots;
    } else if (!dos_name_char(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  // "A.B" passes, "A.B.C" and "A." do not. Lengths are not checked: a base name over 8 characters
  // passes.
  return dots <= 1 && name.back() != '.';
}

// Appends the backslash-separated names of `text`; false when one of them is not a valid name.
bool split_names(const std::string& text, std::vector<std::string>& names) {
  // No text means no names, which is how a current directory of "" stands for the root. An empty
  // name between or after backslashes, as in "A\\B" or "A\", fails in valid_name instead.
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\\', start);
    std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!valid_name(name)) return false;
    names.push_back(std::move(name));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Gives the full list of names from the root down. With current directory "GAMES", both "SAVE.DAT"
// and "C:SAVE.DAT" give GAMES, SAVE.DAT, while "\SAVE.DAT" gives SAVE.DAT alone. `path` must not
// be null; both callers test that first.
std::optional<std::vector<std::string>> path_names(const DosFiles& dos, const char* path) {
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char drive = upper(rest[0]);
    // A drive letter is accepted only when it names the current drive: 'C' - 'A' is 2, the
    // default.
    if (drive < 'A' || drive > 'Z' || drive - 'A' != dos.current_drive) return std::nullopt;
    rest.erase(0, 2);
  }
  std::vector<std::string> names;
  if (!rest.empty() && rest[0] == '\\') {
    rest.erase(0, 1);
  } else if (!split_names(dos.current_directory, names)) {
    return std::nullopt;
  }
  if (!split_names(rest, names)) return std::nullopt;
  return names;
}

std::FILE* open_on_host(const DosFiles& dos, const char* path, bool write) {
  if (dos.root.empty() || dos.open_host == nullptr || path == nullptr) return nullptr;
  const auto names = path_names(dos, path);
  // An empty list is the root directory itself, as "\" gives, and not a file.
  if (!names || names->empty()) return nullptr;
  return dos.open_host(dos.host_drive, dos.root, *names, write);
}

// Needs neither a root nor open_host, so the memory file opens even without a host directory.
// Exactly one name means a file of the root: the same name under a current directory gives two and
// does not match.
bool names_memory_file(const DosFiles& dos, const char* path) {
  if (dos.memory_file.name.empty() || path == nullptr) return false;
  const auto names = path_names(dos, path);
  return names && names->size() == 1 && dos_same_name((*names)[0], dos.memory_file.name);
}

bool valid_handle(uint16_t handle) { return handle >= FIRST_HANDLE && handle < FIRST_HANDLE + DOS_MAX_HANDLES; }

// Null for a handle out of range, for a free slot and for one on the memory file alike.
std::FILE* file_of(const DosFiles& dos, uint16_t handle) {
  if (!valid_handle(handle)) return nullptr;
  return dos.handles[handle - FIRST_HANDLE];
}

bool on_memory_file(const DosFiles& dos, uint16_t handle) {
  return valid_handle(handle) && dos.in_memory[handle - FIRST_HANDLE];
}

// Does no range check: call it only once on_memory_file or file_of has accepted the handle.
uint8_t access_of(const DosFiles& dos, uint16_t handle) { return dos.access[handle - FIRST_HANDLE]; }

}  // namespace

bool dos_same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool dos_get_current_drive(DosFiles& dos, uint8_t& drive) {
  drive = dos.current_drive;
  return true;
}

bool dos_get_current_directory(DosFiles& dos, char* buffer64) {
  // The terminator counts, so the longest directory that fits is 63 characters.
  if (dos.current_directory.size() + 1 > 64) return false;
  std::memcpy(buffer64, dos.current_directory.c_str(), dos.current_directory.size() + 1);
  return true;
}

bool dos_open(DosFiles& dos, const char* path, uint8_t access, uint16_t& handle) {
  // Bits 4-7 are sharing and inheritance flags, which have no meaning here.
  const uint8_t mode = access & 7;
  if (mode > 2) return false;
  // Takes the lowest free slot. Both arrays must be tested, because a handle on the memory file
  // leaves its FILE pointer null.
  size_t slot = 0;
  while (slot < dos.handles.size() && (dos.handles[slot] != nullptr || dos.in_memory[slot])) ++slot;
  if (slot == dos.handles.size()) return false;
  if (names_memory_file(dos, path)) {
    dos.in_memory[slot] = true;
    dos.memory_position[slot] = 0;
    dos.access[slot] = mode;
    handle = static_cast<uint16_t>(FIRST_HANDLE + slot);
    return true;
  }
  // Write-only (1) also asks the host for reading and writing; the access mode kept per slot is
  // what makes dos_read refuse it.
  std::FILE* f = open_on_host(dos, path, mode != 0);
  if (f == nullptr) return false;
  dos.handles[slot] = f;
  dos.access[slot] = mode;
  handle = static_cast<uint16_t>(FIRST_HANDLE + slot);
  return true;
}

bool dos_seek(DosFiles& dos, uint16_t handle, uint8_t method, int32_t offset, uint32_t& position) {
  if (on_memory_file(dos, handle)) {
    if (method > 2) return false;
    uint32_t& at = dos.memory_position[handle - FIRST_HANDLE];
    // Worked out in 64 bits so that a move below 0 shows: position 4 with offset -10 gives -6 and
    // is refused. A target past the end is allowed.
    const int64_t base = method == 0 ? 0 : method == 1 ? int64_t{at} : static_cast<int64_t>(dos.memory_file.bytes.size());
    const int64_t target = base + offset;
    if (target < 0 || target > 0xFFFFFFFF) return false;
    at = static_cast<uint32_t>(target);
    position = at;
    return true;
  }
  std::FILE* f = file_of(dos, handle);
  if (f == nullptr || method > 2) return false;
  int64_t base = 0;
  if (method == 1) {
    base = std::ftell(f);
  } else if (method == 2) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    base = std::ftell(f);
  }
  // ftell returns -1 when it fails.
  if (base < 0) return false;
  const int64_t target = base + offset;
  if (target < 0 || target > 0xFFFFFFFF) return false;
  if (std::fseek(f, static_cast<long>(target), SEEK_SET) != 0) return false;
  position = static_cast<uint32_t>(target);
  return true;
}

bool dos_read(DosFiles& dos, uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  if (on_memory_file(dos, handle)) {
    if (access_of(dos, handle) == 1) return false;
    const std::vector<uint8_t>& bytes = dos.memory_file.bytes;
    uint32_t& at = dos.memory_position[handle - FIRST_HANDLE];
    // At or past the end this is 0, which also keeps the unsigned subtraction from wrapping. With
    // 10 bytes, position 8 and count 5, it gives 2.
    const size_t n = at >= bytes.size() ? 0 : std::min<size_t>(count, bytes.size() - at);
    if (n != 0) std::memcpy(buffer, bytes.data() + at, n);
    at += static_cast<uint32_t>(n);
    done = static_cast<uint16_t>(n);
    return true;
  }
  std::FILE* f = file_of(dos, handle);
  if (f == nullptr || access_of(dos, handle) == 1) return false;
  // A stream open for update must be repositioned between writing and reading.
  if (std::fseek(f, 0, SEEK_CUR) != 0) return false;
  const size_t n = std::fread(buffer, 1, count, f);
  // A short count at the end of the file is a success, reported through `done`; only a stream
  // error fails the call.
  if (std::ferror(f)) {
    std::clearerr(f);
    return false;
  }
  done = static_cast<uint16_t>(n);
  return true;
}

bool dos_write(DosFiles& dos, uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  if (on_memory_file(dos, handle)) {
    if (access_of(dos, handle) == 0) return false;
    std::vector<uint8_t>& bytes = dos.memory_file.bytes;
    uint32_t& at = dos.memory_position[handle - FIRST_HANDLE];
    // As on a disk, writing past the end makes the file longer, up to a small disk's size; a
    // write of 0 bytes does nothing.
    if (size_t{at} + count > MEMORY_DISK_BYTES) return false;
    // A gap left by seeking past the end fills with zeros: 2 bytes written at position 10 of a
    // 4-byte file make it 12 long, with bytes 4 to 9 zero.
    if (count != 0 && size_t{at} + count > bytes.size()) bytes.resize(size_t{at} + count);
    if (count != 0) std::memcpy(bytes.data() + at, buffer, count);
    at += count;
    done = count;
    if (count != 0) note_write(dos, handle, buffer, count);
    return true;
  }
  std::FILE* f = file_of(dos, handle);
  if (f == nullptr || access_of(dos, handle) == 0) return false;
  if (std::fseek(f, 0, SEEK_CUR) != 0) return false;
  // DOS would cut the file at the file pointer on a write of 0 bytes; here it writes nothing,
  // so that no call can shorten a player's file.
  const size_t n = count == 0 ? 0 : std::fwrite(buffer, 1, count, f);
  // Flushing on each write makes an error in the buffered output show in this call and not a later
  // one.
  if (std::fflush(f) != 0 || std::ferror(f)) {
    std::clearerr(f);
    return false;
  }
  done = static_cast<uint16_t>(n);
  // A short write still returns true with the smaller `done`, but stays out of the count and
  // digest.
  if (n != 0 && n == count) note_write(dos, handle, buffer, count);
  return true;
}

bool dos_close(DosFiles& dos, uint16_t handle) {
  if (on_memory_file(dos, handle)) {
    // The file's bytes stay for the next open, which starts again at position 0.
    dos.in_memory[handle - FIRST_HANDLE] = false;
    dos.access[handle - FIRST_HANDLE] = 0;
    return true;
  }
  std::FILE* f = file_of(dos, handle);
  if (f == nullptr) return false;
  // The slot is freed before the close, so the handle is gone even when the close reports failure.
  dos.handles[handle - FIRST_HANDLE] = nullptr;
  dos.access[handle - FIRST_HANDLE] = 0;
  return dos.close_host != nullptr ? dos.close_host(dos.host_drive, f) : std::fclose(f) == 0;
}

void dos_close_all(DosFiles& dos) {
  for (size_t i = 0; i < dos.handles.size(); ++i)
    if (dos.handles[i] != nullptr || dos.in_memory[i]) dos_close(dos, static_cast<uint16_t>(FIRST_HANDLE + i));
}

}  // namespace vormix::platform
