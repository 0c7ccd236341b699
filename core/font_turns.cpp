// Font work in turns: a font request that makes many calls into the font
// library makes them in shares of a turn of the wait loop.  Between its
// shares its client sleeps, the other clients are served, and the next
// share runs from the work queue.  Work for a client that goes stops; what
// the library still holds for it is finished in later shares.
#include "allocator.h"
#include "block_wakeup.h"
#include "client.h"
#include "client_connections.h"
#include "client_sleep.h"
#include "font_internal.h"
#include "timers.h"
#include "wait_loop.h"
#include "work_queue.h"

namespace {

// A share lasts this long at most (after one library call at least), so
// that the other clients' round trips stay short while one client lists
// or opens fonts.
constexpr uint32_t FontShareMilliseconds = 10;

struct FontTurn {
  FontTurn *next;
  ClientRecord *client;  // asleep for the work; null once it has gone
  const FontTurnProcs *procs;
  void *closure;
};

struct FontTurnState {
  FontTurn *waiting = nullptr;  // for the next turn, in the order they came
  FontTurn **waitingTail = &waiting;
  bool queued = false;   // the turns are on the work queue
  bool awake = false;    // the wait loop is kept from blocking
  bool finishing = false;  // the generation ends: every share runs to the end
};

FontTurnState Turns;

// The client's sleep is the turns' own: nothing else wakes it.
bool LeaveToTurns(ClientRecord *, void *) { return true; }

void KeepLoopAwake(void *, WaitTime **timeout, DescriptorMask *) {
  if (Turns.waiting) LimitWaitTime(timeout, 0);
}
void NoWakeup(void *, int, DescriptorMask *) {}

void LetLoopSleep() {
  if (!Turns.awake) return;
  RemoveBlockWakeupHandlers(KeepLoopAwake, NoWakeup, nullptr);
  Turns.awake = false;
}

FontTurn *TakeWaiting() {
  FontTurn *due = Turns.waiting;
  Turns.waiting = nullptr;
  Turns.waitingTail = &Turns.waiting;
  return due;
}

// A sleeping client is not read, so a reset is found here: its work stops
// and it closes now.
bool StoppedForBrokenConnection(ClientRecord *client, const FontTurnProcs *procs, void *closure) {
  ForgetSleepingClient(client);
  const bool over = procs->stop(closure);
  ShutDownClient(client);
  return over;
}

void RunTurns(FontTurn *due) {
  while (FontTurn *turn = due) {
    due = turn->next;
    const FontTurnProcs *procs = turn->procs;
    ClientRecord *client = turn->client;
    void *closure = turn->closure;
    ServerFree(turn);
    if (client && ClientConnectionBroken(client)) {
      if (StoppedForBrokenConnection(client, procs, closure)) continue;
      client = nullptr;
    }
    procs->run(client, closure);
  }
}

bool RunFontTurns(ClientRecord *, void *) {
  RunTurns(TakeWaiting());
  if (Turns.waiting) return false;
  Turns.queued = false;
  LetLoopSleep();
  return true;
}

}  // namespace

FontShare BeginFontShare() { return {CurrentMilliseconds()}; }

bool FontShareUsed(const FontShare &share) {
  return !Turns.finishing && CurrentMilliseconds() - share.began >= FontShareMilliseconds;
}

bool QueueFontTurn(ClientRecord *client, const FontTurnProcs *procs, void *closure, bool *slept) {
  if (Turns.finishing) return false;
  auto *turn = static_cast<FontTurn *>(ServerAlloc(sizeof(FontTurn)));
  if (!turn) return false;
  if (!Turns.queued && !(Turns.queued = AppendWork(RunFontTurns, nullptr, nullptr))) {
    ServerFree(turn);
    return false;
  }
  if (client && !IsClientSleeping(client) && !PutClientToSleep(client, LeaveToTurns, nullptr)) {
    ServerFree(turn);
    return false;
  }
  if (client && slept) *slept = true;
  if (!Turns.awake) Turns.awake = AddBlockWakeupHandlers(KeepLoopAwake, NoWakeup, nullptr);
  *turn = {nullptr, client, procs, closure};
  *Turns.waitingTail = turn;
  Turns.waitingTail = &turn->next;
  return true;
}

void StopFontTurnsOf(ClientRecord *client) {
  for (FontTurn *turn = Turns.waiting; turn; turn = turn->next) {
    if (turn->client != client) continue;
    ForgetSleepingClient(client);
    turn->client = nullptr;
    if (turn->procs->stop(turn->closure)) turn->procs = &FontTurnDone;
  }
}

void FinishFontTurns() {
  Turns.finishing = true;
  while (Turns.waiting) RunTurns(TakeWaiting());
  Turns.finishing = false;
  LetLoopSleep();
}

namespace {

void NothingLeft(ClientRecord *, void *) {}
bool NothingToStop(void *) { return true; }

}  // namespace

const FontTurnProcs FontTurnDone = {.run = NothingLeft, .stop = NothingToStop};
