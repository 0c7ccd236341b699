// The configuration file's tokens: lines read into the reader's buffer, words
// looked up in the keyword table of the parser's place, numbers, strings, the
// one-token push-back, and the error report with its caret line.
#include "config_reader.h"

#include <cstdlib>
#include <cstring>

#include "allocator.h"
#include "diagnostics.h"
#include "dos_glue.h"
#include "platform/dos/runtime.h"
#include "screen_driver.h"

ConfigReader *ActiveConfigReader = nullptr;

const ConfigKeyword ConfigTopLevelKeywords[] = {{ConfigSection, "section"}, {-1, nullptr}};

ConfigReader *CreateConfigReader() {
  auto *reader = static_cast<ConfigReader *>(ServerAllocOrDie(sizeof(ConfigReader)));
  std::memset(reader, 0, sizeof *reader);
  return reader;
}

void ReleaseConfigReader(ConfigReader *reader) {
  if (!reader) return;
  if (reader->file) std::fclose(reader->file);
  ServerFree(reader->stringValue);
  ServerFree(reader);
}

static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads the next line; false at the end of the file.
static bool ReadConfigLine(ConfigReader &r) {
  // 1023 bytes: at most 1022 characters and the terminating NUL.
  if (!r.file || !std::fgets(r.line, ConfigLineSize - 1, r.file)) {
    r.line[0] = '\0';
    r.readPosition = 0;
    r.atEnd = true;
    return false;
  }
  r.lineNumber++;
  r.readPosition = 0;
  r.tokenStart = 0;
  return true;
}

// Skips blanks and comments, reading lines as needed; false at the end.
static bool SkipBlanks(ConfigReader &r) {
  for (;;) {
    char c = r.line[r.readPosition];
    if (c == '\0' || c == '#') {
      if (!ReadConfigLine(r)) return false;
    } else if (IsBlank(c)) {
      r.readPosition++;
    } else {
      return true;
    }
  }
}

int32_t ParseConfigNumber(const char *text) {
  uint32_t base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
    text += 1;
  }
  uint32_t value = 0;
  for (;; text++) {
    uint32_t digit;
    char c = *text;
    if (IsDigit(c)) digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else break;
    if (digit >= base) break;
    value = value * base + digit;  // wraps like 32-bit signed arithmetic
  }
  return static_cast<int32_t>(value);
}

// The decimal reading of a number's text: digits and points only, so a hex
// number's "x" ends it as the runtime's decimal conversion would.
static double DecimalValue(const char *text) {
  char decimal[ConfigLineSize];
  size_t n = 0;
  while (n + 1 < sizeof decimal && (IsDigit(text[n]) || text[n] == '.')) {
    decimal[n] = text[n];
    n++;
  }
  decimal[n] = '\0';
  return std::strtod(decimal, nullptr);
}

static int ScanNumber(ConfigReader &r, char first) {
  bool hex = first == '0' && (r.line[r.readPosition] == 'x' || r.line[r.readPosition] == 'X');
  size_t n = 0;
  r.text[n++] = first;
  for (;;) {
    char c = r.line[r.readPosition];
    bool part = IsDigit(c) || c == '.' || c == 'x' || c == 'X' || (hex && IsHexLetter(c));
    if (!part || n + 1 >= sizeof r.text) break;
    r.text[n++] = c;
    r.readPosition++;
  }
  r.text[n] = '\0';
  r.integerValue = ParseConfigNumber(r.text);
  r.floatingValue = DecimalValue(r.text);
  return ConfigNumber;
}

static int ScanString(ConfigReader &r) {
  size_t n = 0;
  for (;;) {
    char c = r.line[r.readPosition];
    if (c == '\0') break;
    r.readPosition++;
    if (c == '"' || c == '\n') break;
    if (n + 1 < sizeof r.text) r.text[n++] = c;
  }
  r.text[n] = '\0';
  ServerFree(r.stringValue);
  r.stringValue = ServerCopyStringOrDie(r.text);
  return ConfigString;
}

