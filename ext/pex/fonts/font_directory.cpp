// Where the PEX fonts are: the directory PEX_FONTPATH names, else
// "fonts/PEX" in the program's own directory (which the option parser takes
// from the executable's path).  Worked out once per server run.
#include "ext/pex/fonts/font_files.h"
#include "options.h"
#include "platform/dos/environment.h"

PEXFontFileState PEXFontFiles;

const std::string &miGetPEXFontDirectory() {
  if (!PEXFontFiles.directoryKnown) {
    const char *path = DosGetEnvironment("PEX_FONTPATH");
    PEXFontFiles.directory = path ? std::string(path) : std::string(ProgramDirectory) + "fonts/PEX";
    PEXFontFiles.directoryKnown = true;
  }
  return PEXFontFiles.directory;
}
