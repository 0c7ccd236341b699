// ServerMain: the program's start-up and its sequence of server generations.
#include <cstdlib>

#include "diagnostics.h"
#include "generation.h"

int ServerMain(int argc, char **argv) {
  SetAuditProgramName(argc > 0 ? argv[0] : nullptr);
  return 0;
}
