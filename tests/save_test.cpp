// Saves that hold: in place where nothing else may be done, whole or not at all, through
// a fault, on a full disk, in a sticky folder, for root, and deeper than PATH_MAX.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/output/file_replace.h"
#include "driver/signals.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::vector<unsigned char> kOlder = {'t', 'h', 'e', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 't', 'e', 'x', 't'};

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::vector<unsigned char> text_of(const std::string& gif, const std::vector<std::string>& env = {}) {
  TempDir dir;
  const RunResult r = run_detached({quilltex_binary(), gif, dir.file("t.txt")}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(dir.file("t.txt"));
}

const std::string& rings() {
  static const std::string path = source_dir() + "/examples/rings.gif";
  return path;
}

// A folder that takes no new file (a read-only mount of it), holding the text file (a
// writable mount of it), on a disk of 256 KiB: with room, or full. In a mount namespace
// of its own, so that neither root nor anyone else needs more than user namespaces.
TEST(Saves, InPlaceTheOldTextSurvivesAFullDisk) {
  // A chroot or an unprivileged container may refuse user namespaces or mounts in them:
  // the machine's policy, not a fault of the program, so said and skipped.
  {
    TempDir probe;
    const RunResult r = run_detached({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                                      "mount -t tmpfs -o size=64k tmpfs \"$0\"", probe.path()});
    if (r.status != 0)
      GTEST_SKIP() << "this machine refuses a tmpfs mounted in a user namespace of our own (unshare --user --mount: "
                   << r.err << "): the in-place save on a full disk was not tried";
  }
  const std::vector<std::string> wide = {"QuilltexColumns=300"};  // a text of several pages
  const std::vector<unsigned char> text = text_of(rings(), wide);
  ASSERT_GT(text.size(), 8192u);
  const std::string script = R"(
    set -e
    d="$2"
    mount -t tmpfs -o size=256k tmpfs "$d/disk"
    mkdir "$d/disk/folder"
    printf 'the older text' > "$d/disk/folder/old.txt"
    [ "$3" = full ] && { dd if=/dev/zero of="$d/disk/filler" bs=4096 2>/dev/null || true; }
    mount --bind "$d/disk/folder" "$d/ro"
    mount -o remount,ro,bind "$d/ro"
    mount --bind "$d/disk/folder/old.txt" "$d/ro/old.txt"
    ! touch "$d/ro/new" 2>/dev/null
    status=0
    "$0" "$1" "$d/ro/old.txt" || status=$?
    cp "$d/disk/folder/old.txt" "$d/result.txt"
    ls -A "$d/disk/folder" > "$d/names.txt"
    exit $status)";
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "a full disk" : "room on the disk");
    TempDir dir;
    fs::create_directory(dir.file("disk"));
    fs::create_directory(dir.file("ro"));
    std::vector<std::string> env = wide;
    const RunResult r = run_detached({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/bash", "-c",
                                      script, quilltex_binary(), rings(), dir.path(), full ? "full" : "room"},
                                     env);
    EXPECT_EQ(r.status, full ? 242 : 0) << r.err;
    EXPECT_EQ(read_file(dir.file("result.txt")), full ? kOlder : text);
    EXPECT_EQ(read_file(dir.file("names.txt")), std::vector<unsigned char>({'o', 'l', 'd', '.', 't', 'x', 't', '\n'}));
  }
}