static int LookupWord(const char *word, const ConfigKeyword *table) {
  if (!table) return ConfigUnknownWord;
  for (const ConfigKeyword *k = table; k->token != -1; k++)
    if (std::strcmp(word, k->name) == 0) return k->token;
  return ConfigUnknownWord;
}

static int ScanWord(ConfigReader &r, char first, const ConfigKeyword *table) {
  size_t n = 0;
  char c = first;
  for (;;) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (n + 1 < sizeof r.text) r.text[n++] = c;
    c = r.line[r.readPosition];
    if (c == '\0') break;
    r.readPosition++;
    if (IsBlank(c)) break;
  }
  r.text[n] = '\0';
  return LookupWord(r.text, table);
}

int NextConfigToken(const ConfigKeyword *table) {
  ConfigReader &r = *ActiveConfigReader;
  if (r.atEnd) return ConfigEndOfFile;
  if (r.hasPending) {
    int token = r.pendingToken;
    r.hasPending = false;
    if (token == ConfigNumber || token == ConfigString || token == ConfigDash ||
        token == ConfigComma)
      return token;
    return LookupWord(r.text, table);
  }
  if (!SkipBlanks(r)) return ConfigEndOfFile;
  char first = r.line[r.readPosition++];
  char next = r.line[r.readPosition];
  if ((first == ',' || first == '-') && !IsLetter(next)) {
    r.tokenStart = r.readPosition;
    return first == ',' ? ConfigComma : ConfigDash;
  }
  r.tokenStart = r.readPosition;
  if (IsDigit(first)) return ScanNumber(r, first);
  if (first == '"') return ScanString(r);
  return ScanWord(r, first, table);
}

void PushBackConfigToken(int token) {
  ConfigReader &r = *ActiveConfigReader;
  if (token == ConfigEndOfFile) return;  // the end of the file is sticky anyway
  r.pendingToken = token;
  r.hasPending = true;
}

int LookupConfigKeyword(const ConfigKeyword *table) {
  for (const ConfigKeyword *k = table; k->token != -1; k++)
    if (CompareNoCase(ActiveConfigReader->text, k->name) == 0) return k->token;
  return ConfigUnknownWord;
}

const char *ConfigTokenName(const ConfigKeyword *table, int token) {
  for (const ConfigKeyword *k = table; k->token != -1; k++)
    if (k->token == token) return k->name;
  return "unknown";
}

int DriverIndexForToken(int token) {
  for (int i = 0; ScreenDriverTokens[i] != -1; i++)
    if (ScreenDriverTokens[i] == token) return i;
  return -1;
}

int32_t ConfigInteger() { return ActiveConfigReader->integerValue; }
double ConfigFloat() { return ActiveConfigReader->floatingValue; }
const char *ConfigText() { return ActiveConfigReader->text; }

char *TakeConfigString() {
  ConfigReader &r = *ActiveConfigReader;
  char *s = r.stringValue;
  r.stringValue = nullptr;
  // A string token handed back after its copy was taken: copy it again.
  if (!s) s = ServerCopyStringOrDie(r.text);
  return s;
}

// The caret line: blanks up to the token (tabs to the next multiple of 8
// columns, as a terminal shows the line), then one caret per character.
static void PrintCaretLine(const ConfigReader &r) {
  int length = static_cast<int>(std::strlen(r.line));
  int column = 0;
  for (int i = 0; i <= r.tokenStart - 2 && i < length; i++) {
    int width = r.line[i] == '\t' ? 8 - column % 8 : 1;
    for (int k = 0; k < width; k++) PrintError(" ");
    column += width;
  }
  for (int i = r.tokenStart; i <= r.readPosition; i++) PrintError("^");
}

void ReportConfigError(const char *message) {
  const ConfigReader &r = *ActiveConfigReader;
  PrintError("\nConfig Error: %s:%d\n\n%s", r.path, r.lineNumber, r.line);
  PrintCaretLine(r);
  PrintError("\n%s\n", message);
  DosExit(255);
}
