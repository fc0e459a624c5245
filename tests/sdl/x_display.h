// A virtual X server of the test's own, and what a test does to a window on it: find it, read its
// pixels, press keys at it. For the window's tests and the tools that measure it.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

// Last: the X headers define macros (None, Status, True ...) that other headers do not expect.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vormix::testing {

inline void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline std::optional<std::string> program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

struct XServer {
  Child process;
  std::string display_name;
  Display* display = nullptr;

  // Starts Xvfb on a display number it picks itself, with the further `options`; false when there
  // is none. The server is put ahead of other work where the system allows: the program waits
  // for it when it puts its picture up, and on a busy machine a server held up would hold the
  // program's sound up until the device ran dry.
  bool start(const std::filesystem::path& logs, const std::vector<std::string>& options = {}) {
    const auto xvfb = program_on_path("Xvfb");
    if (!xvfb) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    Launch l;
    l.argv = {*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    l.argv.insert(l.argv.end(), options.begin(), options.end());
    l.out = logs / "xvfb.out";
    l.err = logs / "xvfb.err";
    l.keep_fd = fds[1];
    process = start_child(l);
    if (process.pid > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(process.pid), -10);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    display_name = ":" + number;
    display = XOpenDisplay(display_name.c_str());
    return display != nullptr;
  }
  void stop() {
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    if (process.pid > 0 && !process.status) {
      ::kill(process.pid, SIGTERM);
      if (!wait_child(process, std::chrono::milliseconds(5000))) stop_child(process);
    }
  }
};

// A test suite's X server, with its logs in a scratch folder of the suite's own: started in its
// SetUpTestSuite, stopped in its TearDownTestSuite. `server` stays null where Xvfb cannot start,
// and the suite's tests skip.
inline void start_suite_server(XServer*& server, ScratchDir*& scratch, const std::string& name) {
  scratch = new ScratchDir(name);
  server = new XServer;
  if (server->start(scratch->path)) return;
  server->stop();
  delete server;
  server = nullptr;
}

inline void stop_suite_server(XServer*& server, ScratchDir*& scratch) {
  if (server != nullptr) server->stop();
  delete server;
  server = nullptr;
  delete scratch;
  scratch = nullptr;
}

// The mapped top-level window whose title starts with `title`, within `ms`.
inline std::optional<Window> find_window(Display* d, const std::string& title, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
          if (std::string(name).rfind(title, 0) == 0 && XGetWindowAttributes(d, children[i], &a) != 0 &&
              a.map_state == IsViewable)
            found = children[i];
          XFree(name);
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found) return found;
    pause_ms(50);
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

// A window's pixels, 0xRRGGBB.
struct WindowPixels {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * w + x)]; }
};

inline WindowPixels grab_window(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  WindowPixels out;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return out;
  out.w = a.width;
  out.h = a.height;
  out.rgb.resize(static_cast<size_t>(a.width * a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      out.rgb[static_cast<size_t>(y * a.width + x)] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

inline void key_down(Display* d, KeySym key) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, 0);
  XFlush(d);
}
inline void key_up(Display* d, KeySym key) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
  XFlush(d);
}
inline void press_key(Display* d, KeySym key) {
  key_down(d, key);
  key_up(d, key);
}

inline void focus_window(Display* d, Window w) {
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XFlush(d);
}

// What a window manager sends when the user closes the window.
inline void request_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

}  // namespace vormix::testing