// The others' file in a sticky folder: no one but its owner may rename over it, but it is
// open to all, so it is written in place: cut to the new text's size, and flushed.
TEST(Saves, AnotherUsersWritableFileInAStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to have a file of another user than the one who runs the program";
  const ReachableCopy copy;
  TempDir dir;
  chmod(dir.path().c_str(), 01777);
  const std::vector<unsigned char> longer(200000, 'z');  // longer than the new text
  write_file(dir.file("shared.txt"), longer);
  chmod(dir.file("shared.txt").c_str(), 0666);
  struct stat before;
  ASSERT_EQ(stat(dir.file("shared.txt").c_str(), &before), 0);
  std::vector<std::string> argv = {"/usr/bin/strace",  "-f", "-o",
                                   copy.file("calls"), "-e", "trace=openat,fsync,fdatasync,ftruncate"};
  const std::vector<std::string> program =
      as_unprivileged({copy.program(), copy.file("rings.gif"), dir.file("shared.txt")});
  argv.insert(argv.end(), program.begin(), program.end());
  const RunResult saved =
      run_detached(argv, {"ASAN_OPTIONS=detect_leaks=0"});  // LeakSanitizer cannot work under ptrace
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(read_file(dir.file("shared.txt")), text_of(rings())) << "the old file's tail is cut off";
  struct stat after;
  ASSERT_EQ(stat(dir.file("shared.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"shared.txt"});
  // The descriptor the old file was opened as for writing is flushed.
  const std::vector<unsigned char> log = read_file(copy.file("calls"));
  const std::string calls(log.begin(), log.end());
  const size_t open_at = calls.find("shared.txt\", O_WRONLY");
  ASSERT_NE(open_at, std::string::npos) << calls;
  const size_t fd_at = calls.find("= ", open_at) + 2;
  const std::string fd = calls.substr(fd_at, calls.find('\n', fd_at) - fd_at);
  EXPECT_NE(calls.find("fsync(" + fd + ")", open_at), std::string::npos) << calls;
}

// Owner and group kept as far as the one who saves may set them: root sets both; a member
// of the file's group, who may not give the file away, sets the group alone.
TEST(Saves, TheOwnerAndGroupAsFarAsTheyMayBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users and groups";
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 4242;  // not the owner's own group, so that the two cannot be swapped unseen
  const ReachableCopy copy;
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  write_file(dir.file("theirs.txt"), kOlder);
  chmod(dir.file("theirs.txt").c_str(), 0640);
  ASSERT_EQ(chown(dir.file("theirs.txt").c_str(), kOwner, kGroup), 0);
  write_file(dir.file("group.txt"), kOlder);
  chmod(dir.file("group.txt").c_str(), 0664);
  ASSERT_EQ(chown(dir.file("group.txt").c_str(), 0, kGroup), 0);

  const RunResult theirs = run_detached({copy.program(), copy.file("rings.gif"), dir.file("theirs.txt")});
  EXPECT_EQ(theirs.status, 0) << theirs.err;
  const RunResult member =
      run_detached(as_unprivileged({copy.program(), copy.file("rings.gif"), dir.file("group.txt")}, {kGroup}));
  EXPECT_EQ(member.status, 0) << member.err;
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
  } expected[] = {{"theirs.txt", kOwner, kGroup, 0640}, {"group.txt", 65534, kGroup, 0664}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(read_file(dir.file(e.name)), text_of(rings()));
    struct stat st;
    ASSERT_EQ(stat(dir.file(e.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, e.owner);
    EXPECT_EQ(st.st_gid, e.group);
    EXPECT_EQ(st.st_mode & 07777, e.mode);
  }
}

TEST(Saves, RootLeavesAReadOnlyFileAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, which may replace any file";
  TempDir dir;
  write_file(dir.file("readonly.txt"), kOlder);
  chmod(dir.file("readonly.txt").c_str(), 0444);
  const RunResult readonly = run_detached({quilltex_binary(), rings(), dir.file("readonly.txt")});
  EXPECT_EQ(readonly.status, 242);
  EXPECT_EQ(read_file(dir.file("readonly.txt")), kOlder);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"readonly.txt"}));
}

// A new text has the permissions the umask leaves of 0666.
TEST(Saves, ANewTextTakesTheUmask) {
  TempDir dir;
  for (const auto& [mask, mode] : {std::pair{"077", 0600u}, {"022", 0644u}, {"000", 0666u}}) {
    const std::string name = dir.file(std::string("new") + mask + ".txt");
    const RunResult r = run_detached({"/bin/sh", "-c", std::string("umask ") + mask + "; exec \"$0\" \"$1\" \"$2\"",
                                      quilltex_binary(), rings(), name});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << "umask " << mask;
  }
}

// Paths longer than PATH_MAX, as the save walks them a folder at a time: absolute and
// relative, to a new text, to the picture itself and to the glyph data file; the last two
// are refused, whole.
TEST(Saves, PathsLongerThanPathMax) {
  TempDir dir;
  write_file(dir.file("expected.txt"), text_of(rings()));
  const std::string script = R"sh(
    top="$2"
    name=$(printf 'd%.0s' $(seq 200))
    deep="$top"; rel=""
    cd "$top"
    for i in $(seq 25); do mkdir "$name" && cd "$name" || exit 100; deep="$deep/$name"; rel="$rel$name/"; done
    [ ${#deep} -gt 4096 ] && [ ${#rel} -gt 4096 ] || exit 101
    cp "$1" a.gif; cp "$3" Quilltex.dat
    same() { cmp -s "$1" "$2" && echo same || echo differs; }
    "$0" a.gif "$deep/a.gif"; echo "picture $? $(same a.gif "$1")"
    "$0" a.gif "$deep/Quilltex.dat"; echo "glyphs $? $(same Quilltex.dat "$3")"
    "$0" a.gif "$deep/new.txt"; echo "absolute $? $(same new.txt "$top/expected.txt")"
    cd "$top"
    "$0" "$1" "${rel}relative.txt"; status=$?
    for i in $(seq 25); do cd "$name"; done
    echo "relative $status $(same relative.txt "$top/expected.txt")"
    echo "left $(ls -A | tr '\n' ' ')"
    cd "$top" && rm -rf "$name")sh";
  const RunResult r = run_detached(
      {"/bin/bash", "-c", script, quilltex_binary(), rings(), dir.path(), source_dir() + "/data/Quilltex.dat"},
      {"QuilltexDir"});
  EXPECT_EQ(r.out,
            "picture 242 same\n"
            "glyphs 242 same\n"
            "absolute 0 same\n"
            "relative 0 same\n"
            "left Quilltex.dat a.gif new.txt relative.txt \n")
      << r.err;
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"expected.txt"}) << "nothing saved beside the top folder";
}

