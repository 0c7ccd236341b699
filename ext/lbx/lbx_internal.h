// The records the LBX files share: proxies and the clients behind them, the
// delta caches, the negotiated options, the module state, and the entry
// points one file of the extension calls in another.
#pragma once
#include <cstddef>
#include <cstdint>

#include "client.h"
#include "socket_layer.h"

struct CallbackList;
struct ClientRecord;
struct LbxLzwState;

constexpr int LbxMaxProxies = 8;
constexpr int LbxMaxClients = 128;
constexpr int LbxMinorCount = 35;

// Minor opcodes.
enum LbxMinor : uint8_t {
  LbxQueryVersion = 0,
  LbxStartProxy = 1,
  LbxStopProxy = 2,
  LbxSwitch = 3,
  LbxNewClient = 4,
  LbxCloseClient = 5,
  LbxModifySequence = 6,
  LbxAllowMotion = 7,
  LbxIncrementPixel = 8,
  LbxDelta = 9,
  LbxGetModifierMapping = 10,
  LbxQueryTag = 11,
  LbxInvalidateTag = 12,
  LbxPolyPoint = 13,
  LbxPolyLine = 14,
  LbxPolySegment = 15,
  LbxPolyRectangle = 16,
  LbxPolyArc = 17,
  LbxFillPoly = 18,
  LbxPolyFillRectangle = 19,
  LbxPolyFillArc = 20,
  LbxGetKeyboardMapping = 21,
  LbxQueryFont = 22,
  LbxChangeProperty = 23,
  LbxGetProperty = 24,
  LbxTagData = 25,
  LbxCopyArea = 26,
  LbxCopyPlane = 27,
  LbxPolyText8 = 28,
  LbxPolyText16 = 29,
  LbxImageText8 = 30,
  LbxImageText16 = 31,
  LbxQueryExtension = 32,
  LbxPutImage = 33,
  LbxGetImage = 34,
};

// Control event subtypes (byte 1 of an event at the event base).
enum LbxControlEvent : uint8_t {
  LbxSwitchEvent = 0,
  LbxCloseEvent = 1,
  LbxDeltaEvent = 2,
  LbxInvalidateTagEvent = 3,
  LbxSendTagDataEvent = 4,
  LbxGrabEvent = 5,
  LbxGrabReleasedEvent = 6,
};

struct LbxDeltaEntry {
  int32_t length;
  uint8_t *data;
};

struct LbxDeltaCache {
  uint16_t entryCount;  // 0: the cache is off
  uint16_t maxLength;
  LbxDeltaEntry *entries;  // entryCount entries, then their data areas
  uint16_t nextSlot;
  uint16_t used;
};

using LbxReadProc = long (*)(int descriptor, void *buffer, size_t length);
using LbxWritevProc = long (*)(int descriptor, const sockets::IoPiece *pieces, int count);

struct LbxClient;

struct LbxProxy {
  LbxProxy *next;
  LbxClient *clients[LbxMaxClients];
  LbxClient *inputClient;    // null: requests are read and dropped
  LbxClient *outputClient;
  LbxClient *readingClient;
  int32_t descriptor;
  int32_t index;  // 1 to 7: an owner index of 0 means the server holds the bytes
  int32_t clientCount;
  int32_t switchBytesPending;
  int32_t deltaBytesPending;
  ClientRecord *lastAnnouncedGrab;  // the grabbing client last announced
  LbxReadProc read;
  LbxWritevProc writev;
  LbxLzwState *compressor;
  int32_t compressionSuspended;
  int32_t squishMessages;
  // Motion events this proxy still lets through; never below 0 or above the
  // 32-bit maximum.
  int32_t motionAllowance;
  int32_t closing;  // set while the proxy shuts down: nothing more is written
  LbxDeltaCache proxyCache;   // requests from the proxy
  LbxDeltaCache serverCache;  // messages to the proxy
  uint8_t *tempBuffer;  // rebuilt requests, then gathered messages
  const uint8_t *deltaWritePosition;
  uint8_t *eventBuffer;  // 32 bytes
};

struct LbxClient {
  int32_t id;  // on the proxy; 0 is the proxy's own connection
  ClientRecord *client;
  LbxProxy *proxy;
  int32_t wireBytesRemaining;
  int32_t inSetup;
  int32_t needsOutputSwitch;
  int32_t unblockQueued;
  int32_t readingPending;
  int32_t stashedRequests;
  int32_t replyBytesRemaining;
  int32_t ignored;
  int (*savedReadRequest)(ClientRecord *client);
  ClientWriter savedWrite;
  ClientWriter savedUncompressedWrite;
  uint32_t drawableCache[15];
  uint32_t gcCache[15];
  uint8_t *textBuffer;
  int32_t textBufferSize;
  // The last MotionNotify sent to this client whole: deltas are made from
  // it.  Sequence, time and coordinates in host order, the rest as sent.
  uint8_t lastMotion[32];
};

// Module state.
extern LbxClient *lbxClientTable[MaxClients];
extern LbxProxy *lbxProxyList;
extern int lbxProxyCount;
extern int lbxCompressedProxyCount;
extern bool lbxOutputSwitchPending;
extern uint8_t lbxDebugFlags;
extern int lbxMajorOpcode, lbxEventBase, lbxErrorBase;

