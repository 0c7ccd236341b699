// The OS layer's start-up at the start of every server generation, and its
// clean-up on the fatal-error path.
#include "os_layer.h"

#include "colour_database.h"
#include "platform/dos/break_signal.h"
#include "timers.h"

void InitOsLayer() {
  // The break key must not end the program; the wait loop ends the server
  // in order instead.
  DosCatchBreak();
  // No timer survives into a new generation.
  FreeAllTimers();
  // Read once per run; a failed load is tried again next generation.
  LoadColorDatabase();
}

void CleanUpOsLayer() {}
