// The terminal backend, through a pseudo-terminal rendered by a real terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "testing/gif_builder.h"
#include "testing/gif_writer.h"
#include "tests/pty_session.h"
#include "tests/test_support.h"

namespace {

// ANSI colour indices of the PC colours the frame and the box use.
constexpr int kBlack = 0, kBlue = 4, kCyan = 6, kLightGrey = 7;
const std::vector<std::string> kUtf8 = {"LC_ALL=C.UTF-8"};

void expect_terminal_given_back(const PtySession& session, const std::string& label) {
  const struct termios modes = session.modes();
  EXPECT_TRUE(modes.c_lflag & ECHO) << label << ": echo is back";
  EXPECT_TRUE(modes.c_lflag & ICANON) << label << ": cooked mode is back";
  EXPECT_TRUE(session.cursor_visible()) << label;
  EXPECT_FALSE(session.alt_screen()) << label << ": the main screen is back";
}

TEST(Terminal, UsageBoxOnEveryTerminalSize) {
  // The box's frame corners, by hand: the longest text is the 45-character usage line.
  const struct {
    int cols, rows, left, top, right, bottom;
  } cases[] = {{80, 25, 16, 6, 65, 19}, {40, 25, 0, 6, 40, 19}, {132, 43, 42, 15, 91, 28}};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    PtySession session(c.cols, c.rows, {quilltex_binary()}, kUtf8);
    ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000)) << label << "\n" << session.screen_text();
    session.pump(100);
    EXPECT_TRUE(session.alt_screen()) << label;
    EXPECT_FALSE(session.cursor_visible()) << label;
    EXPECT_NE(session.row(0).find("Quilltex"), std::string::npos) << label;
    EXPECT_EQ(session.fg(0, 0), kBlack) << label;
    EXPECT_EQ(session.bg(0, 0), kLightGrey) << label;
    EXPECT_EQ(session.bg(0, 3), kBlue) << label << ": the work area";
    EXPECT_EQ(session.fg(0, 3), kLightGrey) << label;
    EXPECT_EQ(session.bg(0, c.rows - 2), kCyan) << label << ": status line 1";
    EXPECT_EQ(session.fg(0, c.rows - 1), kBlue) << label << ": status line 2";

    EXPECT_EQ(session.cell_char(c.left, c.top), 0x2552u) << label;      // ╒
    EXPECT_EQ(session.cell_char(c.left, c.bottom), 0x2558u) << label;   // ╘
    EXPECT_EQ(session.cell_char(c.left + 1, c.top), 0x2550u) << label;  // ═
    EXPECT_EQ(session.cell_char(c.left, c.top + 1), 0x2502u) << label;  // │
    if (c.right < c.cols) {
      EXPECT_EQ(session.cell_char(c.right, c.top), 0x2555u) << label;     // ╕
      EXPECT_EQ(session.cell_char(c.right, c.bottom), 0x255Bu) << label;  // ╛
    }
    EXPECT_EQ(session.fg(c.left, c.top), kBlue) << label;
    EXPECT_EQ(session.bg(c.left, c.top), kLightGrey) << label;
    EXPECT_EQ(session.text(c.left + 2, c.top + 6, 9), "Usage is:") << label;
    EXPECT_EQ(session.text(c.left + 2, c.top + 7, 11), "   Quilltex") << label;
    EXPECT_EQ(session.fg(c.left + 2, c.top + 2), kBlack) << label << ": the title band";

    session.send("x");
    ASSERT_TRUE(session.wait_exit(10000)) << label;
    EXPECT_EQ(session.exit_status, 245) << label;
    EXPECT_EQ(session.stdout_bytes(), "") << label << ": the display never goes to standard output";
    expect_terminal_given_back(session, label);
  }
}

TEST(Terminal, PlainAsciiWithoutUtf8) {
  PtySession session(80, 25, {quilltex_binary()}, {"LC_ALL=C", "LANG=C"});
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000)) << session.screen_text();
  session.pump(100);
  EXPECT_EQ(session.cell_char(16, 6), static_cast<unsigned>('+'));
  EXPECT_EQ(session.cell_char(17, 6), static_cast<unsigned>('='));
  EXPECT_EQ(session.cell_char(16, 7), static_cast<unsigned>('|'));
  session.send("\r");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 245);
}

TEST(Terminal, AnEscapeSequenceIsOneKeystroke) {
  // An arrow key ends the box; if its bytes counted as three keys nothing would differ
  // here, but a key split in two would leave bytes behind for the shell.
  PtySession session(80, 25, {quilltex_binary()}, kUtf8);
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000));
  session.send("\x1b[A");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 245);
  expect_terminal_given_back(session, "after an arrow key");
}

