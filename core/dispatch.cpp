// The dispatch loop of a server generation: waits for ready clients, serves
// each its whole buffered requests through its request vector, reports
// failures as X errors, and keeps the current server time.
#include "dispatch.h"

#include "allocator.h"
#include "client_buffers.h"
#include "core_utilities.h"
#include "device_startup.h"
#include "event_writing.h"
#include "extension.h"
#include "generation.h"
#include "screen.h"
#include "selections.h"
#include "timers.h"
#include "wait_loop.h"
#include "window.h"

ServerTime CurrentServerTime;
ClientRecord *CurrentClient = nullptr;
ServerGrab ServerGrabState = ServerGrab::None;

// Until the input queue names its words (or after it takes them back), two
// equal words: nothing is pending, and the test per request needs no null
// check.
static volatile uint32_t NoInputWords[2];
static volatile uint32_t *InputCheckFirst = &NoInputWords[0];
static volatile uint32_t *InputCheckSecond = &NoInputWords[1];

// The room the ready list needs: every descriptor a client can have.
constexpr int ReadyListSize = 64;

void SetInputCheckPointers(volatile uint32_t *first, volatile uint32_t *second) {
  const bool named = first && second;
  InputCheckFirst = named ? first : &NoInputWords[0];
  InputCheckSecond = named ? second : &NoInputWords[1];
}

bool InputIsPending() { return *InputCheckFirst != *InputCheckSecond; }

static void ProcessInputIfPending() {
  if (!InputIsPending()) return;
  ProcessQueuedInput();
  DrainUrgentOutput();
}

static ServerTime ClockTime() {
  ServerTime now = {CurrentServerTime.months, CurrentMilliseconds()};
  if (now.milliseconds < CurrentServerTime.milliseconds) now.months++;
  return now;
}

void RefreshCurrentTime() {
  ServerTime now = ClockTime();
  if (InputIsPending()) ProcessQueuedInput();
  if (TimeStampOrder(now, CurrentServerTime) == 1) CurrentServerTime = now;
}

void RefreshTimeIfIdle() {
  ServerTime now = ClockTime();
  if (!InputIsPending()) CurrentServerTime = now;
}

void ForgetCachedResource(uint32_t id) {
  if (!ClientTable || !ClientTable[ClientIndexOfId(id)]) return;
  WindowRecord *root = RootWindows ? RootWindows[0] : nullptr;
  for (int i = 0; i < ClientTableEnd; i++) {
    ClientRecord *client = ClientTable[i];
    if (!client) continue;
    if (client->cachedDrawableId == id) {
      client->cachedDrawable = root ? &root->drawable : nullptr;
      client->cachedDrawableId = root ? root->drawable.id : 0;
      // The cached GC was matched with the drawable that went, not with the
      // root: the pair would pass a GC of another depth or screen unchecked.
      client->cachedGC = nullptr;
      client->cachedGCId = 0;
    } else if (client->cachedGCId == id) {
      client->cachedGC = nullptr;
      client->cachedGCId = 0;
    }
  }
}

void ReportClientError(ClientRecord *client, int majorOpcode, int minorOpcode, uint32_t value, int errorCode) {
  WireError packet = {};
  packet.type = EventError;
  packet.errorCode = uint8_t(errorCode);
  packet.sequence = uint16_t(client->sequence);
  packet.resourceId = value;
  packet.minorOpcode = uint16_t(minorOpcode);
  packet.majorOpcode = uint8_t(majorOpcode);
  WriteClientEvents(client, 1, reinterpret_cast<WireEvent *>(&packet));
}

// One request: its result, BadLength for an oversized one.  An error the
// handler reports without a value (BadLength, BadAlloc) carries 0, never a
// value left from an earlier request.
static int RunOneRequest(ClientRecord *client, int size) {
  client->sequence++;
  client->errorValue = 0;
  if (uint32_t(size) > MaxRequestBytes) return ErrorBadLength;
  return client->requestVector[client->requestBuffer[0]](client);
}

// Serves one client until it has no whole request, yields, fails or errs.
static void ServeClient(ClientRecord *client) {
  YieldFlag = false;
  CurrentClient = client;
  for (;;) {
    ProcessInputIfPending();
    int size = client->ReadRequest(client);
    if (size == 0) return;
    if (size < 0) {
      ShutDownClient(client);
      return;
    }
    int error = RunOneRequest(client, size);
    if (error == 0) {
      if (YieldFlag) return;
      continue;
    }
    if (client->closeRequested) {
      ShutDownClient(client);
    } else {
      int major = client->requestBuffer[0];
      ReportClientError(client, major, MinorOpcodeForError(client) & 0xFFFF, client->errorValue, error);
    }
    return;
  }
}

// One pass over the ready list, last entry first.
static void ServeReadyClients(const int *readyList, int count) {
  for (int i = count - 1; i >= 0 && GenerationStopBits == 0; i--) {
    ClientRecord *client = ClientTable[readyList[i]];
    // Killed earlier in this pass: its record is freed, or kept without a
    // connection when its close-down mode retains its resources.
    if (!client || client->gone) continue;
    if (ServerGrabState == ServerGrab::HeldThisPass) {
      ServerGrabState = ServerGrab::Held;
      return;
    }
    ServeClient(client);
    DrainAllClientOutput();
  }
}

void RunDispatchLoop() {
  NextClientIndex = 1;
  ClearSelections();
  EstablishedClientCount = 0;
  int *readyList = static_cast<int *>(ServerAlloc(ReadyListSize * long(sizeof(int))));
  if (!readyList) return;
  while (GenerationStopBits == 0) {
    ProcessInputIfPending();
    int count = WaitForSomething(readyList);
    ServeReadyClients(readyList, count);
    GenerationStopBits &= ~GenerationStopPriority;
  }
  ShutDownAllClients();
  ServerFree(readyList);
  GenerationStopBits &= ~GenerationStopReset;
}
