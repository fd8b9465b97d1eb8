#include <gtest/gtest.h>
#include <iconv.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/keystroke.h"
#include "platform/pages_ahead.h"
#include "platform/workers.h"
#include "platform/zero_pages.h"

namespace {

TEST(Cp437, AgreesWithTheSystemsCodePageTable) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc's CP437 converter is missing";
  // 0x7F and the control range are shown as the PC's symbols, which iconv keeps as controls.
  for (int ch = 0x20; ch <= 0xFF; ++ch) {
    if (ch == 0x7F) continue;
    char in = static_cast<char>(ch);
    char out[8] = {};
    char* in_p = &in;
    char* out_p = out;
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1)) << ch;
    std::string ours;
    append_utf8(ours, cp437_to_unicode(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ours, std::string(out, sizeof out - out_left)) << "code page 437 character " << ch;
  }
  iconv_close(cd);
}

TEST(Cp437, AsciiStandInsForTheBoxAndTheBar) {
  const struct {
    unsigned char ch;
    char shown;
  } cases[] = {{'A', 'A'}, {0xCD, '='}, {0xB3, '|'}, {0xD5, '+'}, {0xBE, '+'}, {0xB0, '.'}, {0xB2, '#'}, {0x81, '?'}};
  for (const auto& c : cases) EXPECT_EQ(cp437_to_ascii(c.ch), c.shown) << int(c.ch);
}

