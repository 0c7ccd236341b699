// The device layer's start-up and reset hooks: each generation the
// defaults of the lookup tables, the pipeline attributes and the
// workstations are made afresh by the first that needs them.
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/dd/workstation.h"

ddPEXDefaultsMade ddPEXDefaults;

int ddPEXInit() {
  ddPEXDefaults = {};
  ddInitWorkstations();
  return 0;
}

void ddPEXReset() {}
