// OS-layer start-up and clean-up.
#include "os_layer.h"

// SEAM: OS start-up and clean-up; the wait-loop and colour-database work of the OS layer replaces it.
void InitOsLayer() {}
void CleanUpOsLayer() {}