// The harness itself: a frame of megabytes without a control byte, shown at once (as a busy
// machine delivers it), once overflowed the emulator's stack. The emulator loses a UTF-8
// character split between two writes after plain ASCII: the harness's slices, 16 KiB
// apart, must not end inside one (here 4849664 falls inside a "═").
TEST(TerminalHarness, AHugeFrameIsShownWhole) {
  PtySession session(
      80, 25, {"/bin/sh", "-c", "exec >&2; yes 'xy═' | tr -d '\\n' | head -c 4850000; printf '\\033[?2026l'; sleep 5"});
  ASSERT_TRUE(session.wait_for_frame("xy═", 30000));
  const std::string screen = session.screen_text();
  EXPECT_EQ(screen.find("\uFFFD"), std::string::npos) << screen;
  EXPECT_NE(session.row(24).find("xy═xy═"), std::string::npos) << screen;
}

}  // namespace

namespace {

// A picture big enough that the conversion shows several frames: 8192 x 8192 of noise.
std::string write_big_picture(const std::string& name, bool interlaced) {
  static TempDir dir;
  GifPicture p;
  p._width = p._height = 8192;
  p._colors = 2;
  p._interlaced = interlaced;
  std::mt19937 random(3);
  p._pixels.resize(static_cast<size_t>(p._width) * p._height);
  for (auto& pixel : p._pixels) pixel = random() % 100 < 40 ? 1 : 0;
  const std::string path = dir.file(name);
  return write_gif(path, p) ? path : "";
}

const std::string& big_picture() {
  static const std::string path = write_big_picture("noise.gif", false);
  return path;
}

// Its rows come in four passes: none is final before the last pass, so the matching waits
// for the conversion, which then takes a while.
const std::string& big_interlaced_picture() {
  static const std::string path = write_big_picture("noise-interlaced.gif", true);
  return path;
}

// The screen as the conversion's first frame left it. Its matches may all have been found
// while the picture was read, so the conversion itself can be too quick to stop in.
bool first_conversion_frame(PtySession& session) { return session.wait_for_frame("Converting \"", 60000); }

// Runs until the big picture is being read (which takes a while), then freezes the program.
bool freeze_while_reading(PtySession& session) {
  if (!session.wait_for_frame("Reading GIF file", 60000)) return false;
  session.kill_with(SIGSTOP);
  session.pump(100);
  return true;
}

TEST(Terminal, TheDisplayFollowsAConversion) {
  ASSERT_FALSE(big_picture().empty());
  TempDir out;
  const std::string text = out.file("noise.txt");
  PtySession session(80, 25, {quilltex_binary(), big_picture(), text}, kUtf8);
  ASSERT_TRUE(first_conversion_frame(session)) << session.screen_text();

  // Status line 1: the file names in quotes and the current cell; the bar in the last row.
  const std::string status = session.row(23);
  const std::string expected_start = "Converting \"" + big_picture() + "\" to \"" + text + "\" (l:";
  EXPECT_NE(status.find(expected_start.substr(0, 40)), std::string::npos) << status;
  const std::string bar = session.text(2, 24, 76);
  EXPECT_NE(bar.find("\u2591"), std::string::npos) << "light shade for the cells still to do: " << bar;
  EXPECT_EQ(session.fg(2, 24), 5) << "the bar is magenta";
  EXPECT_EQ(session.bg(2, 24), kCyan);
  // The three panels: headings on row 5, pixels on rows 7 to 20.
  EXPECT_EQ(session.text(12, 5, 8), "Original");
  EXPECT_EQ(session.text(34, 5, 11), "Replacement");
  EXPECT_EQ(session.text(60, 5, 8), "Accuracy");
  EXPECT_EQ(session.fg(12, 5), kCyan);
  EXPECT_EQ(session.bg(12, 5), kBlue);
  EXPECT_EQ(session.bg(8, 7), kLightGrey) << "panel pixels are black on light grey";
  const std::string accuracy = session.text(56, 7, 16) + session.text(56, 8, 16) + session.text(56, 12, 16);
  EXPECT_NE(accuracy.find_first_of("+-"), std::string::npos) << accuracy;

  ASSERT_TRUE(session.wait_for_text("Conversion complete", 120000)) << session.screen_text();
  session.pump(100);
  EXPECT_NE(session.screen_text().find("Time taken:"), std::string::npos);
  EXPECT_NE(session.screen_text().find(" hours, "), std::string::npos) << session.screen_text();
  session.send("\r");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 0);
  expect_terminal_given_back(session, "after a conversion");
  EXPECT_EQ(read_file(text).size(), static_cast<size_t>(8192 / 14 + 1) * (1024 + 2));
}

