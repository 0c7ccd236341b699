// The daemon's "ls": option letters, the file and directory arguments, the
// entries of each listing sorted as ls sorts them, and the rows in columns
// or in the long format, sent one row per pass while the connection has
// room for it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/clock.h"
#include "platform/dos/directories.h"
#include "platform/dos/files.h"
#include "platform/dos/path_split.h"
#include "socket_layer.h"

namespace rfd {

namespace {

enum Option : uint16_t {
  Columns = 1 << 0,   // "C" on, "1" off
  Classify = 1 << 1,  // "F"
  PathHeader = 1 << 2,  // "P"
  SizeSort = 1 << 3,  // "S"
  All = 1 << 4,       // "a"
  DirectoryItself = 1 << 5,  // "d"
  Unsorted = 1 << 6,  // "f"
  Long = 1 << 7,      // "l"
  Reverse = 1 << 8,   // "r"
  SizeColumn = 1 << 9,  // "s"
  TimeSort = 1 << 10,   // "t"
};

constexpr int WordLimit = 29;
constexpr size_t LineWidth = 80;
constexpr long RowRoom = 101;
constexpr uint32_t Executable = 1 << 6;

uint16_t OptionOf(char letter) {
  switch (letter) {
    case '1': case 'C': return Columns;
    case 'F': return Classify;
    case 'P': return PathHeader;
    case 'S': return SizeSort;
    case 'a': return All;
    case 'd': return DirectoryItself;
    case 'f': return Unsorted;
    case 'l': return Long;
    case 'r': return Reverse;
    case 's': return SizeColumn;
    case 't': return TimeSort;
    default: return 0;
  }
}

void ReadOptions(Listing &ls, const std::string &word) {
  for (size_t i = 1; i < word.size(); i++) {
    uint16_t bit = OptionOf(word[i]);
    if (!bit) continue;
    bool off = i + 1 < word.size() && word[i + 1] == '-';
    bool on = word[i] == '1' ? false : !off;
    if (word[i] == '1' && off) on = true;
    ls.options = on ? uint16_t(ls.options | bit) : uint16_t(ls.options & ~bit);
    if (on && bit == SizeSort) ls.options &= ~TimeSort;
    if (on && bit == TimeSort) ls.options &= ~SizeSort;
    if (bit == Long && on) ls.options &= ~Columns;
    if (off) i++;
  }
}

bool Has(const Listing &ls, uint16_t bit) { return (ls.options & bit) != 0; }

uint8_t SearchAttributes(const Listing &ls) {
  uint8_t a = DosAttributeDirectory;
  if (Has(ls, All)) a |= DosAttributeHidden | DosAttributeSystem;
  return a;
}

uint32_t Blocks(uint32_t size) { return uint32_t((uint64_t(size) + 1023) / 1024); }

bool EndsWith(const std::string &name, const char *ext) {
  size_t n = std::strlen(ext);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (std::toupper(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
  return true;
}

ListEntry MakeEntry(const std::string &shown, uint8_t attributes, uint32_t size, int64_t modified) {
  ListEntry e{attributes, size, modified, shown};
  bool runnable = EndsWith(shown, ".EXE") || EndsWith(shown, ".COM") || EndsWith(shown, ".BAT");
  if (runnable && !(attributes & DosAttributeSystem)) e.attributes |= Executable;
  return e;
}

int CompareNames(const ListEntry &a, const ListEntry &b) {
  size_t n = std::min(a.shown.size(), b.shown.size());
  return std::memcmp(a.shown.data(), b.shown.data(), n);
}

int CompareEntries(const Listing &ls, const ListEntry &a, const ListEntry &b) {
  int r;
  if (Has(ls, TimeSort)) {
    r = a.modified > b.modified ? -1 : a.modified < b.modified ? 1 : CompareNames(a, b);
  } else if (Has(ls, SizeSort)) {
    uint32_t sa = Has(ls, SizeColumn) ? Blocks(a.size) : a.size;
    uint32_t sb = Has(ls, SizeColumn) ? Blocks(b.size) : b.size;
    r = sa < sb ? -1 : sa > sb ? 1 : CompareNames(a, b);
  } else {
    r = CompareNames(a, b);
  }
  if (Has(ls, Reverse)) r = -r;
  if (r == 0) {
    r = a.shown.size() < b.shown.size() ? -1 : a.shown.size() > b.shown.size() ? 1 : 0;
    if (Has(ls, Reverse) && !Has(ls, TimeSort) && !Has(ls, SizeSort)) r = -r;
  }
  return r;
}

// The date as ls shows it: month, day and time this year, else month, day
// and year; "?" for a time the runtime cannot convert.
std::string DateText(const Listing &ls, int64_t modified) {
  std::time_t t = static_cast<std::time_t>(modified);
  const char *text = std::ctime(&t);
  if (!text || std::strlen(text) < 24) return "?";
  int year = std::atoi(text + 20);
  char out[32];
  if (year == ls.currentYear) std::snprintf(out, sizeof out, "%12.12s", text + 4);
  else std::snprintf(out, sizeof out, "%6.6s%6d", text + 4, year);
  return out;
}

std::string FormatEntry(const Listing &ls, const ListEntry &e, bool lastInRow) {
  bool directory = e.attributes & DosAttributeDirectory;
  char field[64];
  std::string out;
  if (Has(ls, Long)) {
    if (Has(ls, SizeColumn)) {
      if (directory) out += "        ";
      else std::snprintf(field, sizeof field, "%7lu ", (unsigned long)Blocks(e.size)), out += field;
    }
    out += directory ? 'd' : '-';
    out += 'r';
    out += (e.attributes & DosAttributeReadOnly) ? '-' : 'w';
    out += (e.attributes & Executable) ? 'x' : '-';
    out += (e.attributes & DosAttributeHidden) ? 'h' : '-';
    out += (e.attributes & DosAttributeSystem) ? 's' : '-';
    out += (e.attributes & DosAttributeArchive) ? 'a' : '-';
    if (directory) out += "           ";
    else std::snprintf(field, sizeof field, "%10lu ", (unsigned long)e.size), out += field;
    out += DateText(ls, e.modified) + " " + e.shown;
  } else {
    if (Has(ls, SizeColumn)) {
      if (directory) out.append(ls.sizeWidth + 1, ' ');
      else std::snprintf(field, sizeof field, "%*lu ", int(ls.sizeWidth), (unsigned long)Blocks(e.size)), out += field;
    }
    out += e.shown;
  }
  if (Has(ls, Classify)) {
    if (directory) out += '/';
    else if (e.attributes & Executable) out += '*';
    else if (e.attributes & DosAttributeSystem) out += '@';
  }
  if (!lastInRow && out.size() < ls.nameWidth + (Has(ls, SizeColumn) ? ls.sizeWidth + 1 : 0))
    out.append(ls.nameWidth + (Has(ls, SizeColumn) ? ls.sizeWidth + 1 : 0) - out.size(), ' ');
  return out;
}

// One item of an argument: the text shown and the path it stands for.
struct Item {
  std::string shown, path;
};

bool SplitItem(const std::string &text, Item &item) {
  item.shown = text;
  return ResolvePath(text, item.path);
}

void DriveNotReady(const std::string &word) {
  Debug("RCPD: Drive not ready <%s> return <%d>\n", Printable(word).c_str(), DosErrorPathNotFound);
  SendToErrorChannel("Drive not ready\n");
  EnterStep(Step::LsFail);
}

// Sorts the words of the command into file and directory arguments.
bool TakeArguments(Listing &ls, std::vector<std::string> &files, std::vector<std::string> &dirs) {
  Session &d = TheSession();
  std::vector<std::string> words;
  std::string command = d.command;
  size_t at = 0;
  while (words.size() < size_t(WordLimit)) {
    size_t start = command.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    at = command.find(' ', start);
    words.push_back(command.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
  }
  for (size_t i = 1; i < words.size(); i++)
    if (words[i][0] == '-') ReadOptions(ls, words[i]);
  for (size_t i = 1; i < words.size(); i++) {
    const std::string &word = words[i];
    if (word[0] == '-') continue;
    Item item;
    if (!SplitItem(word, item)) {
      DriveNotReady(word);
      return false;
    }
    DosPathParts parts = DosSplitPath(item.path);
    DosFindData probe;
    if (DosFindFirst((parts.drive + parts.directory + "*.*").c_str(), SearchAttributes(ls), &probe) ==
        DosErrorPathNotFound) {
      DriveNotReady(word);
      return false;
    }
    if (IsDirectoryPath(item.path) == 0) {
      (Has(ls, DirectoryItself) ? files : dirs).push_back(word);
      continue;
    }
    std::vector<std::string> found = Matches(item.path, SearchAttributes(ls));
    if (found.empty()) files.push_back(word);
    for (const std::string &path : found) {
      std::string shown = DirectoryPart(word) + BaseName(path);
      bool isDir = IsDirectoryPath(path) == 0;
      bool dotted = BaseName(path)[0] == '.';
      (isDir && !Has(ls, DirectoryItself) && !dotted ? dirs : files).push_back(shown);
    }
  }
  return true;
}

// Without arguments the working directory is listed, by its full path (a
// "P" header shows it): "c:/" for a root, "c:/sub/." below one.
std::string WorkingDirectoryArgument() {
  std::string here = WorkingDirectory();
  return here.back() == '/' ? here : here + "/.";
}

void Start() {
  Session &d = TheSession();
  Listing &ls = d.ls;
  ls = Listing{};
  ls.options = Columns;
  DosTimeValue now;
  DosGetTimeOfDay(&now);
  std::time_t t = static_cast<std::time_t>(now.seconds);
  const char *text = std::ctime(&t);
  ls.currentYear = text ? std::atoi(text + 20) : 0;
  if (!TakeArguments(ls, ls.files, ls.directories)) return;
  if (ls.files.empty() && ls.directories.empty()) ls.directories.push_back(WorkingDirectoryArgument());
  ls.single = ls.files.empty() && ls.directories.size() == 1;
  if (!ls.files.empty()) {
    ls.listingFiles = true;
    ls.headerMode = 0;
    return EnterStep(Step::LsExec);
  }
  ls.headerMode = ls.directories.size() > 1 ? 1 : 0;
  ls.current = ls.directories.front();
  ls.directories.erase(ls.directories.begin());
  EnterStep(Step::LsExec);
}

void FillFromFiles(Listing &ls) {
  for (const std::string &word : ls.files) {
    Item item;
    DosFileStatus status;
    if (!SplitItem(word, item) || !DosGetFileStatus(item.path.c_str(), &status)) continue;
    if ((status.attributes & (DosAttributeHidden | DosAttributeSystem)) && !Has(ls, All)) continue;
    ls.entries.push_back(MakeEntry(word, status.attributes, status.size, status.modified));
  }
}

void FillFromDirectory(Listing &ls) {
  Item item;
  if (!SplitItem(ls.current, item)) return;
  std::string base = item.path.back() == '/' ? item.path : item.path + "/";
  bool keepDotted = ls.headerMode == 0 && Has(ls, All) && Has(ls, Long);
  DosFindData find;
  for (int r = DosFindFirst((base + "*.*").c_str(), SearchAttributes(ls), &find); r == 0; r = DosFindNext(&find)) {
    if (find.name == "." || find.name == "..") continue;
    if (find.name[0] == '.' && !keepDotted) continue;
    ls.entries.push_back(MakeEntry(find.name, find.attributes, find.size, find.modified));
  }
}

void Exec() {
  Session &d = TheSession();
  Listing &ls = d.ls;
  ls.entries.clear();
  Debug("RCPD: ls_argc = %d\n", int(ls.listingFiles ? ls.files.size() : 1));
  if (ls.listingFiles) FillFromFiles(ls);
  else FillFromDirectory(ls);
  if (!Has(ls, Unsorted))
    std::stable_sort(ls.entries.begin(), ls.entries.end(),
                     [&ls](const ListEntry &a, const ListEntry &b) { return CompareEntries(ls, a, b) < 0; });
  if (!ls.listingFiles) {
    if (ls.entries.empty()) {
      if (ls.headerMode > 0) ls.line += ls.current + ":\n";
    } else {
      ls.headerMode++;
      if (ls.headerMode == 1 && Has(ls, PathHeader)) ls.line += ls.current + "\n";
      if (ls.headerMode > 1) ls.line += ls.current + ":\n";
    }
  }
  EnterStep(Step::LsPrepare);
}

void Prepare() {
  Listing &ls = TheSession().ls;
  ls.rows.clear();
  ls.nextRow = 0;
  if (!ls.line.empty()) ls.rows.push_back(ls.line);
  ls.line.clear();
  bool totals = Has(ls, SizeColumn) || (ls.single && Has(ls, Long));
  if (ls.entries.empty()) {
    if (totals) ls.rows.push_back("total 0\n");
    return EnterStep(Step::LsSendRows);
  }
  size_t longest = 0;
  uint64_t blocks = 0;
  uint32_t largest = 0;
  for (const ListEntry &e : ls.entries) {
    longest = std::max(longest, e.shown.size());
    blocks += Blocks(e.size);
    largest = std::max(largest, Blocks(e.size));
  }
  ls.nameWidth = longest + 3;
  ls.sizeWidth = 0;
  if (Has(ls, SizeColumn)) ls.sizeWidth = std::max<size_t>(2, 1 + std::to_string(largest).size());
  if (totals) ls.rows.push_back("total " + std::to_string(blocks) + "\n");
  size_t width = ls.sizeWidth + ls.nameWidth + (Has(ls, SizeColumn) ? 1 : 0) + (Has(ls, Classify) ? 1 : 0);
  size_t n = ls.entries.size();
  // Long lines stand one to a row, whatever "C" asked for after the "l".
  bool inColumns = Has(ls, Columns) && !Has(ls, Long);
  size_t columns = inColumns ? std::max<size_t>(1, LineWidth / width) : 1;
  columns = std::min(columns, n);
  size_t rows = (n + columns - 1) / columns;
  // Column c starts at entry start[c]; the first n mod columns columns
  // hold one entry more than the others.
  size_t extra = n % columns;
  std::vector<size_t> start(columns + 1, 0);
  for (size_t c = 0; c < columns; c++) start[c + 1] = start[c] + (extra == 0 || c < extra ? rows : rows - 1);
  Debug("RCPD: nitems = %zu, loops = %zu\n", n, rows);
  for (size_t r = 0; r < rows; r++) {
    std::string row;
    size_t inRow = 0;
    for (size_t c = 0; c < columns; c++) inRow += start[c] + r < start[c + 1];
    size_t placed = 0;
    for (size_t c = 0; c < columns; c++) {
      if (start[c] + r >= start[c + 1]) continue;
      row += FormatEntry(ls, ls.entries[start[c] + r], ++placed == inRow);
    }
    if (r + 1 < rows) row += "\n";
    ls.rows.push_back(row);
  }
  EnterStep(Step::LsSendRows);
}

// One row per pass, whole, once the connection has room for it.
void SendRows() {
  Session &d = TheSession();
  Listing &ls = d.ls;
  if (ls.nextRow == ls.rows.size()) return EnterStep(Step::LsTrail);
  int ready = Writable(d.peer);
  if (ready < 0) return EnterStep(Step::LsFail);  // the peer is gone
  const std::string &row = ls.rows[ls.nextRow];
  long room = sockets::space_left(d.peer);
  if (ready == 0 || room < std::max<long>(RowRoom, long(row.size()))) return;
  if (!SendRaw(row.data(), row.size())) return EnterStep(Step::LsFail);
  ls.nextRow++;
}

void Trail() {
  Listing &ls = TheSession().ls;
  ls.entries.clear();
  if (ls.listingFiles) {
    ls.listingFiles = false;
    ls.files.clear();
  }
  if (ls.directories.empty()) return EnterStep(Step::LsStop);
  ls.current = ls.directories.front();
  ls.directories.erase(ls.directories.begin());
  if (ls.headerMode == 0) ls.headerMode = 1;
  ls.line = "\n\n";
  EnterStep(Step::LsExec);
}

void Stop() {
  SendRaw("\n", 2);
  CloseConnection();
}

}  // namespace

void StartListing() { EnterStep(Step::LsStart); }

void StepListing() {
  switch (TheSession().step) {
    case Step::LsStart: return Start();
    case Step::LsExec: return Exec();
    case Step::LsPrepare: return Prepare();
    case Step::LsSendRows: return SendRows();
    case Step::LsTrail: return Trail();
    case Step::LsStop: return Stop();
    default: return CloseConnection();  // LS_FAIL
  }
}

}  // namespace rfd
