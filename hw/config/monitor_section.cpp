// The Monitor section: one MonitorSection record per section, with the
// monitor's names, bandwidth, sync ranges and gamma; its modes are read by
// the mode parsers beside this file.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "device_options.h"
#include "diagnostics.h"

// Turns each Monitor section into a record at the end of a growing array. ParseMonitorSection adds
// a zeroed record, then passes each keyword token to ParseMonitorKeyword, whose helpers read the
// values after it. Frequencies may carry a unit word, which UnitFactor turns into a scale; a token
// read too far is pushed back for the section loop. Gamma is the exception: it goes to three
// global exponents, not into the record.
MonitorSection *MonitorSections = nullptr;
int MonitorSectionCount = 0;

// ParseMonitorKeyword tests these values in one switch with the shared Config tokens, so a new
// value must differ from all of those.
enum MonitorToken {
  DisplaySize = 1060, ModeLineWord = 1061, ModelName = 1062, Bandwidth = 1063, HorizSync = 1064,
  VertRefresh = 1065, ModeWord = 1066, Gamma = 1067
};

static const ConfigKeyword MonitorKeywords[] = {
    {ConfigEndSection, "endsection"}, {ConfigIdentifier, "identifier"}, {ConfigVendorName, "vendorname"},
    {ModelName, "modelname"},         {ModeLineWord, "modeline"},       {DisplaySize, "displaysize"},
    {Bandwidth, "bandwidth"},         {HorizSync, "horizsync"},         {VertRefresh, "vertrefresh"},
    {ModeWord, "mode"},               {Gamma, "gamma"},                 {-1, nullptr}};

enum UnitToken { UnitHz = 1001, UnitKhz = 1002, UnitMhz = 1003 };
static const ConfigKeyword UnitKeywords[] = {{UnitHz, "hz"}, {UnitKhz, "khz"}, {UnitMhz, "mhz"}, {-1, nullptr}};

// The reallocation may move the whole array, so a pointer or reference to an earlier record must
// not be kept across this call.
static MonitorSection &AppendMonitorSection() {
  MonitorSections = static_cast<MonitorSection *>(
      ServerReallocOrDie(MonitorSections, static_cast<long>((MonitorSectionCount + 1) * sizeof(MonitorSection))));
  MonitorSection &m = MonitorSections[MonitorSectionCount++];
  // Zeroing makes both range counts start at 0, which ParseRanges relies on when it appends.
  std::memset(&m, 0, sizeof m);
  return m;
}

// The factor of a unit word (hz, khz, mhz); any other token is handed back.
static double UnitFactor(int token, const double factors[3]) {
  // The unit tokens are consecutive, so the difference is the index: UnitMhz gives 1003 - 1001 =
  // 2, the last factor.
  if (token >= UnitHz && token <= UnitMhz) return factors[token - UnitHz];
  PushBackConfigToken(token);
  return 1.0;
}

static void ParseBandwidth(MonitorSection &m) {
  // Bandwidth is stored in MHz, also the meaning of a bare number: 25175 khz becomes 25.175.
  static const double factors[3] = {0.000001, 0.001, 1.0};
  double value = ExpectConfigFloat("Bandwidth number expected");
  m.bandwidth = static_cast<float>(value * UnitFactor(NextConfigToken(UnitKeywords), factors));
}

struct RangeMessages {
  const char *value;
  const char *upper;
  const char *tooMany;
};

// Intervals "low[-high]" separated by ","; then an optional unit for them all.
static void ParseRanges(int32_t &count, FrequencyRange *ranges, const RangeMessages &text,
                        const double factors[3]) {
  // A repeated keyword appends to the earlier intervals. Remembering the old count keeps those,
  // already scaled by their own line's unit, from being scaled again.
  int first = count;
  int token;
  do {
    if (NextConfigToken(nullptr) != ConfigNumber) ReportConfigError(text.value);
    float low = static_cast<float>(ConfigFloat());
    // A value without a dash becomes an interval whose two ends are equal.
    float high = low;
    token = NextConfigToken(UnitKeywords);
    if (token == ConfigDash) {
      if (NextConfigToken(nullptr) != ConfigNumber) ReportConfigError(text.upper);
      high = static_cast<float>(ConfigFloat());
      token = NextConfigToken(UnitKeywords);
    }
    if (count >= MaxMonitorRanges) ReportConfigError(text.tooMany);
    // The upper end comes first in FrequencyRange: "31.5, 35-38" stores {31.5, 31.5} and {38, 35}.
    ranges[count++] = FrequencyRange{high, low};
  } while (token == ConfigComma);
  // The unit is known only after the last interval, so scaling waits until here. A unit also ends
  // the list: a comma after it is left to the section loop, which reports it as no keyword.
  double factor = UnitFactor(token, factors);
  for (int i = first; i < count; i++) {
    ranges[i].high = static_cast<float>(ranges[i].high * factor);
    ranges[i].low = static_cast<float>(ranges[i].low * factor);
  }
}

