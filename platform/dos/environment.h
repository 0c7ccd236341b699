// The environment of the emulated DOS program (CORVANE, PEX_FONTPATH).
#pragma once

// The value of an environment variable, or null when it is not set.
const char *DosGetEnvironment(const char *name);
