// The input script named by CORVANE_INPUT: a file read as it grows, one
// event per line ("scan HH", "move DX DY", "buttons N", "sleep MS", "#"
// comments), through which the end-to-end tests type and move the mouse.
#pragma once

// The acceleration the pointer control sets: motion of at least threshold
// mickeys (|dx| + |dy|) is multiplied by numerator / denominator.
struct PointerAcceleration {
  int numerator, denominator, threshold;
};
extern PointerAcceleration InputScriptAcceleration;

// Reads the lines that have arrived and posts their events.
void ReadInputScript();
// All buttons count as up again.
void ResetInputScriptButtons();
