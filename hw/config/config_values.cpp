// The values that section keywords require: a string or a number, with the
// keyword's own message when the file gives something else.
#include "config_reader.h"

#include "allocator.h"

static void ExpectToken(int wanted, const char *message) {
  if (NextConfigToken(nullptr) != wanted) ReportConfigError(message);
}

char *ExpectConfigString(const char *message) {
  ExpectToken(ConfigString, message);
  return TakeConfigString();
}

void ReplaceWithConfigString(char *&field, const char *message) {
  char *text = ExpectConfigString(message);
  ServerFree(field);
  field = text;
}

int32_t ExpectConfigInteger(const char *message) {
  ExpectToken(ConfigNumber, message);
  return ConfigInteger();
}

double ExpectConfigFloat(const char *message) {
  ExpectToken(ConfigNumber, message);
  return ConfigFloat();
}

int32_t ConfigMegahertzToKilohertz(double megahertz) {
  double khz = megahertz * 1000.0 + 0.5;
  // Out-of-range values (a file's "1e30" cannot occur, but a long digit
  // string can) are held at the int32 limit instead of overflowing.
  if (khz >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(khz);
}
