// The block and wakeup handlers run around every wait of the wait loop,
// together with each screen's wait hooks.  Handlers may remove themselves or
// others while the list is being run; such removals wait for the run's end.
#include "block_wakeup.h"

#include "allocator.h"
#include "screen.h"

namespace {

struct BlockWakeupEntry {
  BlockHandlerProc block;
  WakeupHandlerProc wakeup;
  void *data;
  bool deleted;
};

BlockWakeupEntry *handlers;
int handlerCount;
int handlerCapacity;
int runDepth;
bool handlerDeleted;

void RemoveAt(int at) {
  for (int i = at + 1; i < handlerCount; i++) handlers[i - 1] = handlers[i];
  handlerCount -= 1;
}

void RemoveDeferred() {
  if (!handlerDeleted) return;
  for (int i = 0; i < handlerCount;) {
    if (handlers[i].deleted)
      RemoveAt(i);
    else
      i++;
  }
  handlerDeleted = false;
}

}  // namespace

bool AddBlockWakeupHandlers(BlockHandlerProc block, WakeupHandlerProc wakeup, void *data) {
  if (handlerCount == handlerCapacity) {
    auto *grown = static_cast<BlockWakeupEntry *>(
        ServerRealloc(handlers, long(handlerCapacity + 1) * long(sizeof(BlockWakeupEntry))));
    if (!grown) return false;
    handlers = grown;
    handlerCapacity += 1;
  }
  handlers[handlerCount++] = {block, wakeup, data, false};
  return true;
}

void RemoveBlockWakeupHandlers(BlockHandlerProc block, WakeupHandlerProc wakeup, void *data) {
  for (int i = 0; i < handlerCount; i++) {
    BlockWakeupEntry &e = handlers[i];
    if (e.block != block || e.wakeup != wakeup || e.data != data || e.deleted) continue;
    if (runDepth > 0) {
      e.deleted = true;
      handlerDeleted = true;
    } else {
      RemoveAt(i);
    }
    return;
  }
}

void ClearBlockWakeupHandlers() {
  ServerFree(handlers);
  handlers = nullptr;
  handlerCount = 0;
  handlerCapacity = 0;
  handlerDeleted = false;
}

void RunBlockHandlers(WaitTime **timeout, DescriptorMask *readMask) {
  runDepth += 1;
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    if (screen->BeforeWaitHook) screen->BeforeWaitHook(i, screen->beforeWaitData, timeout, readMask);
  }
  // Handlers added meanwhile run too; the array may move, so index afresh.
  for (int i = 0; i < handlerCount; i++) handlers[i].block(handlers[i].data, timeout, readMask);
  RemoveDeferred();
  runDepth -= 1;
}

void RunWakeupHandlers(int result, DescriptorMask *readMask) {
  runDepth += 1;
  for (int i = handlerCount - 1; i >= 0; i--)
    if (!handlers[i].deleted) handlers[i].wakeup(handlers[i].data, result, readMask);
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    if (screen->AfterWaitHook) screen->AfterWaitHook(i, screen->afterWaitData, result, readMask);
  }
  RemoveDeferred();
  runDepth -= 1;
}
