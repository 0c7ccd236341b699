// WaitForSomething: one round of the server's wait, between dispatcher
// passes.  Runs queued work, fires timers, steps the screen saver, runs the
// block handlers, drains output, polls the sockets, runs the wakeup handlers
// and hands back the ready clients of the highest priority.
#include "wait_loop.h"

#include <bit>
#include <cerrno>

#include "client.h"
#include "client_buffers.h"
#include "connections.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "generation.h"
#include "platform/dos/break_signal.h"
#include "remote_file_daemon.h"
#include "rexec_starter.h"
#include "screen_saver_settings.h"
#include "socket_layer.h"
#include "timers.h"

DescriptorMask WatchedSockets;
DescriptorMask ClientSockets;
DescriptorMask BufferedInputClients;
DescriptorMask IgnoredWithInput;
DescriptorMask SelectReadMask;
DescriptorMask WriteBlockedClients;
bool AnyWriteBlocked = false;
DescriptorMask OutputPendingClients;
bool OutputWaiting = false;
DescriptorMask ListenerSockets;
DescriptorMask DeviceSockets;
DescriptorMask OutputThrottledClients;
int ClientByInputDescriptor[64];

// How long after the saver deadline the saver is next switched on; -1: no
// further step.
static int32_t SaverNextStep = 0;

static WaitTime MillisecondsToWait(uint32_t ms) { return {ms / 1000, (ms % 1000) * 1000}; }
static uint32_t WaitToMilliseconds(const WaitTime &w) { return w.seconds * 1000 + w.microseconds / 1000; }

void LimitWaitTime(WaitTime **wait, uint32_t milliseconds) {
  static WaitTime limit;
  if (!*wait) {
    limit = MillisecondsToWait(milliseconds);
    *wait = &limit;
  } else if (milliseconds < WaitToMilliseconds(**wait)) {
    **wait = MillisecondsToWait(milliseconds);
  }
}

// The stand-in for Ctrl+Alt+Backspace on the host: a break signal ends the
// server as a terminate does.
static void TakeBreakSignal() {
  if (DosTakeBreakRequest()) RequestServerTerminate();
}

// Steps 3 to 5: timers and the screen saver; sets *wait when either wants
// the wait shortened.
static void RunTimersAndSaver(WaitTime &storage, WaitTime *&wait) {
  wait = nullptr;
  if (!SaverTimeout && !FirstPendingTimer()) return;
  uint32_t now = CurrentMilliseconds();
  RunDueTimersAt(now);
  if (ServerTimer *first = FirstPendingTimer()) {
    storage = MillisecondsToWait(first->expiry - now);
    wait = &storage;
  }
  if (!SaverTimeout) return;
  int32_t remaining = SaverTimeout - int32_t(now - LastDeviceEventTime.milliseconds);
  if (remaining > 0) {
    if (uint32_t(SaverTimeout) < uint32_t(remaining)) remaining = SaverTimeout;
    SaverNextStep = 0;
  } else {
    int32_t since = -remaining;
    if (SaverNextStep >= 0 && SaverNextStep <= since) {
      FreeSpareBuffers();
      SetScreenSaverState(ScreenSaverActivate, 0);
      uint32_t interval = uint32_t(SaverInterval);
      SaverNextStep = interval ? int32_t(interval * ((uint32_t(since) + interval) / interval)) : -1;
    }
    remaining = SaverNextStep - since;
  }
  ServerTimer *first = FirstPendingTimer();
  if (SaverNextStep >= 0 && (!wait || !first || uint32_t(remaining) < first->expiry - now)) {
    storage = MillisecondsToWait(uint32_t(remaining));
    wait = &storage;
  }
}

// Step 14: descriptors that became writable get their output drained.
static void NoteWritable(const DescriptorMask &writable) {
  if (!AnyWriteBlocked || MaskIsEmpty(writable)) return;
  OutputWaiting = true;
  OutputPendingClients = MaskOr(OutputPendingClients, writable);
  WriteBlockedClients = MaskWithout(WriteBlockedClients, writable);
  if (MaskIsEmpty(WriteBlockedClients)) AnyWriteBlocked = false;
}

// Step 17: the ready clients of the highest priority, lowest descriptor
// first.
static int CollectReadyClients(const DescriptorMask &readable, int *readyList) {
  int count = 0;
  int32_t best = 0;
  for (int word = 0; word < DescriptorMaskWords; word++) {
    // The set bits only, lowest first.
    for (uint32_t bits = readable.words[word]; bits; bits &= bits - 1) {
      const int bit = std::countr_zero(bits);
      int index = ClientByInputDescriptor[word * 32 + bit];
      ClientRecord *client = ClientTable ? ClientTable[index] : nullptr;
      if (!client) continue;
      if (count == 0 || client->priority > best) {
        best = client->priority;
        readyList[0] = index;
        count = 1;
      } else if (client->priority == best) {
        readyList[count++] = index;
      }
    }
  }
  return count;
}

int WaitForSomething(int *readyList) {
  for (;;) {
    RunWorkQueue();
    // Clients whose output backs up are not read until it drains.
    DescriptorMask buffered = MaskWithout(BufferedInputClients, OutputThrottledClients);
    if (!MaskIsEmpty(buffered)) return CollectReadyClients(buffered, readyList);

    WaitTime storage;
    WaitTime *wait;
    RunTimersAndSaver(storage, wait);
    SelectReadMask = MaskWithout(WatchedSockets, OutputThrottledClients);
    PollRemoteFileDaemon();
    PollRexecStart();
    uint32_t daemonLimit = RemoteFileDaemonWaitLimit();
    if (daemonLimit != NoDaemonWaitLimit) LimitWaitTime(&wait, daemonLimit);
    if (RexecStartHasWork()) LimitWaitTime(&wait, 0);
    RunBlockHandlers(&wait, &SelectReadMask);
    if (OutputWaiting) DrainAllClientOutput();
    CloseFailedConnections();

    TakeBreakSignal();
    DescriptorMask writable = WriteBlockedClients;
    int result = -1;
    int error = 0;
    if (GenerationStopBits == 0) {
      errno = 0;
      result = sockets::select(SelectDescriptorCount, &SelectReadMask, AnyWriteBlocked ? &writable : nullptr,
                               nullptr, wait);
      error = errno;
      TakeBreakSignal();
    }
    RunWakeupHandlers(result, &SelectReadMask);

    if (result <= 0) {
      if (GenerationStopBits != 0) return 0;
      ClearMask(writable);
      if (result < 0) {
        if (error == sockets::ErrorBadDescriptor) {
          CheckAllConnections();
          if (MaskIsEmpty(ClientSockets)) return 0;
        } else if (error != sockets::ErrorInterrupted) {
          PrintError("WaitForSomething(): select: errno=%d\n", error);
        }
      }
      if (FirstPendingTimer()) RunDueTimers();
      if (InputIsPending()) return 0;
      continue;
    }

    NoteWritable(writable);
    DescriptorMask devices = MaskAnd(SelectReadMask, DeviceSockets);
    DescriptorMask clients = MaskAnd(SelectReadMask, ClientSockets);
    uint32_t listeners = SelectReadMask.words[0] & ListenerSockets.words[0];
    if (listeners) AppendWork(AcceptNewConnections, nullptr, reinterpret_cast<void *>(uintptr_t(listeners)));
    if (MaskIsEmpty(devices) && MaskIsEmpty(clients)) continue;
    return CollectReadyClients(clients, readyList);
  }
}
