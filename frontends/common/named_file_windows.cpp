// The files the user names, on a Windows host: opened by path through the wide-character calls.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "common/named_file.h"
#include "common/os.h"
#include "common/utf16_windows.h"

namespace vormix::frontend {
namespace {

// The volume's serial number and the file's 64-bit index, put together from two halves: high 1 and
// low 2 give 4294967298. An empty FileId when the handle tells nothing.
FileId id_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return {};
  return {info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, "", true};
}

// What is at `path`, opened for nothing but its information (a directory too).
HANDLE look_at(const std::wstring& path) {
  // Full sharing keeps this look from getting in the way of others who have the file open.
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool write_file(const std::wstring& path, const std::string& bytes, DWORD& why) {
  // CREATE_NEW fails on a name that exists, so nothing is overwritten here.
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = GetLastError();
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so a large output goes in pieces of at most 1 MiB: 2,500,000
    // bytes go as 1,048,576, 1,048,576 and 402,848.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    // A write that succeeds with no bytes counts as a failure; otherwise the loop would not end.
    ok = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n != 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h);
  // Read before the calls below can replace it. The handle is closed before the delete because it
  // shares nothing, not even deletion.
  if (!ok) why = GetLastError();
  CloseHandle(h);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

// Built from the whole path, so the new file lies in the output's own directory; the process
// number keeps two runs apart.
std::wstring temp_beside(const std::string& path) {
  return wide(path + "." + std::to_string(GetCurrentProcessId()) + ".new");
}

}  // namespace

std::FILE* open_named_input(const std::string& path, FileId& id, std::string& error) {
  const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = shown(path) + ": " + system_message(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // A console, a pipe or a device such as NUL is not of the disk type and is refused here.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    error = shown(path) + ": not a regular file";
    return nullptr;
  }
  id = id_of(h);
  // On success the descriptor owns the handle, and _close() or fclose() closes both; CloseHandle
  // is right only when this fails.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    error = shown(path) + ": cannot read it";
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "rb");
  if (f == nullptr) _close(fd);
  return f;
}

NamedOutput::~NamedOutput() = default;

// `out.dir` stays -1 on this host: write_output() finds the file again by `out.path`.
bool prepare_output(NamedOutput& out, const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  out = NamedOutput{};
  out.path = path;
  const fs::path given = host_path(path);
  out.name = utf8_path(given.filename());
  const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
  if (out.name.empty() || out.name == "." || out.name == "..") {
    error = shown(path) + ": is a directory";
    return false;
  }
  const HANDLE dir = look_at(folder.wstring());
  if (dir == INVALID_HANDLE_VALUE) {
    error = shown(path) + ": " + system_message(GetLastError());
    return false;
  }
  const FileId folder_id = id_of(dir);
  CloseHandle(dir);
  const HANDLE there = look_at(given.wstring());
  if (there != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(there) == FILE_TYPE_DISK && GetFileInformationByHandle(there, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    out.id = id_of(there);
    CloseHandle(there);
    if (!regular) {
      error = shown(path) + ": not a regular file";
      return false;
    }
  } else {
    // A file to come has no index yet, so it is known by its folder's identity and its name.
    out.id = folder_id;
    out.id.new_name = out.name;
  }
  // Whether a new file can be made beside it, found out with one that is gone at once.
  const std::wstring probe = temp_beside(path);
  // The system removes the probe when its only handle is closed, so no delete call is needed.
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = shown(path) + ": cannot write in " + shown(utf8_path(folder)) + " (" + system_message(GetLastError()) + ")";
    return false;
  }
  CloseHandle(h);
  return true;
}

bool write_output(const NamedOutput& out, const std::string& bytes, std::string& error) {
  const std::wstring temp = temp_beside(out.path);
  DWORD why = 0;
  // A file left under this very name would make CREATE_NEW fail in write_file().
  DeleteFileW(temp.c_str());
  if (write_file(temp, bytes, why)) {
    // The replacing move is the one step that touches the old file; until then it keeps its
    // contents. MOVEFILE_WRITE_THROUGH waits until the move is on the disk.
    if (MoveFileExW(temp.c_str(), wide(out.path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    why = GetLastError();
    DeleteFileW(temp.c_str());
  }
  error = "cannot write " + shown(out.path) + " (" + system_message(why) + ")";
  return false;
}

}  // namespace vormix::frontend