TEST(Terminal, AQuickConversionIsShownFromItsFirstMatchToItsEnd) {
  // 10 x 2 cells of noise, converted in far less than a frame's time.
  TempDir dir;
  GifPicture p;
  p._width = 80;
  p._height = 28;
  p._colors = 2;
  std::mt19937 random(5);
  p._pixels.resize(static_cast<size_t>(p._width) * p._height);
  for (auto& pixel : p._pixels) pixel = random() % 2;
  ASSERT_TRUE(write_gif(dir.file("quick.gif"), p));
  PtySession session(80, 25, {quilltex_binary(), "quick.gif", "quick.txt"}, kUtf8, dir.path());

  ASSERT_TRUE(session.wait_for_frame("Converting \"", 20000)) << session.screen_text();
  EXPECT_NE(session.row(23).find("(l:  0, c:  1)"), std::string::npos) << session.row(23);
  const std::string accuracy = session.text(56, 7, 16) + session.text(56, 8, 16) + session.text(56, 12, 16);
  EXPECT_NE(accuracy.find_first_of("+-"), std::string::npos) << "the first cell's match: " << accuracy;

  const auto cells_to_do = [&] {
    const std::string bar = session.text(2, 24, 76);
    size_t light = 0;
    for (size_t at = 0; (at = bar.find("\u2591", at)) != std::string::npos; at += 3) ++light;
    return light;
  };
  const size_t to_do_at_first = cells_to_do();
  ASSERT_TRUE(session.wait_for_frame("(l:  1, c:  9)", 20000)) << "the last cell's frame\n" << session.screen_text();
  EXPECT_LT(cells_to_do(), to_do_at_first / 5) << session.row(24);
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 20000));
  session.send("\r");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 0);
}

}  // namespace

