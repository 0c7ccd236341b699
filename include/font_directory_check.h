// The check a local font directory passes before the font library reads
// it.  The library opens fonts.dir, fonts.alias, the font files, and the
// encodings.dir beside a scalable font and the encoding files it names,
// with blocking calls, so a pipe or a device in their place would stop the
// server; the check lets through only directories whose files are regular
// files or absent.
#pragma once
#include <string>

// Whether the directory of that font path element (its name up to the
// first ':', as the library cuts it) may be handed to the library: its
// fonts.dir, fonts.alias and encodings.dir, every file named in the
// file-name column of fonts.dir, the encodings.dir in the directory of
// each such file, and every file named in the file column of those
// encodings.dir files (relative names taken from their directory) are
// regular files or absent.  When not, `offending` names the first file
// that is neither.
bool FontDirectoryFilesAreRegular(const char *element, std::string *offending);
