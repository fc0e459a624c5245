// DOS files on a Windows host. Each directory on the way from the DOS directory down is opened in
// turn and held open without delete sharing, so that none of them can be renamed or replaced
// until the file is open; no reparse point (symbolic link, junction) is followed, at any step.
// Paths go to the wide-character calls with the \\?\ prefix: no name is turned into a device
// (CON, NUL) or loses trailing dots. Windows matches names without regard to letter case itself.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <utility>

#include "common/dos_open.h"
#include "common/dos_open_windows.h"
#include "common/utf16_windows.h"

namespace vormix::frontend {
namespace {

// A handle, closed at the end of its scope.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE given) : h(given) {}
  Handle(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h(std::exchange(o.h, INVALID_HANDLE_VALUE)) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool valid() const { return h != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(h, INVALID_HANDLE_VALUE); }
};

// A name that stays one entry of one directory: no separators, drive or stream colons, or "..",
// and in UTF-8 (the wide-character calls take nothing else).
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos && !wide(name).empty();
}

// The directory `dir` as an absolute path with the \\?\ prefix; empty when it cannot be made.
std::wstring long_path(const std::string& dir) {
  const std::wstring given = wide(dir);
  if (given.empty()) return {};
  const DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return {};
  full.resize(written);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

BY_HANDLE_FILE_INFORMATION information(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) info.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
  return info;
}

// The directory at `path`, held so that it cannot be renamed or deleted; invalid for anything
// else, a reparse point included.
Handle hold_directory(const std::wstring& path) {
  Handle h(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return h;
  const DWORD attributes = information(h.h).dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return Handle(INVALID_HANDLE_VALUE);
  return h;
}

bool write_all(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

std::wstring dos_long_path(const std::string& dir) { return long_path(dir); }

HANDLE dos_hold_directory(const std::wstring& path) { return hold_directory(path).release(); }

std::FILE* open_dos_file(const std::string& root, const std::vector<std::string>& names, bool write) {
  if (names.empty()) return nullptr;
  for (const std::string& name : names)
    if (!plain_name(name)) return nullptr;
  std::wstring path = long_path(root);
  if (path.empty()) return nullptr;
  std::vector<Handle> held;
  held.push_back(hold_directory(path));
  if (!held.back().valid()) return nullptr;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    path += L"\\" + wide(names[i]);
    held.push_back(hold_directory(path));
    if (!held.back().valid()) return nullptr;
  }
  path += L"\\" + wide(names.back());
  Handle file(CreateFileW(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid() || GetFileType(file.h) != FILE_TYPE_DISK) return nullptr;
  const DWORD attributes = information(file.h).dwFileAttributes;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) return nullptr;
  if (write && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.h), (write ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) return nullptr;
  file.release();  // the descriptor owns it now
  std::FILE* f = _fdopen(fd, write ? "r+b" : "rb");
  if (f == nullptr) _close(fd);
  return f;
}

NewFile create_dos_file(const std::string& dir, const std::string& name, const std::string& bytes) {
  if (!plain_name(name)) return NewFile::failed;
  const std::wstring base = long_path(dir);
  if (base.empty()) return NewFile::failed;
  const Handle held = hold_directory(base);
  if (!held.valid()) return NewFile::failed;
  const std::wstring target = base + L"\\" + wide(name);
  const std::wstring temp = target + L".new";
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return NewFile::exists;
  // One left by a first run cut short, or a link: removed, never written through.
  DeleteFileW(temp.c_str());
  {
    Handle out(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out.valid()) return NewFile::failed;
    if (!write_all(out.h, bytes) || !FlushFileBuffers(out.h)) {
      CloseHandle(out.release());
      DeleteFileW(temp.c_str());
      return NewFile::failed;
    }
  }
  // Without MOVEFILE_REPLACE_EXISTING the move is refused where the name is taken.
  if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return NewFile::made;
  const DWORD why = GetLastError();
  DeleteFileW(temp.c_str());
  return why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS ? NewFile::exists : NewFile::failed;
}

}  // namespace vormix::frontend