namespace {

TEST(Terminal, GivenBackAfterEveryFailure) {
  TempDir dir;
  write_file(dir.file("short.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00", 12));
  write_file(dir.file("Quilltex.dat"), std::string("cut short"));
  const std::string rings = source_dir() + "/examples/rings.gif";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string home;  // QuilltexDir; empty: not set
    int status;
  } cases[] = {
      {"GIF file missing", {dir.file("none.gif"), dir.file("a.txt")}, "", 244},
      {"GIF file unreadable", {dir.file("short.gif"), dir.file("a.txt")}, "", 243},
      {"text file unwritable", {rings, "/dev/full"}, "", 242},
      {"glyph data file missing", {rings, dir.file("a.txt")}, dir.file("nothing-here"), 254},
      {"glyph data file damaged", {rings, dir.file("a.txt")}, dir.path(), 253},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {quilltex_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = kUtf8;
    env.push_back(c.home.empty() ? "QuilltexDir" : "QuilltexDir=" + c.home);
    PtySession session(80, 25, argv, env);
    ASSERT_TRUE(session.wait_for_text("Press return to quit", 20000)) << c.name << "\n" << session.screen_text();
    session.send(" ");
    ASSERT_TRUE(session.wait_exit(20000)) << c.name;
    EXPECT_EQ(session.exit_status, c.status) << c.name;
    expect_terminal_given_back(session, c.name);
  }
}

TEST(Terminal, GivenBackAfterAFatalSignalSentFromOutside) {
#if defined(QUILLTEX_THREAD_SANITIZER)
  // Its runtime takes every signal first and hands it on at points of its own: now and then
  // the one raised again from the handler is held back for good, and the process lives on.
  GTEST_SKIP() << "ThreadSanitizer changes how signals are delivered; the other builds run this";
#endif
  // Processor faults, and every other signal whose default ends the process.
  ASSERT_FALSE(big_picture().empty());
  ASSERT_FALSE(big_interlaced_picture().empty());
  TempDir out;
  // Both pictures hold the same pixels. The program runs on while the test reads a frame:
  // on a busy machine the signal may come only once the text is saved, and the text must
  // then be whole.
  const RunResult whole = run_detached({quilltex_binary(), big_picture(), out.file("whole.txt")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<unsigned char> whole_text = read_file(out.file("whole.txt"));
  const struct {
    const char* name;
    std::string gif;    // empty: no arguments, the usage box
    const char* frame;  // the signal is sent once a frame shows this
  } moments[] = {
      {" at a box", "", "Press return to quit"},
      {" while a picture is read", big_picture(), "Reading GIF file"},
      {" during a conversion", big_interlaced_picture(), "Converting \""},
  };
  for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP, SIGSYS, SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2,
                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
    for (const auto& moment : moments) {
      const std::string when = strsignal(sig) + std::string(moment.name);
      const std::string text = out.file("n.txt");
      std::remove(text.c_str());
      PtySession session(80, 25,
                         moment.gif.empty() ? std::vector<std::string>{quilltex_binary()}
                                            : std::vector<std::string>{quilltex_binary(), moment.gif, text},
                         kUtf8);
      ASSERT_TRUE(session.wait_for_frame(moment.frame, 60000)) << when;
      session.kill_with(sig);
      ASSERT_TRUE(session.wait_exit(10000)) << when << ": the process must not go on";
      EXPECT_EQ(session.exit_signal, sig) << when << ": it dies by the signal itself";
      expect_terminal_given_back(session, when);
      if (file_exists(text)) {
        EXPECT_EQ(read_file(text), whole_text) << when << ": a text saved is whole";
      }
      for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        if (entry.path().filename().string().rfind(".quilltex-", 0) == 0) {
          ADD_FAILURE() << when << ": an unfinished save left " << entry.path();
          std::filesystem::remove(entry.path());  // so that each case tells of its own
        }
    }
  }
}

// An abort request from outside changes nothing, and the interrupt key is a key like any other.
TEST(Terminal, AnAbortRequestChangesNothingAndCtrlCIsAKey) {
  ASSERT_FALSE(big_picture().empty());
  TempDir out;
  PtySession session(80, 25, {quilltex_binary(), big_picture(), out.file("n.txt")}, kUtf8);
  ASSERT_TRUE(session.wait_for_frame("Reading GIF file", 60000));
  session.kill_with(SIGABRT);
  ASSERT_TRUE(session.wait_for_text("Conversion complete", 120000)) << session.screen_text();
  session.pump(300);
  ASSERT_FALSE(session.wait_exit(200)) << "the report box waits for a key";
  session.send("\x03");  // Ctrl-C ends the box as any key does
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 0);
  expect_terminal_given_back(session, "after the abort request");
  EXPECT_EQ(read_file(out.file("n.txt")).size(), static_cast<size_t>(8192 / 14 + 1) * (1024 + 2));
}

void expect_terminal_taken(const PtySession& session, const std::string& label) {
  const struct termios modes = session.modes();
  EXPECT_FALSE(modes.c_lflag & ECHO) << label << ": no echo";
  EXPECT_FALSE(modes.c_lflag & ICANON) << label << ": raw mode";
  EXPECT_FALSE(session.cursor_visible()) << label;
  EXPECT_TRUE(session.alt_screen()) << label;
}

// The program as the window's own command (xterm -e, tmux new-session), as here: the
// leader of its session, whose group nothing can continue, so the kernel would discard a
// stop. The suspend key and SIGTSTP then change nothing.
TEST(Terminal, ASuspendThatCannotStopIsNotTaken) {
  const struct {
    const char* name;
    std::vector<std::string> argv;
  } launches[] = {
      {"the session's leader", {quilltex_binary()}},
      // tmux runs its command so: the shell leads the session, the program in its group.
      {"the child of a shell that leads the session", {"/bin/sh", "-c", "\"$0\"; exit $?", quilltex_binary()}},
  };
  for (const auto& launch : launches) {
    PtySession session(80, 25, launch.argv, kUtf8);
    ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000)) << launch.name;
    session.send("\x1a");  // Ctrl-Z
    session.pump(300);
    expect_terminal_taken(session, launch.name);
    EXPECT_NE(session.screen_text().find("Press return to quit"), std::string::npos) << session.screen_text();
    session.send("x");  // one key ends the box, as before
    ASSERT_TRUE(session.wait_exit(10000)) << launch.name;
    EXPECT_EQ(session.exit_status, 245) << launch.name;
    expect_terminal_given_back(session, launch.name);
  }
}

// The process of a program copy at a path of its own, by its executable: the shell's
// children are not the test's.
pid_t process_of(const std::string& program) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == program) return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  return -1;
}

