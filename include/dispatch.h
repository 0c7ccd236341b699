// The request dispatch loop, the request and swapping vectors indexed by
// opcode or event type, the current client and server time, and the error
// reply.
#pragma once
#include <cstdint>

#include "client.h"
#include "server_time.h"  // CurrentServerTime
#include "x_protocol.h"

constexpr int RequestVectorSize = 256;

// Handlers by major opcode; empty entries hold RejectUnknownRequest.
extern RequestHandler RequestVector[RequestVectorSize];
// Same shape, for clients of the other byte order: each entry swaps the
// request in place and calls RequestVector's entry.
extern RequestHandler SwappedRequestVector[RequestVectorSize];
// Writers of a byte-swapped reply by major opcode.
extern ClientWriter SwappedReplyWriters[RequestVectorSize];
// (source, destination): a copy of an event with its byte order reversed.
using EventSwapper = void (*)(const WireEvent *source, WireEvent *destination);
extern EventSwapper EventByteSwappers[EventTypeCount];
// The request vector of a client before its connection set-up completes.
extern RequestHandler SetupPhaseVector[3];

extern ClientRecord *CurrentClient;
// Whether a client holds the server grab; a grab taken during this pass over
// the ready clients ends the pass.
enum class ServerGrab { None, Held, HeldThisPass };
extern ServerGrab ServerGrabState;

// Runs until GenerationStopBits has the reset or terminate bit.
void RunDispatchLoop();
// Input is pending whenever the two words differ.
void SetInputCheckPointers(volatile uint32_t *first, volatile uint32_t *second);
bool InputIsPending();
void RefreshCurrentTime();
void RefreshTimeIfIdle();
// Drops a freed resource from every client's drawable and GC cache.
void ForgetCachedResource(uint32_t id);
// Completes the vectors once, before any extension registers.
void FillEmptyVectorSlots();
void ReportClientError(ClientRecord *client, int majorOpcode, int minorOpcode, uint32_t value, int errorCode);
// The handler of every unassigned opcode: BadRequest.
int RejectUnknownRequest(ClientRecord *client);
// Stands in the swapping vectors where no swapper exists; ends the server.
[[noreturn]] void FatalNotImplemented();
// FatalNotImplemented in the shape of the reply-writer and event-swapper
// entries; a vector entry equal to these has no swapper.
void ReplySwapNotImplemented(ClientRecord *client, int count, void *data);
void EventSwapNotImplemented(const WireEvent *source, WireEvent *destination);
