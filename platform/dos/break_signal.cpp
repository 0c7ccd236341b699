// Catching SIGINT, SIGTERM and SIGHUP (the PC has no hang-up: the host's
// counts as a break): the handler only records the request, which the
// server's wait loop takes between requests.
#include "platform/dos/break_signal.h"

#include <csignal>

static volatile std::sig_atomic_t BreakRequested = 0;

static void NoteBreak(int) { BreakRequested = 1; }

void DosCatchBreak() {
  struct sigaction action = {};
  action.sa_handler = NoteBreak;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleeping idle call wakes at once.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool DosTakeBreakRequest() {
  if (!BreakRequested) return false;
  BreakRequested = 0;
  return true;
}
