// Splitting comma-separated lists in place, and dropping the local font
// directories and catalogues of a font path that do not exist, hold no
// fonts.dir or hold something other than regular files where font files
// belong, the entries too long to install and those that repeat an earlier
// one.
#include <cstring>
#include <string>

#include "allocator.h"
#include "config_reader.h"
#include "diagnostics.h"
#include "font_directory_check.h"
#include "platform/dos/path_queries.h"

char *NextCommaItem(char **cursor) {
  char *item = *cursor;
  if (!item) return nullptr;
  char *comma = std::strchr(item, ',');
  if (comma) {
    *comma = '\0';
    *cursor = comma + 1;
  } else {
    *cursor = nullptr;
  }
  return item;
}

// A "/" entry is usable when it is a directory holding a regular fonts.dir,
// and the other files the font library reads for it (fonts.alias, the font
// files, the encodings.dir files and the encoding files they name) are
// regular files or absent (the library would wait on anything else).
static bool FontDirectoryUsable(const char *entry) {
  if (!DosPathIsDirectory(entry)) {
    PrintError("Warning: The directory \"%s\" does not exist.\n", entry);
    PrintError("         Entry deleted from font path.\n");
    return false;
  }
  std::string fontsDir = std::string(entry) + "/fonts.dir";
  if (!DosPathIsRegularFile(fontsDir.c_str())) {
    PrintError("Warning: 'fonts.dir' not found (or not valid) in \"%s\".\n", entry);
    PrintError("          Entry deleted from font path.\n");
    PrintError("          (Run 'mkfontdir' on \"%s\").\n", entry);
    return false;
  }
  std::string offending;
  if (!FontDirectoryFilesAreRegular(entry, &offending)) {
    PrintError("Warning: \"%s\" is not a regular file.\n", offending.c_str());
    PrintError("         Entry deleted from font path.\n");
    return false;
  }
  return true;
}

// A catalogue is a directory of links to font directories.
static bool CatalogueUsable(const char *entry) {
  constexpr size_t PrefixLength = sizeof "catalogue:" - 1;
  if (std::strncmp(entry, "catalogue:", PrefixLength) != 0 || DosPathIsDirectory(entry + PrefixLength)) return true;
  PrintError("Warning: The directory \"%s\" does not exist.\n", entry + PrefixLength);
  PrintError("         Entry deleted from font path.\n");
  return false;
}

// The protocol gives a font path element's length in one byte: a longer one
// could never be installed, and would take the whole path down with it.
static bool FitsFontPathElement(const char *entry) {
  if (std::strlen(entry) <= 255) return true;
  PrintError("Warning: The font path entry \"%s\" is longer than 255 characters.\n", entry);
  PrintError("         Entry deleted from font path.\n");
  return false;
}

// Each element of a path costs a reading of its directory at every reset:
// a repeated one is read again for nothing.
static bool KeptBefore(const char *kept, size_t used, const char *entry) {
  const size_t n = std::strlen(entry);
  for (const char *at = kept; at < kept + used;) {
    const char *end = std::strchr(at, ',');
    const size_t length = end ? size_t(end - at) : std::strlen(at);
    if (length == n && std::memcmp(at, entry, n) == 0) return true;
    at += length + 1;
  }
  return false;
}

char *ValidateFontPath(char *path) {
  size_t length = std::strlen(path);
  auto *result = static_cast<char *>(ServerAllocOrDie(static_cast<long>(length + 1)));
  result[0] = '\0';
  size_t used = 0;
  char *cursor = path;
  while (char *entry = NextCommaItem(&cursor)) {
    if (!FitsFontPathElement(entry)) continue;
    if (entry[0] == '/' && !FontDirectoryUsable(entry)) continue;
    if (!CatalogueUsable(entry)) continue;
    if (entry[0] != '\0' && KeptBefore(result, used, entry)) continue;
    // Kept entries come from the path itself, so they always fit.
    if (used > 0) result[used++] = ',';
    size_t n = std::strlen(entry);
    std::memcpy(result + used, entry, n);
    used += n;
    result[used] = '\0';
  }
  return result;
}