// Stopped by the suspend key and continued by fg, twice, then by SIGTSTP and SIGCONT from
// outside: as the shell's own job, and under a wrapper shell in the same process group (as
// tools/run-example.sh, make or GNU time run it), whose stop lets the interactive shell take
// the terminal at once. The terminal is given back at every stop and taken at every continue.
TEST(Terminal, SuspendAndContinueUnderAnInteractiveShell) {
  const ReachableCopy copy({"banner.gif"});
  const struct {
    const char* name;
    std::string command;
  } launches[] = {
      {"the shell's job", "'" + copy.program() + "' '" + copy.file("banner.gif") + "' '" + copy.file("b.txt") + "'"},
      {"under a wrapper shell", "bash -c \"'" + copy.program() + "' '" + copy.file("banner.gif") + "' '" +
                                    copy.file("b.txt") + "'; exit \\$?\""},
  };
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.name);
    std::remove(copy.file("b.txt").c_str());
    // The prompt holds the number of the command to come, so that each stop's prompt is its
    // own: the main screen the program gives back may still show an earlier stop's lines,
    // and keys typed before the shell has the terminal again would be lost.
    PtySession session(80, 25, {"/bin/bash", "--noediting", "--norc", "--noprofile", "-i"},
                       {"LC_ALL=C.UTF-8", "PS1=[\\#]$ ", "TERM=xterm"});
    ASSERT_TRUE(session.wait_for_text("[1]$ ", 10000)) << session.screen_text();
    session.send(launch.command + "\r");
    ASSERT_TRUE(session.wait_for_text("Conversion complete", 10000)) << session.screen_text();
    session.pump(200);
    int command = 2;  // the shell's, after the program's own command
    for (const char* round : {"first", "second"}) {
      session.send("\x1a");  // Ctrl-Z
      const std::string prompt = "[" + std::to_string(command++) + "]$ ";
      ASSERT_TRUE(session.wait_for_text(prompt, 10000)) << round << "\n" << session.screen_text();
      EXPECT_NE(session.screen_text().find("Stopped"), std::string::npos) << round << "\n" << session.screen_text();
      EXPECT_FALSE(session.alt_screen()) << round << ": the shell has the main screen";
      EXPECT_TRUE(session.cursor_visible()) << round;
      session.send("clear; fg\r");
      ASSERT_TRUE(session.wait_for_frame("Conversion complete", 10000)) << round << "\n" << session.screen_text();
      session.pump(500);  // long enough for a stop that came after the continue
      expect_terminal_taken(session, std::string("after the ") + round + " fg");
    }
    // From outside, twice. The shell continues its own job with fg; under a wrapper no
    // shell sees the program stop, so it is continued from outside too.
    const bool own_job = launch.command[0] == '\'';
    const pid_t program = process_of(copy.program());
    ASSERT_GT(program, 0);
    for (const char* round : {"first", "second"}) {
      kill(program, SIGTSTP);
      if (own_job)
        ASSERT_TRUE(session.wait_for_text("[" + std::to_string(command++) + "]$ ", 10000)) << session.screen_text();
      else
        session.pump(500);
      EXPECT_FALSE(session.alt_screen()) << round << " SIGTSTP: the terminal is given back";
      EXPECT_TRUE(session.modes().c_lflag & ECHO) << round << " SIGTSTP: with its modes";
      if (own_job)
        session.send("clear; fg\r");
      else
        kill(program, SIGCONT);
      ASSERT_TRUE(session.wait_for_frame("Conversion complete", 10000)) << round << "\n" << session.screen_text();
      session.pump(300);
      expect_terminal_taken(session, std::string("after the ") + round + " SIGCONT");
    }
    session.send("\r");
    session.pump(300);
    session.send("echo \"ended with $?\" | tr a-z A-Z >&2\r");  // fg's status is the program's
    ASSERT_TRUE(session.wait_for_text("ENDED WITH 0", 10000)) << session.screen_text();
    EXPECT_FALSE(session.alt_screen());
    EXPECT_TRUE(session.cursor_visible());
    EXPECT_TRUE(file_exists(copy.file("b.txt")));
  }
}

