// The list of block and wakeup handlers run by the wait loop around every
// wait, after and before the screens' own wait hooks.
#pragma once

// The wait loop's time-out (seconds and microseconds, or absent) and read set
// are the wait loop's records; handlers only pass them on or lower them.
struct WaitTime;
struct DescriptorMask;

using BlockHandlerProc = void (*)(void *data, WaitTime **timeout, DescriptorMask *readMask);
using WakeupHandlerProc = void (*)(void *data, int result, DescriptorMask *readMask);

bool AddBlockWakeupHandlers(BlockHandlerProc block, WakeupHandlerProc wakeup, void *data);
void RemoveBlockWakeupHandlers(BlockHandlerProc block, WakeupHandlerProc wakeup, void *data);
void ClearBlockWakeupHandlers();
void RunBlockHandlers(WaitTime **timeout, DescriptorMask *readMask);
void RunWakeupHandlers(int result, DescriptorMask *readMask);