static void ParseHorizSync(MonitorSection &m) {
  // Horizontal ranges are kept in kHz, so 31500 hz becomes 31.5 and a bare 31.5 stays as it is.
  static const double factors[3] = {0.001, 1.0, 1000.0};
  static const RangeMessages text = {"Horizontal sync value expected", "Upperbound for horizontal sync value expected",
                                     "Sorry. Too many horizontal sync intervals."};
  ParseRanges(m.hRangeCount, m.hRanges, text, factors);
}

static void ParseVertRefresh(MonitorSection &m) {
  // Vertical ranges are kept in Hz, so 0.06 khz becomes 60 and a bare 60 stays 60.
  static const double factors[3] = {1.0, 1000.0, 1000000.0};
  static const RangeMessages text = {"Vertical refresh value expected", "Upperbound for vertical refresh value expected",
                                     "Sorry. Too many vertical refresh intervals."};
  ParseRanges(m.vRangeCount, m.vRanges, text, factors);
}

static const char GammaMessage[] =
    "gamma correction value(s) expected\n either one value or three r/g/b values with 0.1 <= gamma <= 10";

static double GammaValue(int token) {
  if (token != ConfigNumber) ReportConfigError(GammaMessage);
  double g = ConfigFloat();
  if (g < 0.1 || g > 10.0) ReportConfigError(GammaMessage);
  return g;
}

static void ParseGamma() {
  double g = GammaValue(NextConfigToken(nullptr));
  // The exponent is the reciprocal, so gamma 2.0 gives 0.5. One value serves all three colours
  // until a second number follows; being global, a later section's gamma replaces it.
  RedGammaExponent = GreenGammaExponent = BlueGammaExponent = 1.0 / g;
  // The next token may already be the following keyword, hence the Monitor table here and the
  // push-back below. If it is a number, a third one must follow.
  int token = NextConfigToken(MonitorKeywords);
  if (token != ConfigNumber) {
    PushBackConfigToken(token);
    return;
  }
  GreenGammaExponent = 1.0 / GammaValue(token);
  BlueGammaExponent = 1.0 / GammaValue(NextConfigToken(nullptr));
}

static bool ParseMonitorKeyword(MonitorSection &m, int token) {
  switch (token) {
    case ConfigIdentifier: ReplaceWithConfigString(m.identifier, "identifier name expected"); break;
    case ConfigVendorName: ReplaceWithConfigString(m.vendor, "vendor name expected"); break;
    case ModelName: ReplaceWithConfigString(m.model, "model name expected"); break;
    case ModeLineWord: ParseModeLine(&m); break;
    case ModeWord: ParseModeEntry(&m); break;
    case Bandwidth: ParseBandwidth(m); break;
    case HorizSync: ParseHorizSync(m); break;
    case VertRefresh: ParseVertRefresh(m); break;
    case Gamma: ParseGamma(); break;
    default: return false;
  }
  return true;
}

void ParseMonitorSection() {
  // The record is counted before any keyword is read, so even an empty section leaves one.
  AppendMonitorSection();
  MonitorSection &m = MonitorSections[MonitorSectionCount - 1];
  for (;;) {
    int token = NextConfigToken(MonitorKeywords);
    if (token == ConfigEndSection) return;
    if (token == ConfigEndOfFile) FatalServerError("Unexpected EOF. Missing EndSection?");
    if (!ParseMonitorKeyword(m, token)) ReportConfigError("Monitor section keyword expected");
  }
}
