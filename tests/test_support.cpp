/*
 * Gives the tests their surroundings: temporary folders, whole files read and written, the
 * corpus's file list, and programs run as child processes. A run starts with a ChildExec, which
 * prepares the arguments and environment before the fork; the child then sets up its streams and
 * calls run(), while the parent collects output or polls for the end. One runner captures both
 * streams of a single program through pipes, the other keeps several programs going at once with
 * their output in files. For tests run as root there are also a command wrapper that drops to
 * another user and a copy of the program which that user can reach.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "quilltex-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so the path is taken from the pattern
  // after the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the folder's own permissions, and without them its contents could
  // not be listed or removed. Errors go into a code, since a destructor must not throw.
  fs::permissions(_path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(_path, ignored);
}

// A file that cannot be opened reads as empty, the same as an empty file.
std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::string& path, const std::string& text) {
  write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string source_dir() { return QUILLTEX_SOURCE_DIR; }
std::string quilltex_binary() { return QUILLTEX_BINARY; }

std::string corpus_dir() { return QUILLTEX_CORPUS_DIR; }

bool corpus_required() { return QUILLTEX_REQUIRE_CORPUS != 0; }

// An empty string means the corpus is there; otherwise the text says what is lacking.
std::string corpus_missing() {
  if (fs::is_regular_file(corpus_dir() + "/census.tsv")) return "";
  return "the GIF corpus is not there: no census.tsv in " + corpus_dir() +
         " (set QUILLTEX_CORPUS_DIR to the folder that holds it)";
}

std::vector<std::string> corpus_files() {
  // The census lists every file of the corpus once: source folder, then path within it.
  std::ifstream census(corpus_dir() + "/census.tsv");
  if (!census) throw std::runtime_error("no corpus census at " + corpus_dir());
  std::vector<std::string> files;
  std::string line;
  std::getline(census, line);  // the column names
  while (std::getline(census, line)) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    // The path ends at the second tab, so a line with fewer than two is skipped. With "a",
    // "b/c.gif" and further columns, the file is a/b/c.gif under the corpus folder.
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    files.push_back(corpus_dir() + "/" + line.substr(0, tab1) + "/" + line.substr(tab1 + 1, tab2 - tab1 - 1));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Everything that allocates happens here, before the fork: in a child forked from a process with
// several threads, another thread may have held the allocator's lock. _args and _env point into
// the held strings, so those vectors must be complete before the pointers are taken and stay
// unchanged afterwards.
ChildExec::ChildExec(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd)
    : _args_held(argv), _cwd(cwd) {
  for (char** e = environ; *e; ++e) _env_held.emplace_back(*e);
  for (const std::string& setting : env) {
    const std::string name = setting.substr(0, setting.find('='));
    // Comparing through the "=" keeps longer names apart: setting A=1 removes A=0 but leaves AB=0.
    std::erase_if(_env_held, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    // "NAME=value" replaces the variable and "NAME=" makes it empty, while a bare "NAME" only
    // removes it.
    if (setting.size() > name.size()) _env_held.push_back(setting);
  }
  for (std::string& a : _args_held) _args.push_back(a.data());
  _args.push_back(nullptr);
  for (std::string& e : _env_held) _env.push_back(e.data());
  _env.push_back(nullptr);
}

// Called in the forked child and never returns: it ends in the new program or in _exit, which
// skips the exit handlers and stream buffers copied from the test runner.
void ChildExec::run() const {
  // Nothing of the test runner's (ctest passes descriptors of its own): the program starts
  // with the three streams alone, as from a shell.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  if (!_cwd.empty() && chdir(_cwd.c_str()) != 0) _exit(126);
  // execve does not search PATH, so the first argument must be a path; a relative one is resolved
  // after the change of folder.
  execve(_args[0], _args.data(), _env.data());
  _exit(127);
}

namespace {

// Reads at most one buffer. Callers see the end of a stream by the string not having grown.
void drain(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
}

}  // namespace

// Reads both pipes in turn as they fill, so a program that writes much to one stream does not
// block while the other is awaited. Output gathered before a timeout is kept.
RunResult run_detached(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_seconds,
                       const std::string& cwd) {
  const ChildExec exec(argv, env, cwd);
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    exec.run();
  }
  // The parent's write ends must go, or the pipes would never report their end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // poll passes over a negative descriptor, so a finished stream no longer wakes the loop. The
    // wait of 100 ms lets the deadline be checked even when the program is silent.
    struct pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 100) > 0) {
      if (fds[0].revents) {
        const size_t before = result.out.size();
        drain(out_pipe[0], result.out);
        if (result.out.size() == before) out_open = false;
      }
      if (fds[1].revents) {
        const size_t before = result.err.size();
        drain(err_pipe[0], result.err);
        if (result.err.size() == before) err_open = false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  struct rusage usage {};
  // wait4 also gives the resource use of this one child, from which the peak memory is taken.
  wait4(pid, &wstatus, 0, &usage);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.peak_kib = usage.ru_maxrss;
  return result;
}

// Results stand in the order of argvs, whichever program ends first; out_files needs an entry for
// each.
std::vector<RunResult> run_many(const std::vector<std::vector<std::string>>& argvs,
                                const std::vector<std::string>& out_files, int timeout_seconds) {
  std::vector<RunResult> results(argvs.size());
  std::vector<pid_t> pids(argvs.size(), -1);
  std::vector<std::chrono::steady_clock::time_point> started(argvs.size());
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of two.
  const size_t parallel = std::max(2u, std::thread::hardware_concurrency());
  size_t next = 0, running = 0;
  auto reap = [&](bool block) {
    for (size_t i = 0; i < argvs.size(); ++i) {
      // A pid of -1 marks a program not yet started or already reaped; passed to waitpid it would
      // mean any child.
      if (pids[i] <= 0) continue;
      int wstatus = 0;
      const pid_t done = waitpid(pids[i], &wstatus, block ? 0 : WNOHANG);
      if (done == 0) {
        if (std::chrono::steady_clock::now() - started[i] > std::chrono::seconds(timeout_seconds)) {
          // The killed child keeps its pid here, and a later pass reaps it and frees its slot.
          kill(pids[i], SIGKILL);
          results[i].timed_out = true;
        }
        continue;
      }
      if (WIFEXITED(wstatus)) results[i].status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) results[i].signal = WTERMSIG(wstatus);
      pids[i] = -1;
      --running;
      if (block) return;
    }
  };
  while (next < argvs.size() || running > 0) {
    while (next < argvs.size() && running < parallel) {
      const size_t i = next++;
      const ChildExec exec(argvs[i], {});
      const pid_t pid = fork();
      if (pid == 0) {
        setsid();
        const int null_fd = open("/dev/null", O_RDWR);
        const int out_fd = open(out_files[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(null_fd, 2);
        exec.run();
      }
      pids[i] = pid;
      started[i] = std::chrono::steady_clock::now();
      ++running;
    }
    reap(false);
    // Sleeps only when nothing can be started at once: all slots are taken, or no program is left
    // to start.
    if (running >= parallel || next >= argvs.size()) usleep(2000);
  }
  return results;
}

// Without root the command is returned as it is. As root it is wrapped, and groups {5, 7} become
// "--groups=5,7"; an empty list clears the supplementary groups.
std::vector<std::string> as_unprivileged(const std::vector<std::string>& argv, const std::vector<int>& groups) {
  if (geteuid() != 0) return argv;
  std::string group_list;
  for (const int g : groups) group_list += (group_list.empty() ? "" : ",") + std::to_string(g);
  std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                      groups.empty() ? "--clear-groups" : "--groups=" + group_list, "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

ReachableCopy::ReachableCopy(const std::vector<std::string>& examples) {
  // mkdtemp makes a folder for its owner alone, so others are given the right to list and enter
  // it.
  fs::permissions(_dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // Modes of their own: a checkout made under umask 077 has files only its owner may read.
  const fs::perms readable =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  fs::copy_file(quilltex_binary(), program());
  fs::permissions(program(), readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  fs::copy_file(source_dir() + "/data/Quilltex.dat", file("Quilltex.dat"));
  fs::permissions(file("Quilltex.dat"), readable);
  for (const std::string& name : examples) {
    fs::copy_file(source_dir() + "/examples/" + name, file(name));
    fs::permissions(file(name), readable);
  }
}
