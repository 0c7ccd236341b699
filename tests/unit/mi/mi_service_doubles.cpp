// Stand-ins for core data that the mi code reads, for as long as the core's
// own are not linked into this test program; each is weak, so the core's
// definition wins once it exists.
#include "screen.h"

__attribute__((weak)) PadInfoEntry PadInfo[PadInfoDepths];
