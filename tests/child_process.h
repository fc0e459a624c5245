// What the tests run and where: the program (or any other command) started as a child with exact
// arguments, environment and working folder, optionally as another user, its output collected
// or sent to files; and the scratch folders and files it is given.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vormix::testing {

// ---- Folders and files ----------------------------------------------------------------------

inline std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Removes a tree, folders a test made read-only included; links are removed, not followed.
inline void remove_tree(const std::filesystem::path& top) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::symlink_status(top, ec).type() == fs::file_type::directory)
    fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink(ec) && it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(top, ec);
}

// A folder of the test's own in the system's temporary folder: empty when made, removed with all
// it holds when it goes. `what` names it for whoever finds one left by a crashed test.
struct ScratchDir {
  std::filesystem::path path;

  explicit ScratchDir(const std::string& what) {
    static int made = 0;
    path = std::filesystem::temp_directory_path() /
           ("vormix-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    remove_tree(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { remove_tree(path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }
  std::string string() const { return path.string(); }
};

// ---- Children -------------------------------------------------------------------------------

struct Launch {
  std::vector<std::string> argv;           // the first word is the path of the program
  std::vector<std::string> env;            // "NAME=value" sets NAME, "NAME" alone removes it
  bool inherit_env = true;                 // on top of the test's own environment, or of nothing
  std::optional<uid_t> user;               // run as this user, with the group of the same number
  std::filesystem::path dir;               // the working folder; empty: the test's
  std::filesystem::path out, err;          // files for standard output and error; empty: collected
  int keep_fd = -1;                        // a descriptor the child keeps open besides 0, 1 and 2
};

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  bool hung = false;
  std::string out, err;  // what went through the pipes
};

struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;  // the pipes of what is collected
  std::optional<int> status;
};

namespace detail {
inline int status_of(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}
}  // namespace detail

// Starts the child; its standard input is /dev/null. A pid of -1 when it could not be started
// (a program that cannot be run ends with status 127).
inline Child start_child(const Launch& l) {
  std::vector<std::string> env;
  if (l.inherit_env)
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool changed = false;
      for (const std::string& c : l.env) changed |= c.substr(0, c.find('=')) == name;
      if (!changed) env.push_back(entry);
    }
  for (const std::string& c : l.env)
    if (c.find('=') != std::string::npos) env.push_back(c);
  std::vector<char*> argv, envp;
  for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  const auto close_all = [&] {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      if (fd >= 0) ::close(fd);
  };
  if ((l.out.empty() && ::pipe2(out_pipe, O_CLOEXEC) != 0) || (l.err.empty() && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    close_all();
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto to = [](const std::filesystem::path& file, int pipe_end, int fd) {
      const int from = file.empty() ? pipe_end : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (from < 0 || ::dup2(from, fd) < 0) ::_exit(126);
    };
    to(l.out, out_pipe[1], STDOUT_FILENO);
    to(l.err, err_pipe[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) ::_exit(126);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != l.keep_fd) ::close(fd);
    if (!l.dir.empty() && ::chdir(l.dir.c_str()) != 0) ::_exit(126);
    if (l.user && (::setgroups(0, nullptr) != 0 || ::setgid(*l.user) != 0 || ::setuid(*l.user) != 0)) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) {
    close_all();
    return {};
  }
  for (int fd : {out_pipe[1], err_pipe[1]})
    if (fd >= 0) ::close(fd);
  return {pid, out_pipe[0], err_pipe[0], std::nullopt};
}

// The exit status, once the child has ended within `limit`; for a child whose output goes to
// files (a full pipe nobody reads would hold it up).
inline std::optional<int> wait_child(Child& c, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!c.status && c.pid > 0) {
    int s = 0;
    if (::waitpid(c.pid, &s, WNOHANG) == c.pid) c.status = detail::status_of(s);
    else if (std::chrono::steady_clock::now() > until) break;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return c.status;
}

// Kills a child still running and waits for its end.
inline void stop_child(Child& c) {
  if (c.pid > 0 && !c.status) {
    ::kill(c.pid, SIGKILL);
    int s = 0;
    if (::waitpid(c.pid, &s, 0) == c.pid) c.status = detail::status_of(s);
  }
}

// Collects the child's piped output until it ends; one that has not ended within `limit` is
// killed and called hung.
inline Outcome finish_child(Child& c, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  Outcome o;
  pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int open_pipes = (c.out >= 0) + (c.err >= 0);
  while (open_pipes > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(c.pid, SIGKILL);
      o.hung = true;
      break;
    }
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  c.out = c.err = -1;
  if (!o.hung) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    o.hung = !wait_child(c, std::max(left, std::chrono::milliseconds(0)));
  }
  stop_child(c);
  o.status = c.status.value_or(-1);
  c = Child{};
  return o;
}

inline Outcome run_child(const Launch& l, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  Child c = start_child(l);
  if (c.pid < 0) return {};
  return finish_child(c, limit);
}

// ---- The program ----------------------------------------------------------------------------

// This build's program, or, for a child run as another user, a copy of it that any user can
// reach and run (the tree may lie in a folder only its owner can enter, such as /root).
inline std::string program_for(std::optional<uid_t> user) {
  if (!user) return VORMIX_BINARY;
  static const ScratchDir copy_dir("program-for-anyone");
  static const std::string copy = [] {
    namespace fs = std::filesystem;
    const fs::path path = copy_dir / "vormix";
    fs::copy_file(VORMIX_BINARY, path, fs::copy_options::overwrite_existing);
    const fs::perms read_and_run = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(copy_dir.path, read_and_run);
    fs::permissions(path, read_and_run);
    return path.string();
  }();
  return copy;
}

// The program with exactly this environment, optionally as another user.
inline Launch program_launch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             std::optional<uid_t> uid = std::nullopt) {
  Launch l;
  l.argv = {program_for(uid)};
  l.argv.insert(l.argv.end(), args.begin(), args.end());
  for (const auto& [name, value] : env) l.env.push_back(name + "=" + value);
  l.inherit_env = false;
  l.user = uid;
  return l;
}

inline Child spawn_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           std::optional<uid_t> uid = std::nullopt) {
  return start_child(program_launch(args, env, uid));
}

inline Outcome finish_program(Child& c) { return finish_child(c); }

inline Outcome run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           std::optional<uid_t> uid = std::nullopt) {
  return run_child(program_launch(args, env, uid));
}

// Arguments written as one line, split at its spaces (no quoting: for words without spaces).
inline std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// This build's program with the arguments of one line, in the test's own environment with
// `env` changed as a Launch changes it.
inline Outcome run_program_line(const std::string& args, const std::vector<std::string>& env = {}) {
  Launch l;
  l.argv = words(args);
  l.argv.insert(l.argv.begin(), VORMIX_BINARY);
  l.env = env;
  return run_child(l);
}

}  // namespace vormix::testing