// Reached with cd, one folder at a time: the folder's own path is longer than PATH_MAX.
TEST(Saves, AFolderDeeperThanPathMax) {
  TempDir dir;
  write_file(dir.file("expected.txt"), text_of(rings()));
  const std::string script = R"(
    cd "$2"
    name=$(printf 'd%.0s' $(seq 100))
    for i in $(seq 45); do mkdir "$name" && cd "$name" || exit 100; done
    [ ${#PWD} -gt 4096 ] || exit 101
    "$0" "$1" out.txt; first=$?
    "$0" "$1" out.txt; second=$?
    cmp -s out.txt "$2/expected.txt"; same=$?
    left=$(ls -A | wc -l)
    cd "$2" && rm -rf "$name"
    echo "$first $second $same $left")";
  const RunResult r = run_detached({"/bin/bash", "-c", script, quilltex_binary(), rings(), dir.path()});
  EXPECT_EQ(r.out, "0 0 0 1\n") << "statuses of the first and second run, the text compared, files in the folder\n"
                                << r.err;
}

// A save that a fault or a signal from outside meets, in a process that handles signals as
// the program does, with a terminal and without: a fault leaves the old text and no new
// file; a signal from outside waits until the text is whole.
TEST(Saves, ASignalDuringASaveLeavesNoNewFile) {
  for (const bool terminal_held : {true, false})
    for (const int sig : {SIGSEGV, SIGBUS, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (terminal_held ? ", terminal held" : ", headless"));
      TempDir dir;
      const std::string path = dir.file("old.txt");
      write_file(path, kOlder);
      const std::string text(5000, 'x');
      const pid_t pid = fork();
      if (pid == 0) {
        install_signal_handlers(terminal_held);
        const int saved = replace_file(path.c_str(), text.size(), [&](FILE* file) {
          std::fwrite(text.data(), 1, text.size() / 2, file);
          std::fflush(file);
          raise(sig);
          std::fwrite(text.data() + text.size() / 2, 1, text.size() - text.size() / 2, file);
          return 0;
        });
        _exit(saved == 0 ? 0 : 1);
      }
      int wstatus = 0;
      ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the process dies by the signal";
      EXPECT_EQ(WTERMSIG(wstatus), sig);
      const bool fault = sig == SIGSEGV || sig == SIGBUS;
      EXPECT_EQ(read_file(path), fault ? kOlder : std::vector<unsigned char>(text.begin(), text.end()));
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"old.txt"});
    }
}

