// Looking at a local font directory before the font library reads it:
// fonts.dir and fonts.alias must be regular files or absent, and so must
// every file fonts.dir names.  fonts.dir is read here as the library reads
// it (the scanf formats "%d\n", then "%1023s %1023[^\n]\n" up to the end),
// through a bounded scanner that keeps nothing but the current file name.
#include "font_directory_check.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/host_files.h"

namespace {

// The library's field widths: a longer file name is cut there, and the
// rest of a longer font name becomes the next file name.
constexpr size_t FileNameField = 1023;
constexpr size_t FontNameField = 1023;

bool IsScanSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int NextNonSpace(std::FILE *file) {
  int c;
  do c = std::getc(file);
  while (c != EOF && IsScanSpace(c));
  return c;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// "%d": the count of fonts, which the library only needs to be there.
bool ReadCount(std::FILE *file) {
  int c = NextNonSpace(file);
  if (c == '+' || c == '-') c = std::getc(file);
  if (!IsDigit(c)) return false;
  while (IsDigit(c)) c = std::getc(file);
  if (c != EOF) std::ungetc(c, file);
  return true;
}

// "%1023s" from its first byte on; the name as the library keeps it, up to
// the first NUL.
void ReadFileName(std::FILE *file, int c, std::string *name) {
  name->clear();
  bool cut = false;
  for (size_t taken = 0; c != EOF && !IsScanSpace(c); c = std::getc(file)) {
    if (taken++ == FileNameField) break;
    cut |= c == '\0';
    if (!cut) name->push_back(char(c));
  }
  if (c != EOF) std::ungetc(c, file);
}

// " %1023[^\n]": false when there is no font name (the library then
// refuses the whole directory).
bool SkipFontName(std::FILE *file) {
  int c = NextNonSpace(file);
  if (c == EOF) return false;
  for (size_t taken = 0; c != EOF && c != '\n'; c = std::getc(file))
    if (++taken > FontNameField) break;
  if (c != EOF) std::ungetc(c, file);
  return true;
}

bool IsRegularOrMissing(const std::string &path) { return HostFileKindOf(path.c_str()) != HostFileKind::Other; }

// Every file fonts.dir names, as the library joins it to the directory.
// A fonts.dir the library would refuse ends the look early: nothing of the
// directory is opened then.
bool ListedFilesAreRegular(std::FILE *file, const std::string &directory, std::string *offending) {
  if (!ReadCount(file)) return true;
  std::string name;
  name.reserve(FileNameField);
  for (int c = NextNonSpace(file); c != EOF; c = NextNonSpace(file)) {
    ReadFileName(file, c, &name);
    if (!SkipFontName(file)) return true;
    if (name.empty()) continue;  // the library finds no font format for it
    if (!IsRegularOrMissing(directory + name)) {
      *offending = directory + name;
      return false;
    }
  }
  return !std::ferror(file);
}

bool FontsDirIsRegular(const std::string &directory, std::string *offending) {
  *offending = directory + "fonts.dir";
  HostFileKind kind;
  std::FILE *file = OpenHostRegularFile(offending->c_str(), &kind);
  if (!file) return kind == HostFileKind::Missing;
  const bool regular = ListedFilesAreRegular(file, directory, offending);
  std::fclose(file);
  return regular;
}

}  // namespace

bool FontDirectoryFilesAreRegular(const char *element, std::string *offending) {
  std::string directory(element, std::strcspn(element, ":"));
  if (directory.empty()) {
    *offending = element;
    return false;
  }
  if (directory.back() != '/') directory.push_back('/');
  if (!IsRegularOrMissing(directory + "fonts.alias")) {
    *offending = directory + "fonts.alias";
    return false;
  }
  return FontsDirIsRegular(directory, offending);
}