// Continued while the picture is still on its way through a pipe: the display is back at
// once, not when the next bytes come.
TEST(Terminal, ContinuedWhileAReadWaitsTheScreenIsBackAtOnce) {
#if defined(QUILLTEX_THREAD_SANITIZER)
  // Its runtime holds a signal that comes during a blocked read inside fread until the call
  // returns, which here it never does; the other builds run this.
  GTEST_SKIP() << "ThreadSanitizer delays signals during a blocked read";
#endif
  PtySession session(80, 25, {"/bin/bash", "--noediting", "--norc", "--noprofile", "-i"},
                     {"LC_ALL=C.UTF-8", "PS1=$ ", "TERM=xterm"});
  ASSERT_TRUE(session.wait_for_text("$ ", 10000)) << session.screen_text();
  TempDir dir;
  const std::string fifo = dir.file("slow.gif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  session.send("'" + quilltex_binary() + "' '" + fifo + "' '" + dir.file("b.txt") + "'\r");
  ASSERT_TRUE(session.wait_for_frame("Quilltex", 10000)) << session.screen_text();
  const int writer = open(fifo.c_str(), O_WRONLY);  // the program waits for it
  ASSERT_GE(writer, 0);
  const std::vector<unsigned char> gif = read_file(source_dir() + "/examples/banner.gif");
  ASSERT_EQ(write(writer, gif.data(), 20), 20);
  ASSERT_TRUE(session.wait_for_frame("Reading GIF file", 10000)) << session.screen_text();
  session.send("\x1a");
  ASSERT_TRUE(session.wait_for_text("Stopped", 10000)) << session.screen_text();
  session.send("clear; fg\r");
  EXPECT_TRUE(session.wait_for_frame("Reading GIF file", 5000)) << "before any more of the picture\n"
                                                                << session.screen_text();
  expect_terminal_taken(session, "continued");
  ASSERT_EQ(write(writer, gif.data() + 20, gif.size() - 20), static_cast<ssize_t>(gif.size() - 20));
  close(writer);
  ASSERT_TRUE(session.wait_for_text("Conversion complete", 10000)) << session.screen_text();
  session.send("\r");
  session.pump(300);
  session.send("echo \"ended with $?\" | tr a-z A-Z >&2\r");
  ASSERT_TRUE(session.wait_for_text("ENDED WITH 0", 10000)) << session.screen_text();
}

TEST(Terminal, HeadlessWhereNoDisplayCanBeShown) {
  const std::string gif = source_dir() + "/examples/banner.gif";
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool input_from_null;
  } cases[] = {
      {"TERM unset", {"TERM"}, false},
      {"TERM=dumb", {"TERM=dumb"}, false},
      {"TERM empty", {"TERM="}, false},
      {"standard input not a terminal", {}, true},
  };
  for (const auto& c : cases) {
    for (bool convert : {false, true}) {
      TempDir out;
      std::vector<std::string> args = {quilltex_binary()};
      if (convert) args.insert(args.end(), {gif, out.file("b.txt")});
      if (c.input_from_null) args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null"});
      const std::string label = std::string(c.name) + (convert ? ", converting" : ", usage box");
      PtySession session(80, 25, args, c.env);
      ASSERT_TRUE(session.wait_exit(10000)) << label << ": no key is waited for\n" << session.screen_text();
      EXPECT_EQ(session.exit_status, convert ? 0 : 245) << label;
      EXPECT_EQ(session.terminal_bytes().find('\x1b'), std::string::npos) << label << ": not one escape sequence";
      EXPECT_NE(session.screen_text().find(convert ? "Conversion complete" : "Usage is:"), std::string::npos)
          << label << ": the box's lines on standard error\n"
          << session.screen_text();
      if (convert) {
        EXPECT_TRUE(file_exists(out.file("b.txt"))) << label;
      }
    }
  }
}

TEST(Terminal, TitleLineTwoNamesTheSettingsInForce) {
  TempDir dir;
  GifFile two_frames;  // two frames of one pixel
  two_frames.image_data = literal_stream(2, {1}).image_data();
  two_frames.after_image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  two_frames.after_image.insert(two_frames.after_image.end(), two_frames.image_data.begin(),
                                two_frames.image_data.end());
  two_frames.after_image.push_back(0x3B);
  write_file(dir.file("two.gif"), two_frames.bytes());
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string title;
  } cases[] = {
      {{}, {"QuilltexInk=dark", "QuilltexColumns=120"}, "Ink: dark \u00B7 120 columns"},
      {{}, {"QuilltexColumns=1"}, "1 column"},
      {{}, {"QuilltexInk=index"}, "Ink: index"},
      {{}, {}, ""},
      // Options as their variables; the frame once the picture is read.
      {{"-i", "dark", "-w", "120"}, {"QuilltexInk=grey"}, "Ink: dark \u00B7 120 columns"},
      {{"--paper=dark", "--cell-ratio=1:2", "--lf"}, {}, "dark paper \u00B7 cells 1:2 \u00B7 LF line ends"},
      {{"-w", "3", dir.file("two.gif"), dir.file("t.txt")}, {}, "3 columns \u00B7 frame 1 of 2"},
      {{"--frame=2", dir.file("two.gif"), dir.file("t.txt")}, {}, "frame 2 of 2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {quilltex_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = c.env;
    env.push_back("LC_ALL=C.UTF-8");
    PtySession session(80, 25, argv, env);
    ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000)) << session.screen_text();
    std::string row = session.row(1);
    row.erase(row.find_last_not_of(' ') + 1);
    row.erase(0, row.find_first_not_of(' ') == std::string::npos ? row.size() : row.find_first_not_of(' '));
    EXPECT_EQ(row, c.title);
    session.send("\r");
    ASSERT_TRUE(session.wait_exit(10000));
  }
}

