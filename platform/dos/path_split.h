// The DOS runtime's path splitting into drive, directory, 8.3 name and
// extension, as a directory listing takes a word apart.
#pragma once
#include <string>

struct DosPathParts {
  std::string drive;      // "c:" or ""
  std::string directory;  // up to and with the last separator, or ""
  std::string name;       // at most 8 characters
  std::string extension;  // at most 4, with its "."
  bool cut = false;       // the name or the extension was longer
};

// "\" and "/" both separate; the extension starts at the last "." of the
// last component.
DosPathParts DosSplitPath(const std::string &path);
