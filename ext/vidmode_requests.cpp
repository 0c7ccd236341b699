// The Tessary-VidModeExtension requests on a screen's driver record: the
// current mode line read and changed (checked against the monitor and the
// driver before the driver programs it), the monitor's description, the
// switch to the adjacent mode and the two power-saving delays.
#include <algorithm>
#include <cstring>
#include <vector>

#include "allocator.h"
#include "config_records.h"
#include "device_startup.h"
#include "ext/extension_requests.h"
#include "ext/vidmode.h"
#include "mode_validation.h"
#include "screen.h"
#include "screen_driver.h"
#include "viewport.h"

namespace {

// Each request on a screen first goes through one shared check, which turns the screen number into
// the driver record holding the modes, the monitor and the power-saving delays, and then checks
// its own exact length. Readers fill a fixed reply and send any lists after it. A mode change
// passes three stages: the order of the timings is checked, a copy of the mode is judged, and only
// then is the live mode overwritten and programmed, with a way back if that fails. The extension's
// own errors are offsets from VidMode.errorBase, which start-up sets.
struct ModeLineReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t dotClock;
  uint16_t timings[8];
  uint32_t flags;
  uint32_t privateSize;
};
static_assert(sizeof(ModeLineReply) == 36);

struct MonitorReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint8_t vendorLength, modelLength, horizontalCount, verticalCount;
  uint32_t bandwidth;
  uint8_t pad[16];
};
static_assert(sizeof(MonitorReply) == WirePacketSize);

struct PowerSaveReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t suspendTime, offTime;
  uint8_t pad[16];
};
static_assert(sizeof(PowerSaveReply) == WirePacketSize);

// hdisplay, hsyncstart, hsyncend, htotal, vdisplay, vsyncstart, vsyncend,
// vtotal, in that order.
struct Timings {
  uint16_t t[8];
};

// Both the count and the pointer are needed; a mode with only one of them counts as having no
// private words.
bool HasPrivateData(const ModeLine *mode) { return mode->privateSize > 0 && mode->privateSettings; }

// Each value is at least the one before it on its axis; no display size
// and no total is 0 (a monitor check cannot judge a total of 0).
int CheckTimings(ClientRecord *client, const Timings &timings) {
  const uint16_t *t = timings.t;
  // Axis 0 is the horizontal group and 4 the vertical one. Timings of 640, 656, 752, 800 pass;
  // 640, 630 fails with 630 as the bad value. The inner loop starts one past the display size, so
  // the vertical size is not compared with the horizontal total.
  for (int axis = 0; axis < 8; axis += 4) {
    if (t[axis] == 0) return FailRequest(client, ErrorBadValue, 0);
    if (t[axis + 3] == 0) return FailRequest(client, ErrorBadValue, 0);
    for (int i = axis + 1; i < axis + 4; i++)
      if (t[i] < t[i - 1]) return FailRequest(client, ErrorBadValue, t[i]);
  }
  return ErrorSuccess;
}

// Only the timings and flags change; the mode's other fields, its clock among them, stay as they
// were.
void SetTimings(ModeLine *mode, const Timings &timings, int32_t flags) {
  const uint16_t *t = timings.t;
  mode->hDisplay = t[0], mode->hSyncStart = t[1], mode->hSyncEnd = t[2], mode->hTotal = t[3];
  mode->vDisplay = t[4], mode->vSyncStart = t[5], mode->vSyncEnd = t[6], mode->vTotal = t[7];
  mode->flags = flags;
}

