#include "driver/signals.h"

#include <signal.h>
#include <unistd.h>

#include "convert/output/file_replace.h"
#include "platform/console.h"
#include "platform/signal_kinds.h"

namespace {

// A processor fault, or a signal whose default is to end the process, cannot be survived:
// give the terminal back, leave no half-written file, and die by the signal.
void fault_trap(int sig) {
  console_emergency_restore();
  remove_unfinished_save();
  signal(sig, SIG_DFL);
  raise(sig);
}

// abort() from within (a failed check) ends the process once the handler returns, so
// the terminal must come back first; an abort request sent from outside is ignored.
void abort_trap(int, siginfo_t* info, void*) {
  if (info && info->si_pid == getpid()) {
    console_emergency_restore();
    remove_unfinished_save();
  }
}

}  // namespace

void install_signal_handlers(bool terminal_held) {
  struct sigaction abort_action {};
  abort_action.sa_sigaction = abort_trap;
  abort_action.sa_flags = SA_SIGINFO;
  sigemptyset(&abort_action.sa_mask);
  sigaction(SIGABRT, &abort_action, nullptr);
  // A fault may come during a save, whose new file it must remove.
  for (const int sig : kFaults) signal(sig, fault_trap);
  if (terminal_held)
    for (const int sig : kEndingFromOutside) {
      struct sigaction found {};
      if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) continue;  // as nohup left it
      signal(sig, fault_trap);
    }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void out_of_memory() {
  console_emergency_restore();
  remove_unfinished_save();
  static const char message[] = "Virtual memory exceeded in `new'\n";
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  _exit(255);
}
