// The screen-saver requests SetScreenSaver, GetScreenSaver and
// ForceScreenSaver: the saver's settings in seconds on the wire and in
// milliseconds inside, and the forced switch.
#include "options.h"
#include "request_io.h"
#include "screen_saver.h"
#include "wire_layouts.h"

namespace {

struct GetScreenSaverReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t timeout, interval;
  uint8_t preferBlanking, allowExposures;
  uint8_t pad2[18];
};
static_assert(sizeof(GetScreenSaverReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetScreenSaver), 8, sizeof(GetScreenSaverReply),
                              {WIRE_FIELD(GetScreenSaverReply, timeout), WIRE_FIELD(GetScreenSaverReply, interval),
                               WIRE_FIELD(GetScreenSaverReply, preferBlanking),
                               WIRE_FIELD(GetScreenSaverReply, allowExposures)}));

constexpr int DefaultChoice = 2;

// A time in seconds from the wire: a negative one means the default.
int32_t Milliseconds(int16_t seconds, int32_t standard) { return seconds < 0 ? standard : int32_t(seconds) * 1000; }

}  // namespace

int HandleSetScreenSaver(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  const int16_t timeout = int16_t(RequestCard16(client, 4)), interval = int16_t(RequestCard16(client, 6));
  const int blanking = client->requestBuffer[8], exposures = client->requestBuffer[9];
  if (blanking > DefaultChoice) return FailRequest(client, ErrorBadValue, uint32_t(blanking));
  if (exposures > DefaultChoice) return FailRequest(client, ErrorBadValue, uint32_t(exposures));
  if (timeout < -1) return FailRequest(client, ErrorBadValue, uint32_t(timeout));
  if (interval < -1) return FailRequest(client, ErrorBadValue, uint32_t(interval));
  SaverBlanking = blanking == DefaultChoice ? DefaultSaverBlanking : blanking;
  SaverExposures = exposures == DefaultChoice ? DefaultSaverExposures : exposures;
  SaverTimeout = Milliseconds(timeout, DefaultSaverTimeout);
  SaverInterval = Milliseconds(interval, DefaultSaverInterval);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetScreenSaver(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  auto reply = ReplyFor<GetScreenSaverReply>(client, 0);
  reply.timeout = uint16_t(SaverTimeout / 1000);
  reply.interval = uint16_t(SaverInterval / 1000);
  reply.preferBlanking = uint8_t(SaverBlanking);
  reply.allowExposures = uint8_t(SaverExposures);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleForceScreenSaver(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const int mode = client->requestBuffer[1];
  if (mode > 1) return FailRequest(client, ErrorBadValue, uint32_t(mode));
  SetScreenSaverState(ScreenSaverForce, mode);
  return FinishRequest(client, ErrorSuccess);
}
