// The input script named by the environment variable CORVANE_INPUT: what
// a user does at the emulated keyboard and mouse, as lines of a file or a
// FIFO read as it grows.  One event a line, "#" starting a comment:
//   scan HH     the keyboard sends the scan-code byte HH (hex; a make code,
//               a break code with bit 7 set, or the prefix e0 or e1)
//   move DX DY  the mouse moves DX, DY mickeys
//   buttons N   the mouse buttons become N (bit 0 left, bit 1 right,
//               bit 2 middle)
//   sleep MS    nothing happens for MS milliseconds
// The events reach the program in the order written and each motion line
// is one read of the counters: a key or button line waits until the motion
// before it has been read from the mouse driver, and a motion line until
// that motion has been read and the keys and buttons before it have been
// taken from the event queue.  A line that does not parse is reported once on
// standard error with its number and skipped.
#pragma once

// Feeds the emulated devices the lines that are due.
void RunInputScript();
// Milliseconds until the script has more to do (0: now), or -1 when it
// waits for its file to grow (its descriptor wakes the idle call then).
int InputScriptNextIn();
// Forgets the script read so far and closes it (tests); the next run opens
// CORVANE_INPUT again.
void ResetInputScript();