TEST(Terminal, FileNamesReadAsTheUserWroteThem) {
  ASSERT_FALSE(big_picture().empty());
  TempDir dir;
  const std::string gif = dir.file("caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.gif");  // café-日本.gif
  ASSERT_EQ(symlink(big_picture().c_str(), gif.c_str()), 0);
  PtySession session(132, 25, {quilltex_binary(), gif, dir.file("\xC3\xBC.txt")}, kUtf8);
  ASSERT_TRUE(first_conversion_frame(session)) << session.screen_text();
  const std::string status = session.row(23);
  EXPECT_NE(status.find("caf\xC3\xA9-??.gif\" to \""), std::string::npos) << status;
  EXPECT_NE(status.find("/\xC3\xBC.txt\""), std::string::npos) << status;
  ASSERT_TRUE(session.wait_for_text("Conversion complete", 120000));
  session.send("\r");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 0);
}

TEST(Terminal, AbsurdWindowSizesChangeNoResult) {
  ASSERT_FALSE(big_picture().empty());
  TempDir out;
  const std::string gif = big_picture();
  for (const auto& [cols, rows] : {std::pair{1, 1}, {1024, 1024}, {65535, 65535}}) {
    for (bool while_reading : {true, false}) {
      const std::string label = std::to_string(cols) + " x " + std::to_string(rows) +
                                (while_reading ? " while reading" : " at the final box");
      const std::string text = out.file("m.txt");
      std::remove(text.c_str());
      PtySession session(80, 25, {quilltex_binary(), gif, text}, kUtf8);
      // The emulator stays 80 x 25: what a 1 x 1 grid shows cannot be read, so the key that
      // ends the final box is typed ahead.
      if (while_reading) {
        ASSERT_TRUE(session.wait_for_frame("Reading GIF file", 60000)) << label;
        session.report_size(cols, rows);
      } else {
        ASSERT_TRUE(session.wait_for_text("Conversion complete", 60000)) << label << "\n" << session.screen_text();
        session.report_size(cols, rows);
        session.pump(500);
      }
      session.send("\r");
      ASSERT_TRUE(session.wait_exit(60000)) << label;
      EXPECT_EQ(session.exit_status, 0) << label;
      EXPECT_TRUE(file_exists(text)) << label;
      expect_terminal_given_back(session, label);
    }
  }
}

TEST(Terminal, QuitKeyEndsTheRunBySigquit) {
  PtySession session(80, 25, {quilltex_binary()}, kUtf8);
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000));
  session.send("\x1c");  // Ctrl-backslash
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_signal, SIGQUIT);
  expect_terminal_given_back(session, "quit key");
}

TEST(Terminal, AResizeRedrawsTheFrameAtTheNewSize) {
  ASSERT_FALSE(big_picture().empty());
  TempDir out;
  PtySession session(80, 25, {quilltex_binary(), big_picture(), out.file("n.txt")}, kUtf8);
  ASSERT_TRUE(freeze_while_reading(session));
  session.resize(100, 30);
  session.kill_with(SIGCONT);
  // The banner (43 characters) centred on 100 columns starts at column 30; the status
  // lines move to rows 28 and 29.
  bool redrawn = false;
  for (int i = 0; i < 600 && !redrawn; ++i) {
    session.pump(20);
    redrawn = session.text(30, 0, 8) == "Quilltex" && session.bg(0, 28) == kCyan && session.bg(99, 29) == kCyan;
  }
  EXPECT_TRUE(redrawn) << session.screen_text();
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 120000));
  session.send("\r");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 0);
}

// Address space limits cannot apply to a process under a sanitizer, whose shadow memory
// alone reserves terabytes: this runs in the plain build.
#if !defined(QUILLTEX_SHADOW_MEMORY)
// A GIF of a few bytes that claims a picture of 65535 x 65535.
std::string huge_claim(const TempDir& dir) {
  const std::string path = dir.file("huge.gif");
  write_file(path, std::vector<unsigned char>{'G', 'I', 'F', '8',  '9',  'a',  1,    0, 1, 0, 0,    0,    0, 0x2C, 0,
                                              0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});
  return path;
}

TEST(Terminal, GivenBackWhenMemoryRunsOut) {
  TempDir dir;
  const std::string gif = huge_claim(dir);
  PtySession session(
      80, 25,
      {"/bin/sh", "-c", "ulimit -v 1000000; exec \"$0\" \"$1\" \"$2\"", quilltex_binary(), gif, dir.file("out.txt")},
      kUtf8);
  ASSERT_TRUE(session.wait_exit(30000));
  EXPECT_EQ(session.exit_status, 255);
  expect_terminal_given_back(session, "after the memory exit");
  EXPECT_NE(session.screen_text().find("Virtual memory exceeded in `new'"), std::string::npos)
      << "the message is shown on the screen the user is back on\n"
      << session.screen_text();
  EXPECT_FALSE(file_exists(dir.file("out.txt")));
}

