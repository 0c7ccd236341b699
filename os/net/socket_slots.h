// What the socket layer's files share: slot lookup and the debug messages.
#pragma once
#include "socket_layer.h"

namespace sockets {

// The slot of a descriptor in 0..49, or null.
SocketSlot *SlotOf(int descriptor);
// The lowest free descriptor from 3 to 48, or -1.
int FreeDescriptor();
void ClearSlot(SocketSlot &slot);
// Sets errno and returns -1.
int Fail(int error);
void Debug(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sockets
