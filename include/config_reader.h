// The lexical layer under the configuration section parsers: opening
// corvane.cfg, tokens, keyword tables, numbers, font-path checks and the
// configuration error report.
#pragma once
#include <cstdint>
#include <cstdio>


// Token values of NextConfigToken besides a keyword table's own tokens.
constexpr int ConfigNumber = 10000;
constexpr int ConfigString = 10001;
constexpr int ConfigSection = 10002;
constexpr int ConfigSubSection = 10003;
constexpr int ConfigEndSection = 10004;
constexpr int ConfigEndSubSection = 10005;
constexpr int ConfigIdentifier = 10006;
constexpr int ConfigVendorName = 10007;
constexpr int ConfigDash = 10008;
constexpr int ConfigComma = 10009;
constexpr int ConfigEndOfFile = -1;
constexpr int ConfigUnknownWord = -2;

// One keyword table entry; a table ends with an entry whose token is -1.
struct ConfigKeyword {
  int token;
  const char *name;
};

constexpr int ConfigLineSize = 1024;
// Room for the -tesyconfig path (at most 79 characters) and for a library
// directory of any length the runtime accepts.
constexpr int ConfigPathSize = 1024;

struct ConfigReader {
  std::FILE *file;
  char line[ConfigLineSize];
  int readPosition;
  int tokenStart;
  int lineNumber;
  char text[ConfigLineSize];
  bool hasPending;
  int pendingToken;
  bool atEnd;
  int32_t integerValue;
  double floatingValue;
  char *stringValue;  // the last string's copy until a parser takes it
  char path[ConfigPathSize];
};

// The reader of the file being read (null outside ReadConfiguration(0)).
extern ConfigReader *ActiveConfigReader;

// Creates and releases the reader (buffers emptied).
ConfigReader *CreateConfigReader();
void ReleaseConfigReader(ConfigReader *reader);

// Finds and opens corvane.cfg (unless the reader's file is open already) and
// sends diagnostics to corvane.log.
void OpenConfigFile(ConfigReader *reader);

int NextConfigToken(const ConfigKeyword *table);
void PushBackConfigToken(int token);
int LookupConfigKeyword(const ConfigKeyword *table);
const char *ConfigTokenName(const ConfigKeyword *table, int token);
int DriverIndexForToken(int token);
int32_t ParseConfigNumber(const char *text);

// The values of the last number and string tokens.  TakeConfigString hands
// the string's copy to the caller, who keeps or frees it (ServerFree).
int32_t ConfigInteger();
double ConfigFloat();
char *TakeConfigString();
// The last string's contents, still owned by the reader.
const char *ConfigText();

char *NextCommaItem(char **cursor);
char *ValidateFontPath(char *path);

[[noreturn]] void ReportConfigError(const char *message);

// Keyword tables shared between parsers.
extern const ConfigKeyword ConfigTopLevelKeywords[];

// A value the parser requires: the next token must be a string (a number),
// else ReportConfigError(message).
char *ExpectConfigString(const char *message);
int32_t ExpectConfigInteger(const char *message);
double ExpectConfigFloat(const char *message);
// ExpectConfigString into a field, freeing the string it held.
void ReplaceWithConfigString(char *&field, const char *message);
// A number or string of kHz from a value given in MHz.
int32_t ConfigMegahertzToKilohertz(double megahertz);