// The CRTC values follow the timings; a doublescan mode scans each line
// twice.
void SetCrtcValues(ModeLine *mode) {
  mode->crtcHDisplay = mode->hDisplay, mode->crtcHSyncStart = mode->hSyncStart;
  mode->crtcHSyncEnd = mode->hSyncEnd, mode->crtcHTotal = mode->hTotal;
  mode->crtcVDisplay = mode->vDisplay, mode->crtcVSyncStart = mode->vSyncStart;
  mode->crtcVSyncEnd = mode->vSyncEnd, mode->crtcVTotal = mode->vTotal;
  mode->crtcHAdjusted = mode->crtcVAdjusted = 0;
  // The flags must already be the new ones, so SetTimings comes first. A 200-line doublescan mode
  // gets a crtcVDisplay of 400. The values are copied afresh from the timings on each call, so the
  // doubling does not build up.
  if (mode->flags & ModeDoubleScan) {
    mode->crtcVDisplay *= 2, mode->crtcVSyncStart *= 2, mode->crtcVSyncEnd *= 2, mode->crtcVTotal *= 2;
    mode->crtcVAdjusted = 1;
  }
}

// The monitor and the driver judge a copy of the mode with the new timings
// (and private words, when the mode has them).
int CheckCandidate(ScreenDriver *driver, const ModeLine *mode, const Timings &timings, int32_t flags,
                   const uint32_t *privateWords) {
  ModeLine candidate = *mode;
  SetTimings(&candidate, timings, flags);
  if (HasPrivateData(mode)) {
    long bytes = long(mode->privateSize) * 4;
    // The copy gets words of its own, so that judging new ones leaves those of the running mode
    // untouched.
    candidate.privateSettings = static_cast<int32_t *>(ServerAlloc(bytes));
    if (!candidate.privateSettings) return ErrorBadAlloc;
    // When the request brings no words, the mode's present ones are judged with the new timings.
    std::memcpy(candidate.privateSettings, privateWords ? static_cast<const void *>(privateWords) : mode->privateSettings,
                size_t(bytes));
  }
  int error = ErrorSuccess;
  // The monitor is asked first: 1 is a horizontal fault and 2 a vertical one. On any other answer
  // the driver has the last word.
  switch (CheckModeAgainstMonitor(driver, &candidate, driver->monitor, 0)) {
    case 1: error = VidMode.errorBase + 1; break;
    case 2: error = VidMode.errorBase + 2; break;
    default:
      if (!driver->ValidMode(&candidate)) error = VidMode.errorBase + 3;
  }
  ServerFree(candidate.privateSettings);
  return error;
}

// The current mode takes the timings and the hardware is programmed with
// them.  When the hardware cannot run them (a mode wider than the virtual
// screen's lines), the mode gets its old timings back and is programmed
// again with those; false then.
bool ProgramTimings(ScreenDriver *driver, ModeLine *mode, const Timings &timings, int32_t flags,
                    const uint32_t *privateWords) {
  // This keeps the CRTC values and flags as well as the timings, so one assignment brings them all
  // back.
  const ModeLine old = *mode;
  std::vector<int32_t> oldWords;
  bool newWords = HasPrivateData(mode) && privateWords;
  // The saved mode holds only the pointer to its private words, and the new words are written into
  // that same buffer, so the old ones need a copy of their own.
  if (newWords) oldWords.assign(mode->privateSettings, mode->privateSettings + mode->privateSize);
  SetTimings(mode, timings, flags);
  SetCrtcValues(mode);
  if (newWords) std::memcpy(mode->privateSettings, privateWords, size_t(mode->privateSize) * 4);
  if (driver->SwitchMode(mode)) return true;
  *mode = old;
  if (newWords) std::copy(oldWords.begin(), oldWords.end(), mode->privateSettings);
  // The result is not looked at; the caller reports the failure of the new timings either way.
  driver->SwitchMode(mode);
  return false;
}

// A range word: the bounds times 100, truncated and kept within 16 bits.
uint32_t RangeWord(const FrequencyRange &range) {
  // The clamp comes before the conversion, because converting a negative or too large
  // floating-point value to an unsigned integer is undefined. Bounds above 655.35 become 65535.
  auto scaled = [](float v) { return uint32_t(std::clamp(double(v) * 100.0, 0.0, 65535.0)); };
  // The low bound fills the lower half and the high bound the upper: 31.5 to 48 gives 3150 and
  // 4800, or 0x12C00C4E.
  return scaled(range.low) | scaled(range.high) << 16;
}