// Told from the locale's name as setlocale would find it, without loading locale data.
TEST(Cp437, Utf8LocalesByName) {
  const struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, "en_US.utf8", "C", true},
      {"", "", "de_DE.UTF-8@euro", true},
      {"C", nullptr, "C.UTF-8", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, nullptr, false},
      {"POSIX", "C.UTF-8", nullptr, false},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool was_set[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    was_set[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  for (const auto& c : cases) {
    const char* values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    EXPECT_EQ(locale_is_utf8(), c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
                                        << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (was_set[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(Keystroke, OneWholeKeystrokeAtATime) {
  const struct {
    const char* name;
    std::string bytes;
    bool more_may_come;
    size_t length;
  } cases[] = {
      {"letter", "ab", true, 1},
      {"return", "\r", true, 1},
      {"arrow", "\x1b[A", true, 3},
      {"arrow then letter", "\x1b[Ax", true, 3},
      {"F5 with parameters", "\x1b[15~", true, 5},
      {"shifted arrow", "\x1b[1;2C", true, 6},
      {"F1 as SS3", "\x1bOP", true, 3},
      {"alt and letter", "\x1bx", true, 2},
      {"two escapes", "\x1b\x1b", true, 1},
      {"escape alone, more may come", "\x1b", true, 0},
      {"escape alone, nothing more", "\x1b", false, 1},
      {"cut CSI, more may come", "\x1b[1;", true, 0},
      {"cut CSI, nothing more", "\x1b[1;", false, 4},
      {"two-byte UTF-8", "\xc3\xa9z", true, 2},
      {"three-byte UTF-8", "\xe2\x82\xac", true, 3},
      {"cut UTF-8, more may come", "\xe2\x82", true, 0},
      {"stray continuation byte", "\x80z", true, 1},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(keystroke_length(bytes, c.bytes.size(), c.more_may_come), c.length) << c.name;
  }
}

}  // namespace

// Small sizes come from the heap, large ones from a mapping of their own: each is given back
// the way it came, also after a move.
TEST(ZeroedBytes, StartAsZeroAndAreGivenBackTheWayTheyCame) {
  for (const size_t count : {size_t{0}, size_t{2}, size_t{4096}, size_t{512} << 10, (size_t{3} << 20) + 5}) {
    ZeroedBytes bytes(count);
    ASSERT_NE(bytes.data(), nullptr) << count;
    for (size_t i = 0; i < count; i += 4093) ASSERT_EQ(bytes.data()[i], 0) << count << " at " << i;
    if (count == 0) continue;
    ASSERT_EQ(bytes.data()[count - 1], 0) << count;
    bytes.data()[0] = 1;
    bytes.data()[count - 1] = 2;
    ZeroedBytes moved(std::move(bytes));
    ZeroedBytes kept(64);
    kept = std::move(moved);  // the 64 bytes are given back, the count taken over
    EXPECT_EQ(kept.data()[0], 1) << count;
    EXPECT_EQ(kept.data()[count - 1], 2) << count;
  }
}

// The pages made present ahead of a writer are those it allows, never past the end given,
// and still hold zeroes; the rest of the mapping stays unbacked.
TEST(PagesAhead, MakesPresentWhatIsAllowedAndNoMore) {
  constexpr size_t kHuge = size_t{2} << 20, kPage = 4096;
  size_t mapped;
  unsigned char* const bytes = zeroed_bytes(8 * kHuge, mapped);
  ASSERT_GE(mapped, 8 * kHuge);
  if (madvise(bytes + 7 * kHuge, kPage, MADV_POPULATE_WRITE) != 0)
    GTEST_SKIP() << "this kernel cannot make pages present ahead (Linux 5.14 can)";
  const auto resident = [&](size_t from, size_t to) {
    std::vector<unsigned char> in((to - from) / kPage);
    EXPECT_EQ(mincore(bytes + from, to - from, in.data()), 0);
    size_t count = 0;
    for (const unsigned char page : in) count += page & 1;
    return count;
  };
  const auto wait_for = [&](size_t pages) {
    for (int waited = 0; resident(0, 4 * kHuge) < pages && waited < 10000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const size_t end = 3 * kHuge + 5 * kPage;
  {
    // The writer is in the first huge page already: that alone is not worth a thread.
    PagesAhead ahead(bytes, mapped, end, kHuge);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // time to go too far, were it to
    EXPECT_EQ(resident(0, 7 * kHuge), 0u) << "the first huge page alone";
    ahead.allow(kHuge + kPage);
    wait_for(kHuge / kPage + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(resident(2 * kHuge, 7 * kHuge), 0u) << "beyond what was allowed";
    ahead.allow(7 * kHuge);
    wait_for(end / kPage);  // it stops early once it is let go
  }
  EXPECT_EQ(resident(0, 3 * kHuge), 3 * kHuge / kPage);
  EXPECT_EQ(resident(4 * kHuge, 7 * kHuge), 0u) << "beyond the end given";
  for (size_t i = 0; i < 4 * kHuge; i += 4093) ASSERT_EQ(bytes[i], 0) << i;
  free_zeroed(bytes, mapped);
}

namespace {

// The set of the first processor of set alone.
cpu_set_t first_processor_of(const cpu_set_t& set) {
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  return one;
}

}  // namespace

// A worker starts away from its maker's processor, and then may run wherever its maker may:
// on every processor of the process, and on the one processor of a maker held to one.
TEST(Workers, RunWhereTheirMakerMay) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  std::vector<cpu_set_t> makers{process};
  const cpu_set_t one = first_processor_of(process);
  makers.push_back(one);
  for (const cpu_set_t& maker : makers) {
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof maker, &maker), 0);
    cpu_set_t seen;
    CPU_ZERO(&seen);
    std::thread worker = start_worker([&seen] { pthread_getaffinity_np(pthread_self(), sizeof seen, &seen); });
    ASSERT_TRUE(worker.joinable());
    worker.join();
    EXPECT_TRUE(CPU_EQUAL(&seen, &maker)) << CPU_COUNT(&seen) << " processors of " << CPU_COUNT(&maker);
  }
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof process, &process), 0);
}

// A waiting worker kept off this processor wakes on another, and then may run wherever the
// process may again; held to one processor, there is nowhere else to keep it.
TEST(Workers, KeptOffThisProcessorUntilTheyMayRunAnywhere) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  ASSERT_GE(CPU_COUNT(&process), 2) << "the test needs two processors";
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  cpu_set_t kept, after;
  const auto at = [&](int wanted) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return step >= wanted; });
  };
  const auto go = [&](int next) {
    const std::lock_guard<std::mutex> hold(lock);
    step = next;
    changed.notify_all();
  };
  std::thread worker = start_worker([&] {
    go(1);  // started: placed where it may start
    at(2);
    pthread_getaffinity_np(pthread_self(), sizeof kept, &kept);
    run_anywhere();
    pthread_getaffinity_np(pthread_self(), sizeof after, &after);
    go(3);
  });
  ASSERT_TRUE(worker.joinable());
  at(1);
  ASSERT_TRUE(keep_off_here(worker));
  go(2);
  at(3);
  worker.join();
  cpu_set_t within;
  CPU_AND(&within, &kept, &process);
  EXPECT_EQ(CPU_COUNT(&kept), CPU_COUNT(&process) - 1);
  EXPECT_TRUE(CPU_EQUAL(&within, &kept));
  EXPECT_TRUE(CPU_EQUAL(&after, &process)) << CPU_COUNT(&after) << " processors of " << CPU_COUNT(&process);

  const cpu_set_t one = first_processor_of(process);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
  std::thread held = start_worker([&] { at(4); });
  EXPECT_FALSE(keep_off_here(held));
  go(4);
  held.join();
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof process, &process), 0);
}