// The text reaches the disk before its name does, and the name after the rename.
TEST(Saves, TheTextAndThenItsFolderAreFlushed) {
  TempDir dir;
  write_file(dir.file("old.txt"), kOlder);
  const RunResult r = run_detached(
      {"/usr/bin/strace", "-f", "-o", dir.file("calls"), "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2",
       quilltex_binary(), rings(), dir.file("old.txt")},
      {"ASAN_OPTIONS=detect_leaks=0"});  // LeakSanitizer cannot work under ptrace
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<unsigned char> log = read_file(dir.file("calls"));
  const std::string calls(log.begin(), log.end());
  const size_t rename_at = calls.find("rename");
  ASSERT_NE(rename_at, std::string::npos) << calls;
  const size_t temp_open = calls.find(".quilltex-");
  ASSERT_LT(temp_open, rename_at) << calls;
  // The descriptor the new file was opened as is flushed before the rename.
  const size_t fd_at = calls.find("= ", calls.find(")", temp_open)) + 2;
  const std::string fd = calls.substr(fd_at, calls.find('\n', fd_at) - fd_at);
  const size_t file_flushed = calls.find("fsync(" + fd + ")", temp_open);
  EXPECT_LT(file_flushed, rename_at) << calls;
  EXPECT_NE(calls.find("fsync(", rename_at), std::string::npos) << "the folder, after the rename\n" << calls;
}

// A new text has nothing to lose: nothing is flushed, and its name is taken only where
// nothing has it.
TEST(Saves, ANewTextIsNotFlushed) {
  TempDir dir;
  const RunResult r = run_detached({"/usr/bin/strace", "-f", "-o", dir.file("calls"), "-e",
                                    "trace=fsync,fdatasync,sync_file_range,rename,renameat,renameat2",
                                    quilltex_binary(), rings(), dir.file("new.txt")},
                                   {"ASAN_OPTIONS=detect_leaks=0"});  // LeakSanitizer cannot work under ptrace
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("new.txt")), text_of(rings()));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"calls", "new.txt"}));
  const std::vector<unsigned char> log = read_file(dir.file("calls"));
  const std::string calls(log.begin(), log.end());
  for (const char* flush : {"fsync(", "fdatasync(", "sync_file_range("})
    EXPECT_EQ(calls.find(flush), std::string::npos) << calls;
  EXPECT_NE(calls.find("RENAME_NOREPLACE"), std::string::npos) << calls;
}

TEST(Saves, NamesThatLeadElsewhere) {
  TempDir dir;
  const std::vector<unsigned char> text = text_of(rings());
  ASSERT_EQ(symlink("made.txt", dir.file("dangling.txt").c_str()), 0);
  const RunResult dangling = run_detached({quilltex_binary(), rings(), dir.file("dangling.txt")});
  EXPECT_EQ(dangling.status, 0) << dangling.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling.txt"))) << "a dangling symlink stays a link";
  EXPECT_EQ(read_file(dir.file("made.txt")), text);

  // A bare name: the new file is made beside it, in the current folder.
  const RunResult bare = run_detached({quilltex_binary(), rings(), "bare.txt"}, {}, 120, dir.path());
  EXPECT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(read_file(dir.file("bare.txt")), text);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bare.txt", "dangling.txt", "made.txt"}));
}

}  // namespace