size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

}  // namespace

int vidModeRequestScreen(ClientRecord *client, int *screen, ScreenDriver **driver) {
  // Two units are the least that hold the screen number at byte 4. Callers check their exact
  // length afterwards, so a bad screen is reported before a wrong length. The two results are set
  // only on success.
  if (client->requestLength < 2) return ErrorBadLength;
  uint16_t number = RequestCard16(client, 4);
  if (number >= ScreenTable.screenCount) return FailRequest(client, ErrorBadValue, number);
  *screen = number;
  *driver = DriverOfScreen(number);
  return ErrorSuccess;
}

int vidModeGetModeLine(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength != 2) return ErrorBadLength;
  // The first mode of the driver's list is the current one.
  const ModeLine *mode = driver->modes;
  // A mode without usable private words reports 0, so the client does not wait for words that
  // never come.
  uint32_t privateSize = HasPrivateData(mode) ? uint32_t(mode->privateSize) : 0;
  // The fixed part is 36 bytes, one 4-byte unit more than the 32 that the length field leaves out;
  // with 3 private words the length is 4.
  auto reply = ReplyFor<ModeLineReply>(client, 1 + privateSize);
  reply.dotClock = uint32_t(ModeDotClock(driver, mode));
  const int32_t values[8] = {mode->hDisplay, mode->hSyncStart, mode->hSyncEnd, mode->hTotal,
                             mode->vDisplay, mode->vSyncStart, mode->vSyncEnd, mode->vTotal};
  for (int i = 0; i < 8; i++) reply.timings[i] = uint16_t(values[i]);
  reply.flags = uint32_t(mode->flags);
  reply.privateSize = privateSize;
  WriteExtensionReply(client, &reply, sizeof reply, "lssssssssll");
  if (privateSize) {
    // A copy: the swapped writer swaps in place.
    std::vector<uint32_t> words(mode->privateSettings, mode->privateSettings + privateSize);
    WriteCard32List(client, int(privateSize * 4), words.data());
  }
  return FinishRequest(client, ErrorSuccess);
}

int vidModeModModeLine(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength < 8) return ErrorBadLength;
  uint32_t privateSize = RequestCard32(client, 28);
  // The fixed part is 8 units, so a request with 4 private words must be 12 long. The sum is made
  // in 64 bits so that a huge count cannot wrap round.
  if (uint64_t(client->requestLength) != 8 + uint64_t(privateSize)) return ErrorBadLength;
  Timings timings;
  for (int i = 0; i < 8; i++) timings.t[i] = RequestCard16(client, 8 + 2 * i);
  auto flags = int32_t(RequestCard32(client, 24));
  if (int error = CheckTimings(client, timings)) return error;
  ModeLine *mode = driver->modes;
  // A mode with private words accepts either none, which keeps its present ones, or exactly as
  // many as it has. For a mode without any, words in the request are carried along but not used.
  if (HasPrivateData(mode) && privateSize && privateSize != uint32_t(mode->privateSize))
    return FailRequest(client, ErrorBadValue, privateSize);
  const uint32_t *privateWords =
      privateSize ? reinterpret_cast<const uint32_t *>(client->requestBuffer + 32) : nullptr;
  // Nothing of the live mode has changed up to here, so a refusal needs no undoing.
  if (int error = CheckCandidate(driver, mode, timings, flags, privateWords)) return error;
  // Hardware that cannot run the timings gives the same error as a driver that finds the mode
  // unsuitable.
  if (!ProgramTimings(driver, mode, timings, flags, privateWords)) return VidMode.errorBase + 3;
  return FinishRequest(client, ErrorSuccess);
}

