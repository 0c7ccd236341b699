// Looking at a local font directory before the font library reads it:
// fonts.dir, fonts.alias and encodings.dir must be regular files or absent,
// and so must every file fonts.dir names, the encodings.dir beside each of
// those files and every encoding file such an encodings.dir names.  Both
// listings are read here as the library reads them (the scanf formats
// "%d\n", then "%1023s %1023[^\n]\n" up to the end; fonts.dir names its
// file in the first column, encodings.dir in the second) by a bounded
// scanner that keeps the current file name and the directories already
// looked at.
#include "font_directory_check.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/dos/host_files.h"

namespace {

// The library's width for both columns: a longer field is cut there, and
// the rest of it is read as the next field.
constexpr size_t FieldWidth = 1023;

bool IsScanSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsNewline(int c) { return c == '\n'; }

int NextNonSpace(std::FILE *file) {
  int c;
  do c = std::getc(file);
  while (c != EOF && IsScanSpace(c));
  return c;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// "%d": the count of entries, which the library only needs to be there.
bool ReadCount(std::FILE *file) {
  int c = NextNonSpace(file);
  if (c == '+' || c == '-') c = std::getc(file);
  if (!IsDigit(c)) return false;
  while (IsDigit(c)) c = std::getc(file);
  if (c != EOF) std::ungetc(c, file);
  return true;
}

// A field from its first byte `c` up to the byte `ends` accepts or the
// width; `kept`, when given, gets it as the library keeps it (up to the
// first NUL).
void ReadField(std::FILE *file, int c, bool (*ends)(int), std::string *kept) {
  if (kept) kept->clear();
  bool cut = false;
  for (size_t taken = 0; c != EOF && !ends(c); c = std::getc(file)) {
    if (taken++ == FieldWidth) break;
    cut |= c == '\0';
    if (kept && !cut) kept->push_back(char(c));
  }
  if (c != EOF) std::ungetc(c, file);
}

// " %1023[^\n]": false when nothing follows the first column (the library
// stops reading the listing there).
bool ReadRestOfLine(std::FILE *file, std::string *kept) {
  const int c = NextNonSpace(file);
  if (c == EOF) return false;
  ReadField(file, c, IsNewline, kept);
  return true;
}

enum class FileColumn { First, Second };

// Calls `each` with the file name of every entry the library reads of the
// listing, until `each` says no; false then, or on a read error.  Entries
// with an empty name are passed over: the library opens nothing for them
// that could wait.
template <typename Each>
bool EachListedFile(std::FILE *file, FileColumn column, Each each) {
  if (!ReadCount(file)) return true;
  std::string name;
  name.reserve(FieldWidth);
  for (int c = NextNonSpace(file); c != EOF; c = NextNonSpace(file)) {
    ReadField(file, c, IsScanSpace, column == FileColumn::First ? &name : nullptr);
    if (!ReadRestOfLine(file, column == FileColumn::Second ? &name : nullptr)) return true;
    if (!name.empty() && !each(name)) return false;
  }
  return !std::ferror(file);
}

bool IsRegularOrMissing(const std::string &path, std::string *offending) {
  if (HostFileKindOf(path.c_str()) != HostFileKind::Other) return true;
  *offending = path;
  return false;
}

// The listing at `path` is a regular file or absent, and `each` accepts
// every file it names.
template <typename Each>
bool ListingIsRegular(const std::string &path, FileColumn column, std::string *offending, Each each) {
  HostFileKind kind;
  std::FILE *file = OpenHostRegularFile(path.c_str(), &kind);
  *offending = path;
  if (!file) return kind == HostFileKind::Missing;
  const bool regular = EachListedFile(file, column, each);
  std::fclose(file);
  return regular;
}

// Opening a scalable font under an encoding it does not carry itself, the
// library reads the encodings.dir in the font file's directory and opens
// the file named for that encoding: as it stands when absolute, else
// joined to that directory.
bool EncodingsDirIsRegular(const std::string &directory, std::string *offending) {
  return ListingIsRegular(directory + "encodings.dir", FileColumn::Second, offending,
                          [&](const std::string &name) {
                            return IsRegularOrMissing(name[0] == '/' ? name : directory + name, offending);
                          });
}

// The directory of a font file as the library takes it: up to its last '/'.
std::string DirectoryOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

// Every file fonts.dir names, as the library joins it to the directory,
// and the encodings.dir beside it.  A fonts.dir the library would refuse
// ends the look early: nothing of the directory is opened then.
bool FontsDirIsRegular(const std::string &directory, std::string *offending) {
  std::set<std::string> looked{directory};  // directories whose encodings.dir was looked at
  return ListingIsRegular(directory + "fonts.dir", FileColumn::First, offending, [&](const std::string &name) {
    const std::string path = directory + name;
    if (!IsRegularOrMissing(path, offending)) return false;
    const std::string beside = DirectoryOf(path);
    return !looked.insert(beside).second || EncodingsDirIsRegular(beside, offending);
  });
}

}  // namespace

bool FontDirectoryFilesAreRegular(const char *element, std::string *offending) {
  std::string directory(element, std::strcspn(element, ":"));
  if (directory.empty()) {
    *offending = element;
    return false;
  }
  if (directory.back() != '/') directory.push_back('/');
  return IsRegularOrMissing(directory + "fonts.alias", offending) && EncodingsDirIsRegular(directory, offending) &&
         FontsDirIsRegular(directory, offending);
}