// Debug messages, each under its flag bit; they go to the log.
void lbxDebug(uint8_t flag, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Would-block, as the OS layer's readers and writers take it.
long lbxWouldBlock();

// 16- and 32-bit fields at any alignment, in host order or swapped.
uint16_t lbxGet16(const uint8_t *at, bool swapped);
uint32_t lbxGet32(const uint8_t *at, bool swapped);
void lbxPut16(uint8_t *at, uint16_t value, bool swapped);
void lbxPut32(uint8_t *at, uint32_t value, bool swapped);

// Proxies and their clients (lbx_proxies.cpp).
LbxClient *lbxClientOf(ClientRecord *client);
LbxProxy *lbxProxyOf(ClientRecord *client);
LbxProxy *lbxProxyByIndex(int index);
LbxProxy *lbxProxyByDescriptor(int descriptor);
ClientRecord *lbxProxyOwnClient(LbxProxy *proxy);
LbxProxy *lbxNewProxy();
void lbxFreeProxy(LbxProxy *proxy);
bool lbxAddClient(LbxProxy *proxy, ClientRecord *client, int id);
void lbxRemoveClient(ClientRecord *client);
void lbxSwitchInput(LbxProxy *proxy, LbxClient *client);
void lbxShutdownProxy(LbxProxy *proxy);
void lbxCountProxy(LbxProxy *proxy);
int lbxStopProxy(ClientRecord *client);
int lbxSwitch(ClientRecord *client);
int lbxNewClient(ClientRecord *client);
int lbxCloseClientRequest(ClientRecord *client);
// Writes a control event (32 bytes) to the proxy's own client.
void lbxSendControlEvent(LbxProxy *proxy, uint8_t subtype, uint16_t sequence, uint32_t word1, uint32_t word2,
                         uint32_t word3);

// The shared stream (lbx_wire.cpp).
int lbxReadRequest(ClientRecord *client);
long lbxProxiedRead(int descriptor, void *buffer, size_t length);
long lbxProxiedWrite(int descriptor, const sockets::IoPiece *pieces, int count);
void lbxCloseClient(ClientRecord *client);
bool lbxFlushProxies();
void lbxBlockHandler(void *data, struct WaitTime **timeout, struct DescriptorMask *readMask);
void lbxWakeupHandler(void *data, int result, struct DescriptorMask *readMask);
bool lbxUnblockClient(ClientRecord *client, void *closure);
bool lbxCheckCompressedInput(ClientRecord *client, void *closure);
void lbxRequeueRequest(ClientRecord *client, int length);
void lbxIgnoreClient(ClientRecord *client);
void lbxAttendClient(ClientRecord *client);
bool lbxIsBlocked(const LbxClient *client);
int32_t lbxCountOutputBytes(LbxClient *client, const uint8_t *header);
// Tells every proxy of a server grab as it is taken and as it ends (a read
// also announces one its proxy has not heard of: taken before it started).
void lbxNoteServerGrab(CallbackList **list, void *data, void *callData);

// Events and replies to proxied clients (lbx_events.cpp).
int lbxSquishedLength(const LbxProxy *proxy, const uint8_t *event);
void lbxWriteToClient(ClientRecord *client, int count, void *data);
void lbxWriteUncompressed(ClientRecord *client, int count, void *data);
bool lbxThrottleMotion(LbxClient *client, const uint8_t *event);

// Negotiation (lbx_start_proxy.cpp).
int lbxStartProxy(ClientRecord *client);
struct LbxNegotiatedOptions {
  int32_t accepted;  // 255: the list was malformed
  uint16_t proxyDeltaEntries, proxyDeltaMaxLength;
  uint16_t serverDeltaEntries, serverDeltaMaxLength;
  LbxLzwState *(*compressorInit)(int descriptor, int width);
  int32_t compressorWidth;
  int32_t squishMessages;
};
void lbxDefaultOptions(LbxNegotiatedOptions *options);
// Parses count options from data (length bytes) and writes the accepted
// items to out (room bytes); the number of item bytes, or -1 when the list
// is malformed.
int lbxParseOptions(LbxNegotiatedOptions *options, int count, const uint8_t *data, int length, uint8_t *out,
                    int room);

// Delta caches (lbx_delta_cache.cpp).
int lbxInitDeltaCache(LbxDeltaCache *cache, int entries, int maxLength);
void lbxFreeDeltaCache(LbxDeltaCache *cache);
void lbxAddDelta(LbxDeltaCache *cache, const uint8_t *message, int length);
void lbxAddDeltaNoCount(LbxDeltaCache *cache, const uint8_t *message, int length);
// The best entry (or -1) and its number of differing bytes.
int lbxFindDelta(const LbxDeltaCache *cache, const uint8_t *message, int length, int maxDifferences,
                 int *differences);
void lbxEncodeDelta(const LbxDeltaCache *cache, const uint8_t *message, int differences, int entry,
                    uint8_t *pairs);
// Rebuilds the message from the pairs into the next slot; its length, or
// -1 when the entry or an offset lies outside the cache.
int lbxDecodeDelta(LbxDeltaCache *cache, const uint8_t *pairs, int pairCount, int entry, const uint8_t **message);
// The Delta request of the client's current request, rebuilt in the proxy's
// temporary buffer; false when it is malformed.
bool lbxDecodeDeltaRequest(LbxProxy *proxy, ClientRecord *client);
// Tries the message against the server cache; true with the reply-delta
// event pending in the proxy's event buffer.
bool lbxEncodeReplyDelta(LbxProxy *proxy, const uint8_t *message, int length);

// Requests of the dispatcher (lbx_requests.cpp, lbx_squished_requests.cpp,
// lbx_extension_table.cpp).
int lbxQueryVersion(ClientRecord *client);
int lbxModifySequence(ClientRecord *client);
int lbxAllowMotion(ClientRecord *client);
int lbxIncrementPixel(ClientRecord *client);
int lbxQueryExtension(ClientRecord *client);
int lbxDecodeSquished(ClientRecord *client);
void lbxFreeExtensionEntries();

// Tags (lbx_tags.cpp, lbx_tagged_replies.cpp, lbx_properties.cpp).
enum LbxTagType : uint16_t {
  LbxTagModifierMap = 1,
  LbxTagKeyboardMap = 2,
  LbxTagProperty = 3,
  LbxTagFontInfo = 4,
  LbxTagSetup = 5,
};
struct LbxTag {
  uint32_t id;
  uint16_t type;
  uint16_t format;
  uint32_t sent[LbxMaxProxies];
  uint32_t size;
  uint8_t *data;
  // The keyboard-map range the bytes cover (first keycode and count).
  uint8_t firstKey, keyCount;
};
// The global tags (0 when none).
extern uint32_t lbxSetupTag, lbxModifierTag, lbxKeyboardTag;
// The rule of the tagged replies: a tag over the current data is made when
// there is none; the data is to be sent when the proxy did not hold it (or
// no tag could be made); the proxy holds it from now on.
bool lbxTaggedData(uint32_t *tagId, int type, uint32_t size, uint8_t *data, LbxProxy *proxy, LbxTag **tagOut);
bool lbxCreateTagStore();
void lbxResetTags();
uint32_t lbxNewTagId();
LbxTag *lbxCreateTag(uint32_t id, int type, int format, uint32_t size, uint8_t *data);
LbxTag *lbxFindTag(uint32_t id);
bool lbxTagSent(const LbxTag *tag, int proxyIndex);
void lbxMarkTagSent(LbxTag *tag, int proxyIndex);
void lbxClearTagSent(LbxTag *tag, int proxyIndex);
void lbxFreeTag(uint32_t id);
void lbxFlushTag(uint32_t id, int type);
void lbxForgetProxyTags(LbxProxy *proxy);
// Wakes the clients waiting on the proxy's tag requests when it goes.
void lbxReleaseTagRequests(LbxProxy *proxy);
void lbxForgetWaitingClient(ClientRecord *client);
int lbxQueryTag(ClientRecord *client);
int lbxInvalidateTag(ClientRecord *client);
int lbxTagData(ClientRecord *client);
int lbxChangeProperty(ClientRecord *client);
int lbxGetProperty(ClientRecord *client);
int lbxGetModifierMapping(ClientRecord *client);
int lbxGetKeyboardMapping(ClientRecord *client);
int lbxQueryFont(ClientRecord *client);
// Writes tagged data in the requester's byte order (by the tag's type).
void lbxWriteTagData(ClientRecord *client, const LbxTag *tag, const uint8_t *data, uint32_t size);
// Font information in the requester's byte order.
void lbxWriteFontTagData(ClientRecord *client, const LbxTag *tag, const uint8_t *data, uint32_t size);
void lbxForgetFontTags();
// Puts a byte-swapped client's property request back into its own byte
// order, so that it can be read and swapped again when it runs again.
void lbxRestoreRequestOrder(ClientRecord *client);
// The set-up step of a client whose proxy asked for its set-up as a tag.
int lbxEstablishConnection(ClientRecord *client);
extern const RequestHandler lbxInitialVector[3];

// Images (lbx_images.cpp).
int lbxPutImage(ClientRecord *client);
int lbxGetImage(ClientRecord *client);

// LZW stream compression (lbx_lzw_stream.cpp).
LbxLzwState *lbxLzwInit(int descriptor, int width);
void lbxLzwFree(LbxLzwState *state);
bool lbxLzwAddInput(int descriptor, const uint8_t *data, int length);
long lbxLzwWritev(int descriptor, const sockets::IoPiece *pieces, int count);
long lbxLzwWrite(int descriptor, const uint8_t *data, long length);
long lbxLzwFlush(int descriptor);
long lbxLzwRead(int descriptor, void *buffer, size_t size);
bool lbxLzwInputPending(int descriptor);
void lbxLzwPassThrough(int descriptor);
void lbxLzwCompress(int descriptor);
// Set when the decoder met a code it cannot decode; the proxy is closed.
bool lbxLzwFailed(int descriptor);