int vidModeSwitchMode(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength != 2) return ErrorBadLength;
  // The value is read as signed, so 0xFFFF arrives as -1.
  SwitchToAdjacentMode(ScreenTable.screens[screen], RequestInt16(client, 6));
  return FinishRequest(client, ErrorSuccess);
}

int vidModeGetMonitor(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength != 2) return ErrorBadLength;
  const MonitorSection *monitor = driver->monitor;
  const char *vendor = monitor->vendor ? monitor->vendor : "";
  const char *model = monitor->model ? monitor->model : "";
  // The reply has one byte for each name's length, so longer names are cut to 255 bytes.
  size_t vendorLength = std::min<size_t>(std::strlen(vendor), 255);
  size_t modelLength = std::min<size_t>(std::strlen(model), 255);
  // The limited counts drive both the loops and the reply, so the client is told exactly as many
  // ranges as it is sent.
  int horizontal = std::clamp(monitor->hRangeCount, 0, MaxMonitorRanges);
  int vertical = std::clamp(monitor->vRangeCount, 0, MaxMonitorRanges);
  std::vector<uint32_t> ranges;
  for (int i = 0; i < horizontal; i++) ranges.push_back(RangeWord(monitor->hRanges[i]));
  for (int i = 0; i < vertical; i++) ranges.push_back(RangeWord(monitor->vRanges[i]));
  std::vector<uint8_t> names(vendor, vendor + vendorLength);
  // Each name is padded by itself, so the model starts on a 4-byte boundary. Names of 3 and 5
  // letters take 4 + 8 = 12 bytes, or 3 units; with three ranges the reply length is 6.
  names.resize(Padded(vendorLength), 0);
  names.insert(names.end(), model, model + modelLength);
  names.resize(Padded(vendorLength) + Padded(modelLength), 0);

  auto reply = ReplyFor<MonitorReply>(client, uint32_t(ranges.size() + names.size() / 4));
  reply.vendorLength = uint8_t(vendorLength);
  reply.modelLength = uint8_t(modelLength);
  reply.horizontalCount = uint8_t(horizontal);
  reply.verticalCount = uint8_t(vertical);
  // The bandwidth is multiplied by a million and held within 32 bits, so anything above about
  // 4294.97 is sent as the largest value.
  reply.bandwidth = uint32_t(std::clamp(double(monitor->bandwidth) * 1e6, 0.0, 4294967295.0));
  WriteExtensionReply(client, &reply, sizeof reply, "bbbbl");
  // Ranges go before names, horizontal before vertical, and the client tells them apart by the
  // counts. They need the 32-bit list writer for swapping; the names are plain bytes.
  if (!ranges.empty()) WriteCard32List(client, int(ranges.size() * 4), ranges.data());
  if (!names.empty()) client->WriteOutput(client, int(names.size()), names.data());
  return FinishRequest(client, ErrorSuccess);
}

int vidModeGetPowerSaveTimes(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength != 2) return ErrorBadLength;
  auto reply = ReplyFor<PowerSaveReply>(client, 0);
  reply.suspendTime = uint32_t(driver->suspendTime);
  reply.offTime = uint32_t(driver->offTime);
  WriteExtensionReply(client, &reply, sizeof reply, "ll");
  return FinishRequest(client, ErrorSuccess);
}

// The delays are only stored in the driver record, where vidModeGetPowerSaveTimes reads them back;
// no driver procedure is called here. Both are replaced together, so a client that wants to change
// one must send the other again.
int vidModeSetPowerSaveTimes(ClientRecord *client) {
  int screen;
  ScreenDriver *driver;
  if (int error = vidModeRequestScreen(client, &screen, &driver)) return error;
  if (client->requestLength != 4) return ErrorBadLength;
  driver->suspendTime = int32_t(RequestCard32(client, 8));
  driver->offTime = int32_t(RequestCard32(client, 12));
  return FinishRequest(client, ErrorSuccess);
}
