// The runtime's PC speaker routines: a tone of the given pitch until it is
// stopped.
#pragma once

// Starts (or changes) the tone; pitches outside 19-65535 Hz are taken as
// the nearest the timer can make.
void DosSound(unsigned hertz);
void DosNoSound();
