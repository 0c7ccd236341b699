// The input focus of the keyboard: where key events go, the focus events
// sent when it moves, the focus requests, and what the input side forgets
// of a window that goes away.
#pragma once
#include <cstdint>

#include "server_time.h"
#include "sprite.h"  // NotifyMode, NotifyDetail

struct ClientRecord;
struct InputDevice;
struct WindowRecord;

// The focus window of a device, FollowKeyboard resolved to the core
// keyboard's.
WindowRecord *DeviceFocusWindow(InputDevice *device);
void SendFocusEvent(InputDevice *device, uint8_t type, NotifyMode mode, NotifyDetail detail, WindowRecord *window);
void SendFocusChangeEvents(InputDevice *device, WindowRecord *from, WindowRecord *to, NotifyMode mode);
int SetDeviceFocus(ClientRecord *client, InputDevice *device, uint32_t focusId, int revertTo, uint32_t time,
                   bool followAllowed);

int HandleSetInputFocus(ClientRecord *client);
int HandleGetInputFocus(ClientRecord *client);
