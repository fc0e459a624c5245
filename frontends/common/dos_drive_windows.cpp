// The run's DOS directory on a Windows host: held open without delete sharing for the whole run,
// so that it cannot be renamed or replaced while the run lasts; its files are opened by path.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/dos_drive.h"
#include "common/dos_open_windows.h"
#include "common/utf16_windows.h"

namespace vormix::frontend::drive_host {
namespace {

constexpr int64_t COPIED_TAIL = 4096;  // of a copy: the rest reads as zeros

// One positioned transfer for both directions; anything short of `n` bytes is a failure. The
// 64-bit offset is split into halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
bool at_offset(HANDLE h, bool write, void* bytes, DWORD n, int64_t at) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD done = 0;
  const BOOL ok = write ? WriteFile(h, bytes, n, &done, &where) : ReadFile(h, bytes, n, &done, &where);
  return ok && done == n;
}

// A new file in the temporary directory, gone once the last handle to it is closed.
HANDLE scratch_file() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // A result above MAX_PATH means the path did not fit the buffer. With 0 as its number,
  // GetTempFileNameW picks an unused name and creates the empty file itself.
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"vmx", 0, name) == 0) return INVALID_HANDLE_VALUE;
  // CREATE_ALWAYS because the file already exists by now. Deletion is tied to the handle, so
  // whoever receives it has only to close it.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

// INVALID_HANDLE_VALUE is -1 as an integer, so a failure looks the same to DosDrive on both hosts.
intptr_t hold(const std::string& path, std::string& why) {
  const std::wstring full = dos_long_path(path);
  const HANDLE h = full.empty() ? INVALID_HANDLE_VALUE : dos_hold_directory(full);
  if (h == INVALID_HANDLE_VALUE) {
    // In errno too, as the POSIX side leaves it.
    const DWORD code = full.empty() ? ERROR_INVALID_NAME : GetLastError();
    // Asked only after `code` was saved, since this call can replace the last error. It tells a
    // path that names a file from one that cannot be opened for another reason.
    const DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    // The file case is tested first and wins over whatever code the failed open gave; codes not
    // listed become EINVAL.
    errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? ENOTDIR
            : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND                        ? ENOENT
            : code == ERROR_ACCESS_DENIED                                                         ? EACCES
                                                                                                  : EINVAL;
    why = errno == ENOTDIR ? "not a directory" : system_message(code);
    return -1;
  }
  return reinterpret_cast<intptr_t>(h);
}

void release(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

// The handle is not needed here: while it is held, `path` keeps leading to the same directory.
std::FILE* open(intptr_t, const std::string& path, const std::vector<std::string>& names, bool write) {
  return open_dos_file(path, names, write);
}

FileId id_of(std::FILE* file) {
  BY_HANDLE_FILE_INFORMATION info{};
  // The handle still belongs to `file` and must not be closed here.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return {};
  // Volume serial and file index identify the file. The high half is widened before the shift:
  // high 1 and low 2 give 0x100000002.
  return {info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, "", true};
}

std::FILE* copy_of(std::FILE* file) {
  const HANDLE from = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER size{};
  if (from == INVALID_HANDLE_VALUE || !GetFileSizeEx(from, &size)) return nullptr;
  const HANDLE to = scratch_file();
  if (to == INVALID_HANDLE_VALUE) return nullptr;
  // At most 4096 bytes, so the casts to size_t and DWORD below lose nothing.
  const int64_t tail = std::min<int64_t>(size.QuadPart, COPIED_TAIL);
  std::string bytes(static_cast<size_t>(tail), '\0');
  LARGE_INTEGER end = size;
  // The copy gets its full length first, then the tail at its old offset: for 10000 bytes, 4096
  // bytes at offset 5904.
  if (!SetFilePointerEx(to, end, nullptr, FILE_BEGIN) || !SetEndOfFile(to) ||
      !at_offset(from, false, bytes.data(), static_cast<DWORD>(tail), size.QuadPart - tail) ||
      !at_offset(to, true, bytes.data(), static_cast<DWORD>(tail), size.QuadPart - tail)) {
    CloseHandle(to);
    return nullptr;
  }
  // From here the descriptor owns the handle, and later the stream owns the descriptor. Each
  // failure therefore closes only the outermost owner: CloseHandle when no descriptor was made,
  // _close when no stream was. Binary mode keeps the bytes of the word from being translated as
  // line ends.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(to), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(to);
    return nullptr;
  }
  std::FILE* copy = _fdopen(fd, "r+b");
  if (copy == nullptr) _close(fd);
  return copy;
}

Raise raise_word(intptr_t, const std::string& path, const std::vector<std::string>& names, int16_t word, int16_t& found,
                 std::string& why) {
  std::wstring full = dos_long_path(path);
  for (const std::string& name : names) full += L"\\" + wide(name);
  // Sharing read and write lets another run open the file too and wait at the lock; without delete
  // sharing it cannot be renamed or removed meanwhile. A link as the last name is opened itself,
  // not followed.
  const HANDLE h = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = system_message(GetLastError());
    return Raise::failed;
  }
  // DOS's read-only attribute keeps the file as it is, whoever runs the program.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // The code is named outright because finding the attribute set is no failed call and leaves no
    // last error.
    why = system_message(ERROR_ACCESS_DENIED);
    CloseHandle(h);
    return Raise::failed;
  }
  OVERLAPPED whole{};
  // Stays `failed` unless a branch below proves otherwise, so every path after the lock attempt
  // can share one CloseHandle and return.
  Raise result = Raise::failed;
  LARGE_INTEGER size{};
  uint8_t bytes[2] = {};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits for the other run. The range starts at offset 0
  // and is as long as two MAXDWORD halves allow, which covers the file at any size.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    why = system_message(GetLastError());
  } else {
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 2 || !at_offset(h, false, bytes, 2, size.QuadPart - 2)) {
      why = size.QuadPart < 2 ? "it has become too short" : system_message(GetLastError());
    } else {
      found = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
      const uint16_t value = static_cast<uint16_t>(word);
      uint8_t out[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
      // With 25 in the file, a word of 10 or 25 changes nothing, while 300 is written as 2C 01.
      // `written` needs the flush to succeed as well.
      if (word <= found)
        result = Raise::not_higher;
      else if (at_offset(h, true, out, 2, size.QuadPart - 2) && FlushFileBuffers(h))
        result = Raise::written;
      else
        why = system_message(GetLastError());
    }
    // Released only after the flush, with the same range that was locked.
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  }
  CloseHandle(h);
  return result;
}

NewFile create(intptr_t, const std::string& path, const std::string& name, const std::string& bytes, std::string& why) {
  // Cleared so that an error left by some earlier call is not reported as the reason for this one.
  SetLastError(0);
  const NewFile made = create_dos_file(path, name, bytes);
  if (made == NewFile::failed) why = system_message(GetLastError());
  return made;
}

}  // namespace vormix::frontend::drive_host
