// ServerMain: the program's start-up and its sequence of server generations.
#include "diagnostics.h"
#include "generation.h"
#include "options.h"

namespace {

// The argument list after option-file expansion, kept for the set-up
// functions of every generation.
int KeptArgumentCount;
char **KeptArguments;

}  // namespace

int ServerMain(int argc, char **argv) {
  SetAuditProgramName(argc > 0 ? argv[0] : nullptr);
  KeptArgumentCount = argc;
  KeptArguments = argv;
  ExpandConfigOptions(&KeptArgumentCount, &KeptArguments);
  ParseServerArguments(KeptArgumentCount, KeptArguments);
  // SEAM: server generations; the generation loop of the core replaces it (gen).
  return 0;
}
