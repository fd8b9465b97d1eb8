// Files, folders and processes for tests.
#pragma once

#include <string>
#include <vector>

// A new empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// Every .gif file below the shared corpus folder, sorted.
std::vector<std::string> corpus_files();
// The folder of the shared corpus, as configured.
std::string corpus_dir();
// Why the corpus cannot be used, or "" when it is there.
std::string corpus_missing();
// Whether a missing corpus fails the tests rather than skipping them.
bool corpus_required();

// Opens a test that reads the corpus: without it the test is skipped with the reason and
// the folder looked in, or fails when the corpus is required.
#define REQUIRE_CORPUS_OR_SKIP()                        \
  do {                                                  \
    const std::string why_no_corpus = corpus_missing(); \
    if (!why_no_corpus.empty()) {                       \
      if (corpus_required()) FAIL() << why_no_corpus;   \
      GTEST_SKIP() << why_no_corpus;                    \
    }                                                   \
  } while (0)

struct RunResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;
  std::string out;    // standard output
  std::string err;    // standard error
  long peak_kib = 0;  // the most memory the process (and its children) held at once
};

// A program to run in a child process: argv, in this process's environment with the
// settings applied ("NAME=value" sets, a bare "NAME" unsets), in cwd when given. Made before
// the fork: the child of a process with other threads may only do what is safe there, and
// an allocation is not (another thread may have held the allocator's lock at the fork, and
// the child would wait for it for ever before it ran the program).
class ChildExec {
 public:
  ChildExec(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd = "");
  // In the child: closes every descriptor past the three streams, changes to cwd and runs
  // the program; never returns.
  [[noreturn]] void run() const;

 private:
  std::vector<std::string> _args_held, _env_held;
  std::vector<char*> _args, _env;
  std::string _cwd;
};

// Runs a program detached from any terminal (in a session of its own, with no controlling
// terminal and standard input from /dev/null), so nothing can wait for a key.
RunResult run_detached(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                       int timeout_seconds = 120, const std::string& cwd = "");

// Runs many programs as run_detached does, several at a time, with standard output going
// to out_files[i] and standard error discarded; returns what each ended with.
std::vector<RunResult> run_many(const std::vector<std::vector<std::string>>& argvs,
                                const std::vector<std::string>& out_files, int timeout_seconds = 120);

// With root rights, runs a command as the unprivileged user "nobody" (so that file
// permissions apply), in the supplementary groups given, else as it is.
std::vector<std::string> as_unprivileged(const std::vector<std::string>& argv, const std::vector<int>& groups = {});

// The program, its glyph data file and the named examples, copied into a new folder that
// every user may enter and read: a run as another user cannot count on entering the build
// tree (a checkout in a home folder of mode 0700).
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::vector<std::string>& examples = {"rings.gif"});
  const std::string& path() const { return _dir.path(); }
  std::string file(const std::string& name) const { return _dir.file(name); }
  std::string program() const { return _dir.file("Quilltex"); }

 private:
  TempDir _dir;
};

// The built program and the project's source folder.
std::string quilltex_binary();
std::string source_dir();
