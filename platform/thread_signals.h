// Signals belong to the main thread, whose handlers give the terminal back: threads started
// while one of these lives take none of them.
#pragma once

#include <pthread.h>
#include <signal.h>

class SignalsHeldForNewThreads {
 public:
  SignalsHeldForNewThreads() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &_before);
  }
  ~SignalsHeldForNewThreads() { pthread_sigmask(SIG_SETMASK, &_before, nullptr); }
  SignalsHeldForNewThreads(const SignalsHeldForNewThreads&) = delete;
  SignalsHeldForNewThreads& operator=(const SignalsHeldForNewThreads&) = delete;

 private:
  sigset_t _before;
};
