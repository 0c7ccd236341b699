// The version banner printed at start-up and by -showconfig.
#include "version_banner.h"

#include "diagnostics.h"
#include "screen_driver.h"

// Prints fixed version, protocol and system lines through PrintError, then lets the listed drivers
// identify themselves, skipping empty slots and drivers that have no PrintIdent.
void PrintVersionBanner() {
  PrintError("\nTessary Version%s/ X Window System\n", " 3.1.2 ");
  PrintError("(protocol Version %d, revision %d, vendor release %d)\n", 11, 0, 3100);
  PrintError("Operating System: %s %s\n", "Msdos", "");
  PrintError("Configured drivers:\n");
  for (int i = 0; i < ScreenDriverCount; i++)
    if (ScreenDriverList[i] && ScreenDriverList[i]->PrintIdent) ScreenDriverList[i]->PrintIdent();
}
