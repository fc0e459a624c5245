// The frontends' calls into a Windows host: wide-character calls throughout, UTF-8 outside them.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "common/os.h"
#include "common/utf16_windows.h"

namespace vormix::frontend {
namespace {

std::atomic<bool> stop_event{false};

std::string known_folder(REFKNOWNFOLDERID id) {
  wchar_t* folder = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &folder))) path = utf8(folder);
  CoTaskMemFree(folder);
  return path;
}

bool has_handle(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

UINT console_code_page = 0;

void restore_console_code_page() { SetConsoleOutputCP(console_code_page); }

BOOL WINAPI on_console_event(DWORD event) {
  stop_event = true;
  // Closing the console, logging off and shutting down end the process as soon as this returns:
  // wait here instead, so the run writes its files first; the process ends when main returns.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

// A program started without a console (a double-click) writes standard error into this file, so
// that a failure can be shown in a message box at the end; empty when standard error is seen.
std::wstring stderr_file;

// Tests see the message box's text in this file instead of a box on the screen, whether or not
// standard error has a console.
const wchar_t* message_box_log() {
  const wchar_t* path = _wgetenv(L"VORMIX_MESSAGE_BOX_LOG");
  return path != nullptr && path[0] != L'\0' ? path : nullptr;
}

void keep_stderr_for_message_box() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return;
  const std::wstring path = std::wstring(temp) + L"vormix-" + std::to_wstring(GetCurrentProcessId()) + L".err";
  if (_wfreopen(path.c_str(), L"w+b", stderr) != nullptr) stderr_file = path;
}

void show_message_box(const std::string& text) {
  if (const wchar_t* log = message_box_log()) {
    if (std::FILE* f = _wfopen(log, L"ab")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return;
  }
  MessageBoxW(nullptr, wide(text).c_str(), L"VORMIX MAN", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

void os_start() {
  // Output redirected to a file or pipe is kept; otherwise the parent's console, if any.
  const bool out = has_handle(STD_OUTPUT_HANDLE);
  const bool err = has_handle(STD_ERROR_HANDLE);
  const bool attached = !(out && err) && AttachConsole(ATTACH_PARENT_PROCESS);
  if (attached) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
  }
  if (!(err || attached) || message_box_log() != nullptr) keep_stderr_for_message_box();
  // The closing text is UTF-8 (its frame is drawn with box characters): the console shows it as
  // such while the program runs, and gets its own code page back at the end.
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    console_code_page = code_page;
    std::atexit(restore_console_code_page);
  }
}

int os_finish(int status) {
  if (stderr_file.empty()) return status;
  std::fflush(stderr);
  std::string text;
  if (std::FILE* f = _wfopen(stderr_file.c_str(), L"rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  std::freopen("NUL", "w", stderr);
  DeleteFileW(stderr_file.c_str());
  stderr_file.clear();
  if (status != 0 && !text.empty()) show_message_box(text);
  return status;
}

std::vector<std::string> os_arguments(int, char**) {
  int n = 0;
  wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(utf8(wide_args[i]));
  LocalFree(wide_args);
  return args;
}

bool os_stdout_is_terminal() {
  const int fd = _fileno(stdout);  // none for a program started without console or redirection
  if (fd < 0) return false;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int os_quiet_stderr() {
  std::fflush(stderr);
  const int saved = _dup(_fileno(stderr));
  const int null = _open("NUL", _O_WRONLY);
  if (null >= 0) {
    _dup2(null, _fileno(stderr));
    _close(null);
  }
  return saved;
}

void os_restore_stderr(int saved) {
  std::fflush(stderr);
  _dup2(saved, _fileno(stderr));
  _close(saved);
}

bool os_may_have_display(std::string&) { return true; }

std::string os_data_directory() {
  const std::string folder = known_folder(FOLDERID_LocalAppData);
  return folder.empty() ? "" : folder + "\\vormix-man";
}

std::string os_settings_path() {
  const std::string folder = known_folder(FOLDERID_RoamingAppData);
  return folder.empty() ? "" : folder + "\\vormix-man\\vormix.conf";
}

Replaced os_replace_file(const std::string& path, const std::string& bytes, const std::function<bool()>& unchanged,
                         std::string& error) {
  const std::wstring target = wide(path);
  const std::wstring temp = target + L".new";
  DeleteFileW(temp.c_str());
  const HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    error = "cannot write " + path + ".new (" + system_message(GetLastError()) + ")";
    return Replaced::failed;
  }
  DWORD written = 0;
  bool ok = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size() &&
            FlushFileBuffers(out);
  DWORD why = ok ? 0 : GetLastError();
  CloseHandle(out);
  if (ok && !unchanged()) {
    DeleteFileW(temp.c_str());
    return Replaced::changed_meanwhile;
  }
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    why = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    error = "cannot write " + path + " (" + system_message(why) + ")";
    return Replaced::failed;
  }
  return Replaced::yes;
}

double os_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string os_path_in(const std::string& dir, const std::string& name) {
  return utf8_path(host_path(dir) / host_path(name));
}

bool os_make_directories(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(host_path(dir), ec);
  return std::filesystem::is_directory(host_path(dir), ec);
}

bool os_directory_readable(const std::string& dir, std::string& why) {
  WIN32_FIND_DATAW entry;
  const HANDLE h = FindFirstFileW((wide(dir) + L"\\*").c_str(), &entry);
  if (h == INVALID_HANDLE_VALUE) {
    why = system_message(GetLastError());
    return false;
  }
  FindClose(h);
  return true;
}

bool os_make_temp_directory(const std::string& stem, std::string& dir) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return false;
  const std::string base = utf8(temp) + stem + "-" + std::to_string(GetCurrentProcessId()) + "-";
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = base + std::to_string(GetTickCount64() % 100000 + attempt);
    if (CreateDirectoryW(wide(candidate).c_str(), nullptr)) {
      dir = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void install_stop_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool stop_requested() { return stop_event; }

std::string os_last_error() { return system_message(GetLastError()); }

std::FILE* host_fopen(const std::string& utf8_name, const char* mode) {
  return _wfopen(wide(utf8_name).c_str(), wide(mode).c_str());
}

}  // namespace vormix::frontend
