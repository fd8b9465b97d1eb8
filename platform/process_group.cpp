#include "platform/process_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The parent, group and session of process pid from /proc/pid/stat, read without
// allocating: "pid (name) state ppid pgrp session ...", the name perhaps holding spaces or
// parentheses of its own.
bool read_stat(long pid, long& ppid, long& pgrp, long& session) {
  char path[48] = "/proc/";
  char digits[24];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + pid % 10);
  while ((pid /= 10) > 0);
  char* p = path + 6;
  while (n > 0) *p++ = digits[--n];
  const char tail[] = "/stat";
  for (const char* t = tail; *t;) *p++ = *t++;
  *p = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t got = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (got <= 0) return false;
  buf[got] = '\0';
  const char* after_name = nullptr;
  for (const char* c = buf; *c; ++c)
    if (*c == ')') after_name = c;
  if (!after_name) return false;
  const char* c = after_name + 1;
  long fields[3] = {};
  // " S ppid pgrp session": skip the state, then three numbers.
  while (*c == ' ') ++c;
  if (*c) ++c;
  for (long& field : fields) {
    while (*c == ' ') ++c;
    bool negative = *c == '-';
    if (negative) ++c;
    if (*c < '0' || *c > '9') return false;
    for (; *c >= '0' && *c <= '9'; ++c) field = field * 10 + (*c - '0');
    if (negative) field = -field;
  }
  ppid = fields[0];
  pgrp = fields[1];
  session = fields[2];
  return true;
}

// A member of the group whose parent, other than init, is in another group of the session.
bool anchors_group(long pid, long group, long session) {
  long ppid, pgrp, sid;
  if (!read_stat(pid, ppid, pgrp, sid) || pgrp != group || ppid <= 1) return false;
  long parent_ppid, parent_pgrp, parent_sid;
  if (!read_stat(ppid, parent_ppid, parent_pgrp, parent_sid)) return false;
  return parent_pgrp != group && parent_sid == session;
}

}  // namespace

bool process_group_orphaned() {
  const long group = getpgrp(), session = getsid(0);
  if (anchors_group(getpid(), group, session)) return false;  // the usual case: a shell's job
  // Any other member of the group may hold it: a pipeline's other commands.
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;  // nothing known: the stop is tried
  bool orphaned = true;
  alignas(8) char buf[4096];
  for (long got; orphaned && (got = syscall(SYS_getdents64, proc, buf, sizeof buf)) > 0;) {
    for (long at = 0; orphaned && at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
      at += entry->d_reclen;
      long pid = 0;
      const char* name = entry->d_name;
      for (; *name >= '0' && *name <= '9'; ++name) pid = pid * 10 + (*name - '0');
      if (*name == '\0' && pid > 0 && anchors_group(pid, group, session)) orphaned = false;
    }
  }
  close(proc);
  return orphaned;
}
