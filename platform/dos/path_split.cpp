// Splitting a DOS path into drive, directory, name and extension.
#include "platform/dos/path_split.h"

#include <cctype>

namespace {

// The path is consumed from the left, drive then directory, and what remains is divided at its
// last dot. "c:\docs\longfilename.html" yields "c:", "\docs\", "longfile" and ".htm", with cut set
// because both fields were shortened.
constexpr size_t NameLimit = 8;
constexpr size_t ExtensionLimit = 4;

void Keep(std::string &field, std::string text, size_t limit, bool &cut) {
  if (text.size() > limit) {
    cut = true;
    text.resize(limit);
  }
  field = text;
}

}  // namespace

DosPathParts DosSplitPath(const std::string &path) {
  DosPathParts parts;
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    parts.drive = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  size_t slash = rest.find_last_of("/\\");
  if (slash != std::string::npos) {
    parts.directory = rest.substr(0, slash + 1);
    rest.erase(0, slash + 1);
  }
  // "." and ".." are whole names; searching them for a dot would turn part of them into an
  // extension.
  size_t dot = rest == "." || rest == ".." ? std::string::npos : rest.rfind('.');
  if (dot != std::string::npos) {
    Keep(parts.extension, rest.substr(dot), ExtensionLimit, parts.cut);
    rest.erase(dot);
  }
  Keep(parts.name, rest, NameLimit, parts.cut);
  return parts;
}
