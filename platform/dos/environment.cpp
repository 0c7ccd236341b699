// The environment of the emulated DOS program: the host process environment.
#include "platform/dos/environment.h"

#include <cstdlib>

const char *DosGetEnvironment(const char *name) { return std::getenv(name); }
