// Option files: "-config FILE" on the command line is replaced by the words
// of FILE ("#" starts a comment to the end of the line), before the
// argument parser sees the list.  Option files may name further ones.
#include <cctype>
#include <string_view>
#include <vector>

#include "allocator.h"
#include "diagnostics.h"
#include "options.h"
#include "platform/dos/files.h"

namespace {

// A file that names itself, directly or through others, would otherwise be
// spliced in until memory runs out.
constexpr int MaxOptionFileDepth = 8;
constexpr int MaxOptionFiles = 256;

// The text blocks of the option files read so far: the argument list points
// into them.  A block whose every word was replaced (its words were only
// "-config" and a file name) is freed.
struct OptionText {
  char *text;
  long length;
};
std::vector<OptionText> &OptionTexts() {
  static std::vector<OptionText> texts;
  return texts;
}

bool PointsInto(const OptionText &t, int argc, char **argv) {
  for (int i = 0; i < argc; ++i)
    if (argv[i] >= t.text && argv[i] < t.text + t.length) return true;
  return false;
}

void FreeUnusedOptionTexts(int argc, char **argv) {
  auto &texts = OptionTexts();
  for (size_t i = 0; i < texts.size();) {
    if (PointsInto(texts[i], argc, argv)) {
      ++i;
      continue;
    }
    ServerFree(texts[i].text);
    texts.erase(texts.begin() + static_cast<long>(i));
  }
}

// Reads the whole file into a block of its length plus one.
char *ReadWholeFile(const char *fileName, long *length) {
  std::FILE *file = DosOpenFile(fileName, "r");
  if (!file) FatalServerError("Can't open option file %s\n", fileName);
  long size = DosFileLength(file);
  if (size < 0) FatalServerError("Error reading option file %s\n", fileName);
  char *block = static_cast<char *>(ServerAlloc(size + 1));
  if (!block) FatalServerError("Out of Memory\n");
  size_t got = size > 0 ? std::fread(block, 1, static_cast<size_t>(size), file) : 0;
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) FatalServerError("Error reading option file %s\n", fileName);
  *length = static_cast<long>(got);  // text mode may have dropped carriage returns
  block[got] = '\0';
  return block;
}

// Splits the text in place into zero-ended words; returns their offsets.
// `used` becomes the length of the text up to the last word's end byte.
std::vector<long> SplitWords(char *text, long length, long *used) {
  std::vector<long> words;
  *used = 0;
  long i = 0;
  while (i < length) {
    while (i < length && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= length) break;
    if (text[i] == '#') {
      while (i < length && text[i] != '\n') ++i;
      continue;
    }
    words.push_back(i);
    while (i < length && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    text[i] = '\0';  // at most text[length], the block's spare byte
    *used = ++i;
  }
  return words;
}

}  // namespace

int ReadOptionFile(int *argc, char ***argv, int index) {
  char **old = *argv;
  const char *fileName = old[index + 1];
  long length = 0;
  char *text = ReadWholeFile(fileName, &length);
  long used = 0;
  std::vector<long> words = SplitWords(text, length, &used);
  if (words.empty()) {
    // Nothing to keep: the file adds no argument.
    ServerFree(text);
    text = nullptr;
  } else {
    text = static_cast<char *>(ServerRealloc(text, used));
    if (!text) FatalServerError("Out of memory reallocing option buf\n");
    OptionTexts().push_back({text, used});
  }
  int tail = *argc - (index + 2);
  int count = index + static_cast<int>(words.size()) + tail;
  char **list = static_cast<char **>(ServerAllocOrDie((count + 1) * static_cast<long>(sizeof(char *))));
  int n = 0;
  for (int i = 0; i < index; ++i) list[n++] = old[i];
  for (long offset : words) list[n++] = text + offset;
  for (int i = 0; i < tail; ++i) list[n++] = old[index + 2 + i];
  list[n] = nullptr;
  *argc = count;
  *argv = list;
  return static_cast<int>(words.size());
}

void ExpandConfigOptions(int *argc, char ***argv) {
  // depth[i]: how many option files deep argument i came from.
  std::vector<int> depth(static_cast<size_t>(*argc), 0);
  char **original = *argv;
  // Blocks of an earlier expansion belong to the lists that expansion made.
  OptionTexts().clear();
  int files = 0;
  int i = 1;
  while (i < *argc) {
    char **list = *argv;
    if (std::string_view(list[i]) != "-config" || i + 1 >= *argc) {
      ++i;
      continue;
    }
    int level = depth[static_cast<size_t>(i)] + 1;
    if (level > MaxOptionFileDepth)
      FatalServerError("Option files nested too deeply (more than %d) at %s\n", MaxOptionFileDepth, list[i + 1]);
    if (++files > MaxOptionFiles)
      FatalServerError("Too many option files (more than %d) at %s\n", MaxOptionFiles, list[i + 1]);
    int added = ReadOptionFile(argc, argv, i);
    if (list != original) ServerFree(list);
    FreeUnusedOptionTexts(*argc, *argv);
    depth.erase(depth.begin() + i, depth.begin() + i + 2);
    depth.insert(depth.begin() + i, static_cast<size_t>(added), level);
  }
}