TEST(Cli, MemoryExhaustedHeadless) {
  TempDir dir;
  const std::string gif = huge_claim(dir);
  const RunResult r = run_detached(
      {"/bin/sh", "-c", "ulimit -v 1000000; exec \"$0\" \"$1\" \"$2\"", quilltex_binary(), gif, dir.file("out.txt")});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Virtual memory exceeded in `new'\n");
  EXPECT_EQ(r.out, "");
}
#endif

}  // namespace

namespace {

// A text for the terminal itself is written there once the display is gone, so that it
// stays; with no width asked for it is at most the terminal's width.
TEST(Terminal, ATextForTheTerminalStaysThereFittedToItsWidth) {
  TempDir dir;
  GifPicture wide;  // 128 cells wide, 8 lines: 80 columns on the terminal make 5 lines
  wide._width = 1024;
  wide._height = 112;
  wide._colors = 2;
  for (int y = 0; y < wide._height; ++y)
    for (int x = 0; x < wide._width; ++x) wide._pixels.push_back(((x / 37) + (y / 19)) % 3 == 0);
  ASSERT_TRUE(write_gif(dir.file("wide.gif"), wide));
  GifPicture narrow = wide;  // 40 cells wide: its own width
  narrow._width = 320;
  narrow._pixels.clear();
  for (int y = 0; y < narrow._height; ++y)
    for (int x = 0; x < narrow._width; ++x) narrow._pixels.push_back(((x / 37) + (y / 19)) % 3 == 0);
  ASSERT_TRUE(write_gif(dir.file("narrow.gif"), narrow));
  const auto expected_lines = [&](const std::string& gif, int columns) {
    std::vector<std::string> env = {"QuilltexColumns=" + std::to_string(columns)};
    if (columns == 0) env = {"QuilltexColumns"};
    const RunResult r = run_detached({quilltex_binary(), gif, dir.file("expected.txt")}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    const std::vector<unsigned char> bytes = read_file(dir.file("expected.txt"));
    const std::string text(bytes.begin(), bytes.end());
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find("\r\n", at), text.size());
      std::string line = text.substr(at, end - at);
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
      at = end + 2;
    }
    return lines;
  };
  const struct {
    const char* name;
    std::vector<std::string> argv;
    bool display;
    std::string gif;
    int columns;  // what the text is made at
  } cases[] = {
      // The session's standard output is a pipe of its own: here it is the terminal.
      {"- with the display",
       {"/bin/sh", "-c", "exec \"$0\" \"$1\" - >/dev/tty", quilltex_binary(), dir.file("wide.gif")},
       true,
       dir.file("wide.gif"),
       80},
      {"/dev/tty with the display",
       {quilltex_binary(), dir.file("wide.gif"), "/dev/tty"},
       true,
       dir.file("wide.gif"),
       80},
      {"- without a display",
       {"/bin/sh", "-c", "exec \"$0\" \"$1\" - </dev/null >/dev/tty", quilltex_binary(), dir.file("wide.gif")},
       false,
       dir.file("wide.gif"),
       80},
      {"a narrower picture at its own width",
       {quilltex_binary(), dir.file("narrow.gif"), "/dev/tty"},
       true,
       dir.file("narrow.gif"),
       0},
      {"a width asked for",
       {quilltex_binary(), "-w", "30", dir.file("wide.gif"), "/dev/tty"},
       true,
       dir.file("wide.gif"),
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(80, 25, c.argv, kUtf8);
    if (c.display) {
      ASSERT_TRUE(session.wait_for_text("Press return to quit", 20000)) << session.screen_text();
      session.send("\r");
    }
    ASSERT_TRUE(session.wait_exit(20000));
    EXPECT_EQ(session.exit_status, 0) << session.screen_text();
    session.pump(100);
    expect_terminal_given_back(session, c.name);
    const std::vector<std::string> lines = expected_lines(c.gif, c.columns);
    ASSERT_FALSE(lines.empty());
    const std::string screen = session.screen_text();
    const size_t first = screen.find(lines[0]);
    ASSERT_NE(first, std::string::npos) << "the text's first line\n"
                                        << screen << "\nthe last the terminal was sent: "
                                        << session.terminal_bytes().substr(
                                               session.terminal_bytes().size() -
                                               std::min<size_t>(300, session.terminal_bytes().size()));
    int row = 0;
    while (row < 25 && session.row(row).find(lines[0]) == std::string::npos) ++row;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string shown = session.row(row + static_cast<int>(i));
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, lines[i]) << "line " << i << "\n" << screen;
    }
  }
}

}  // namespace
