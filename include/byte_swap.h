// Byte swapping for clients of the other byte order: the in-place array
// swaps, field layouts, the request, reply and event swappers, and the
// writers of swapped list data that follows a reply.
#pragma once
#include <cstdint>

#include "client.h"
#include "x_protocol.h"

inline uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Reverse 32-bit or 16-bit values in place.
void SwapLongArray(uint32_t *values, int count);
void SwapShortArray(uint16_t *values, int count);

// Reverses the fields a layout names, in place, from the start of bytes:
// 'l' a 32-bit field, 's' a 16-bit field, 'b' a byte left alone.  Returns
// the bytes the layout covers.
int SwapFieldsInPlace(uint8_t *bytes, const char *layout);
// The bytes a layout covers.
int LayoutBytes(const char *layout);

// Writers of list data following a reply (the client's replySwapper).
void SwapAndWrite32(ClientRecord *client, int count, void *values);
void WriteCopySwapped32(ClientRecord *client, int count, void *values);
void WriteCopySwapped16(ClientRecord *client, int count, void *values);
void WriteSwappedTimeCoords(ClientRecord *client, int count, void *coords);
void WriteSwappedRGBList(ClientRecord *client, int count, void *entries);
void WriteSwappedHostEntries(ClientRecord *client, int count, void *entries);

// List items.
void SwapTimeCoord(uint8_t *item);   // time 32, x 16, y 16
void SwapRGBEntry(uint8_t *item);    // red, green, blue 16, pad
void SwapColorItem(uint8_t *item);   // pixel 32, red, green, blue 16, flags
void ByteSwapCharMetrics(uint8_t *metrics);  // six 16-bit fields
// The font information of QueryFont and ListFontsWithInfo replies (bytes 8
// to 59 of the reply).
void SwapFontInfoHeader(uint8_t *reply);
// A QueryFont reply of count bytes: font information, properties and, with
// withMetrics, every character's metrics.
void SwapQueryFontBody(uint8_t *reply, int count, bool withMetrics);

// The request swappers (SwappedRequestVector entries).
int SwapLengthOnlyRequest(ClientRecord *client);
int SwapLengthAndValueRequest(ClientRecord *client);
int HandleSwappedCreateWindow(ClientRecord *client);
int HandleSwappedChangeWindowAttributes(ClientRecord *client);
int HandleSwappedConfigureWindow(ClientRecord *client);
int HandleSwappedChangeGC(ClientRecord *client);
int HandleSwappedFreeColors(ClientRecord *client);
int HandleSwappedRotateProperties(ClientRecord *client);
int HandleSwappedCreateGC(ClientRecord *client);
int HandleSwappedQueryColors(ClientRecord *client);
int HandleSwappedChangeKeyboardMapping(ClientRecord *client);
int HandleSwappedChangeKeyboardControl(ClientRecord *client);
int HandleSwappedSetClipRectangles(ClientRecord *client);
int HandleSwappedPolyShape(ClientRecord *client);
int HandleSwappedFillPoly(ClientRecord *client);
int HandleSwappedChangeProperty(ClientRecord *client);
int HandleSwappedStoreColors(ClientRecord *client);
int HandleSwappedSendEvent(ClientRecord *client);
int SwapFixedSizeRequest(ClientRecord *client);
int SwapRequestWithString(ClientRecord *client);
int HandleSwappedNoOperation(ClientRecord *client);

// The reply writers (SwappedReplyWriters entries).
// The reply of the given major opcode, by its layout.
template <uint8_t Opcode>
void WriteSwappedReply(ClientRecord *client, int count, void *reply);
void WriteSwappedGenericReply(ClientRecord *client, int count, void *reply);
void WriteSwappedQueryFontReply(ClientRecord *client, int count, void *reply);
void WriteSwappedListFontsWithInfoReply(ClientRecord *client, int count, void *reply);

// The event swappers (EventByteSwappers entries).
void SwapErrorPacket(const WireEvent *source, WireEvent *destination);
void SwapCoreEvent(const WireEvent *source, WireEvent *destination);
void SwapKeymapNotify(const WireEvent *source, WireEvent *destination);
void SwapClientMessage(const WireEvent *source, WireEvent *destination);

// Connection set-up for a swapped client.
void SwapConnectionPrefix(WireConnectionPrefix *prefix);
void WriteSwappedSetupPrefix(ClientRecord *client, const WireSetupPrefix *prefix);
void WriteSwappedConnectionSetup(ClientRecord *client, int count, const uint8_t *block);
