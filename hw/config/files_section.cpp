// The Files section: font path components gathered into one path in file
// order, and the colour database path.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "device_options.h"
#include "diagnostics.h"
#include "options.h"

char *ConfigFontPath = nullptr;
int FontPathFromFile = 0;
// The RgbPath string in force (replaced by a later RgbPath line).
static char *RgbPathFromFile = nullptr;

static const ConfigKeyword FilesKeywords[] = {
    {ConfigEndSection, "endsection"}, {1040, "fontpath"}, {1041, "rgbpath"}, {-1, nullptr}};

void UnexpectedEndOfSection() { FatalServerError("Unexpected EOF (missing EndSection?)"); }

// Appends a component, after a "," unless the path is empty or ends in one.
static void AppendFontPath(const char *component) {
  if (!ConfigFontPath) {
    ConfigFontPath = ServerCopyStringOrDie(component);
    return;
  }
  size_t old = std::strlen(ConfigFontPath);
  bool comma = old > 0 && ConfigFontPath[old - 1] != ',';
  size_t n = std::strlen(component);
  ConfigFontPath = static_cast<char *>(ServerReallocOrDie(ConfigFontPath, static_cast<long>(old + comma + n + 1)));
  if (comma) ConfigFontPath[old++] = ',';
  std::memcpy(ConfigFontPath + old, component, n + 1);
}

void ParseFilesSection() {
  for (;;) {
    switch (NextConfigToken(FilesKeywords)) {
      case 1040: {
        FontPathFromFile = 1;
        char *component = ExpectConfigString("Font path component expected");
        AppendFontPath(component);
        ServerFree(component);
        break;
      }
      case 1041: {
        char *rgb = ExpectConfigString("RGB path expected");
        if (ColorDatabaseOnCommandLine) {
          ServerFree(rgb);
        } else {
          ServerFree(RgbPathFromFile);
          RgbPathFromFile = rgb;
          ColorDatabasePath = rgb;
        }
        break;
      }
      case ConfigEndSection:
        return;
      case ConfigEndOfFile:
        UnexpectedEndOfSection();
      default:
        ReportConfigError("File section keyword expected");
    }
  }
}
