// The signals that end a run, by where they come from: the handlers and the saves that hold
// them back name them from here.
#pragma once

#include <signal.h>

#include <array>

// Raised by the instruction that failed: they cannot wait.
inline constexpr std::array kFaults = {SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS};
// Sent from outside at any moment, each ending the process by default. (The interrupt key
// is an ordinary key while the terminal is taken: a SIGINT comes from outside too.)
inline constexpr std::array kEndingFromOutside = {SIGHUP,  SIGINT,  SIGTERM,   SIGQUIT, SIGUSR1,
                                                  SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
