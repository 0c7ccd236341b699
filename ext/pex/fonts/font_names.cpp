// PEX font names: lower-casing, the ".pho" suffix, wildcard patterns ('*'
// any run, '?' any one character, compared in lower case) and the listing
// of the font directory.
#include <algorithm>

#include "core_utilities.h"
#include "ext/pex/fonts/font_files.h"
#include "platform/dos/directories.h"

namespace {

constexpr std::string_view PhoSuffix = ".pho";

bool SameOrAny(char pattern, char name) { return pattern == '?' || pattern == name; }

bool MatchesAt(std::string_view name, size_t at, std::string_view segment) {
  if (at + segment.size() > name.size()) return false;
  for (size_t i = 0; i < segment.size(); i++)
    if (!SameOrAny(segment[i], name[at + i])) return false;
  return true;
}

// The first place at or after `from` where the segment matches, or npos.
size_t FindSegment(std::string_view name, size_t from, std::string_view segment) {
  for (size_t at = from; at + segment.size() <= name.size(); at++)
    if (MatchesAt(name, at, segment)) return at;
  return std::string_view::npos;
}

}  // namespace

std::string PEXLowerLatin1(std::string_view text) {
  std::string lower(text.size() + 1, '\0');
  LowerLatin1Copy(lower.data(), text.data(), int(text.size()));
  lower.pop_back();
  return lower;
}

PEXFontPattern miSplitFontPattern(std::string_view pattern) {
  size_t first = pattern.find('*');
  if (first == std::string_view::npos) return {pattern.size(), pattern.size(), pattern.size()};
  return {first, pattern.rfind('*') + 1, pattern.size()};
}

bool miMatchFontPattern(std::string_view name, std::string_view pattern, const PEXFontPattern &split) {
  if (!MatchesAt(name, 0, pattern.substr(0, split.headLength))) return false;
  if (split.headLength == split.length) return name.size() == pattern.size();
  // Each segment between two '*' at its first place after the one before;
  // the tail then takes the last characters without overlapping them.
  size_t at = split.headLength;
  size_t star = split.headLength;
  while (star + 1 < split.tailStart) {
    size_t next = pattern.find('*', star + 1);
    std::string_view segment = pattern.substr(star + 1, next - star - 1);
    size_t found = FindSegment(name, at, segment);
    if (found == std::string_view::npos) return false;
    at = found + segment.size();
    star = next;
  }
  std::string_view tail = pattern.substr(split.tailStart);
  if (name.size() < at + tail.size()) return false;
  return MatchesAt(name, name.size() - tail.size(), tail);
}

bool ddStripPhoSuffix(std::string_view fileName, std::string *name) {
  if (fileName.size() < PhoSuffix.size() || !fileName.ends_with(PhoSuffix)) return false;
  *name = PEXLowerLatin1(fileName.substr(0, fileName.size() - PhoSuffix.size()));
  return true;
}

bool miListPEXFontFiles(std::string_view pattern, uint16_t maxNames, std::vector<std::string> *names) {
  names->clear();
  std::string lower = PEXLowerLatin1(pattern);
  PEXFontPattern split = miSplitFontPattern(lower);
  size_t limit = std::min<size_t>(maxNames, PEXMaxListedFonts);
  DosFindData find;
  std::string search = miGetPEXFontDirectory() + "/*.*";
  int status = DosFindFirst(search.c_str(), 0, &find);
  if (status != 0 && status != 18) return false;
  for (; status == 0 && names->size() < limit; status = DosFindNext(&find)) {
    std::string name;
    if (ddStripPhoSuffix(find.name, &name) && miMatchFontPattern(name, lower, split)) names->push_back(name);
  }
  return true;
}
