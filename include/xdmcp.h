// The XDMCP display side: asks a display manager to manage this display
// (-query, -broadcast, -indirect), keeps the session alive, and resets or
// ends the server when the session's first client goes away.  The calls
// below are what the command line, the listeners, connection admission,
// host access and authorization use of it.
#pragma once
#include <cstdint>

#include "socket_layer.h"

struct WaitTime;
struct DescriptorMask;

// Command line: returns the index of the next unused argument, or index
// itself when argv[index] is not an XDMCP option.
int ParseXdmcpOption(int argc, char **argv, int index);
void PrintXdmcpUsage();

// From the listeners: at the first generation, and at every reset.
void StartXdmcp();
void RestartXdmcp();

// From connection admission and close-down.
void NoteXdmcpSessionStart(int descriptor);
void NoteXdmcpSessionEnd(int descriptor);

// From host access: this display's connection address (an X host family
// and its address bytes) and a broadcast address for discovery.
void RegisterXdmcpConnection(int type, const uint8_t *address, int length);
void AddXdmcpBroadcastAddress(const sockets::SocketAddress &address);

// From authorization: the names of the authorization protocols offered in
// Request.
void AddXdmcpAuthorizationName(const char *name, int length);
void ResetXdmcpAuthorizationNames();

// An authentication scheme: checks what a manager sent under its name,
// makes the data of a Request, and installs an Accept's authorization.
struct XdmcpAuthenticationProcs {
  bool (*validate)(const uint8_t *data, int length, int opcode);
  // Writes at most size bytes; the length written, or -1.
  int (*generate)(uint8_t *buffer, int size, int opcode);
  bool (*addAuthorization)(int nameLength, const char *name, int dataLength, const uint8_t *data);
};
void RegisterXdmcpAuthentication(const char *name, int nameLength, const uint8_t *data, int dataLength,
                                 const XdmcpAuthenticationProcs &procs);

void SetXdmcpDisplayClass(const char *name, int length);
void SetXdmcpDisplayId(const char *text, int length);

// The wait loop's hooks, registered while XDMCP runs.
void XdmcpBlockHook(void *data, WaitTime **timeout, DescriptorMask *readMask);
void XdmcpWakeupHook(void *data, int result, DescriptorMask *readMask);
