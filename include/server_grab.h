// The server grab: one client served alone until it ungrabs or closes,
// the clients that asked for the grab meanwhile waiting in turn, and the
// callbacks told of every change.
#pragma once
#include <cstdint>

struct CallbackList;
struct ClientRecord;

// What ServerGrabCallbacks are called with.
enum ServerGrabChange : int { ServerGrabbed = 0, ServerUngrabbed = 1, ClientSubjectedToGrab = 2, ClientExempted = 3 };
struct ServerGrabInfo {
  ClientRecord *client;
  int state;  // ServerGrabChange
};
extern CallbackList *ServerGrabCallbacks;
extern ClientRecord *ServerGrabClient;

int HandleGrabServer(ClientRecord *client);
int HandleUngrabServer(ClientRecord *client);
void EndServerGrab(ClientRecord *client);
// A closing client lets go of the grab and of its place among the waiters.
void ReleaseClientServerGrab(ClientRecord *client);
