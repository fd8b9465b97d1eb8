// Signals held back in this thread while one of these lives: they wait, and act once it
// ends. Threads started meanwhile begin with the same mask.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <array>
#include <cstddef>
#include <initializer_list>

class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& held) { pthread_sigmask(SIG_BLOCK, &held, &_before); }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &_before, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // Every signal. Signals belong to the main thread, whose handlers give the terminal back:
  // threads started while these are held take none of them.
  static sigset_t every() {
    sigset_t set;
    sigfillset(&set);
    return set;
  }
  static sigset_t of(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : signals) sigaddset(&set, sig);
    return set;
  }
  template <size_t N>
  static sigset_t of(const std::array<int, N>& signals, std::initializer_list<int> more) {
    sigset_t set = of(more);
    for (const int sig : signals) sigaddset(&set, sig);
    return set;
  }

 private:
  sigset_t _before;
};

// Signals let through in this thread while one of these lives (a wait that they must be able
// to end), held again as they were after.
class SignalsLetThrough {
 public:
  explicit SignalsLetThrough(const sigset_t& let) { pthread_sigmask(SIG_UNBLOCK, &let, &_before); }
  ~SignalsLetThrough() { pthread_sigmask(SIG_SETMASK, &_before, nullptr); }
  SignalsLetThrough(const SignalsLetThrough&) = delete;
  SignalsLetThrough& operator=(const SignalsLetThrough&) = delete;

 private:
  sigset_t _before;
};
