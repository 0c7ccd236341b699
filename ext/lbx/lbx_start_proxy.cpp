// StartProxy: the option list with which a proxy proposes its delta cache
// sizes, a stream compressor and message squishing, the answers the
// server gives, and the steps that turn the requester's connection into a
// proxy connection.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "client_buffers.h"
#include "client_connections.h"
#include "diagnostics.h"
#include "ext/lbx/lbx_internal.h"
#include "os_connection.h"
#include "request_io.h"

namespace {

constexpr int DefaultEntries = 16;
constexpr int DefaultMaxLength = 64;

// An option or parameter-block length: one non-zero byte, or a zero byte
// and two more.  The header size, or 0 when the bytes run out.
int DecodeLength(const uint8_t *at, int left, long *length) {
  if (left < 1) return 0;
  if (at[0] != 0) {
    *length = at[0];
    return 1;
  }
  if (left < 3) return 0;
  *length = 65536L + 256L * at[1] + at[2];
  return 3;
}

// The delta cache options: 2 answer bytes, 0 to decline, -1 malformed.
int DeltaOption(const uint8_t *data, long length, uint8_t *answer, uint16_t *entries, uint16_t *maxLength) {
  if (length < 6) return -1;
  int preferredLength = data[5];
  if (preferredLength == 0) {
    *entries = 0;
    *maxLength = 0;
  } else if (preferredLength < 8) {
    return -1;
  } else {
    *entries = data[2];
    *maxLength = uint16_t(4 * preferredLength);
  }
  answer[0] = uint8_t(*entries);
  answer[1] = uint8_t(preferredLength);
  return 2;
}

int DeltaOptionProxy(LbxNegotiatedOptions *o, const uint8_t *data, long length, uint8_t *answer) {
  return DeltaOption(data, length, answer, &o->proxyDeltaEntries, &o->proxyDeltaMaxLength);
}

int DeltaOptionServer(LbxNegotiatedOptions *o, const uint8_t *data, long length, uint8_t *answer) {
  return DeltaOption(data, length, answer, &o->serverDeltaEntries, &o->serverDeltaMaxLength);
}

// "lzw": a count of code widths and the widths; the first of 12 or 14 is
// taken.  The chosen width's position, -1 when none fits, -2 malformed.
int ChooseLzw(LbxNegotiatedOptions *o, const uint8_t *block, long length) {
  if (length < 1 || length != long(block[0]) + 1) return -2;
  for (int i = 0; i < block[0]; i++) {
    int width = block[1 + i];
    if (width == 12 || width == 14) {
      o->compressorInit = lbxLzwInit;
      o->compressorWidth = width;
      return i;
    }
  }
  return -1;
}

int StreamOption(LbxNegotiatedOptions *o, const uint8_t *data, long length, uint8_t *answer) {
  if (length < 1) return -1;
  int entries = data[0];
  long at = 1;
  for (int e = 0; e < entries; e++) {
    if (at >= length) return -1;
    int nameLength = data[at];
    if (at + 1 + nameLength > length) return -1;
    const uint8_t *name = data + at + 1;
    at += 1 + nameLength;
    long blockLength = 0;
    int header = DecodeLength(data + at, int(length - at > 0x7FFFFFFF ? 0x7FFFFFFF : length - at), &blockLength);
    if (header == 0 || blockLength < header || at + blockLength > length) return -1;
    if (nameLength == 3 && std::memcmp(name, "lzw", 3) == 0) {
      int chosen = ChooseLzw(o, data + at + header, blockLength - header);
      if (chosen == -2) return -1;
      if (chosen >= 0) {
        answer[0] = uint8_t(e);
        answer[1] = uint8_t(chosen);
        return 2;
      }
    }
    at += blockLength;
  }
  return 0;
}

int SquishOption(LbxNegotiatedOptions *o, const uint8_t *data, long length, uint8_t *answer) {
  if (length < 1) return -1;
  o->squishMessages = data[0];
  answer[0] = data[0];
  return 1;
}

struct OptionEntry {
  uint8_t code;
  int (*handler)(LbxNegotiatedOptions *options, const uint8_t *data, long length, uint8_t *answer);
};

const OptionEntry OptionTable[] = {
    {0, DeltaOptionProxy},
    {1, DeltaOptionServer},
    {2, StreamOption},
    {5, SquishOption},
};

// The most any handler answers.
constexpr int MaxAnswer = 2;

void FailStart(LbxProxy *proxy, uint8_t *reply) {
  lbxFreeProxy(proxy);
  ServerFree(reply);
}

}  // namespace

void lbxDefaultOptions(LbxNegotiatedOptions *o) {
  *o = {};
  o->proxyDeltaEntries = o->serverDeltaEntries = DefaultEntries;
  o->proxyDeltaMaxLength = o->serverDeltaMaxLength = DefaultMaxLength;
  o->squishMessages = 1;
}

int lbxParseOptions(LbxNegotiatedOptions *o, int count, const uint8_t *data, int length, uint8_t *out, int room) {
  int written = 0;
  long left = length;
  const uint8_t *at = data;
  for (int position = 0; position < count; position++) {
    if (left < 2) return -1;
    long optionLength = 0;
    int header = DecodeLength(at + 1, int(left - 1), &optionLength);
    if (header == 0) return -1;
    header += 1;
    if (optionLength < header || optionLength > left) return -1;
    for (const OptionEntry &entry : OptionTable) {
      if (entry.code != at[0]) continue;
      if (written + 2 + MaxAnswer > room) return -1;
      int r = entry.handler(o, at + header, optionLength - header, out + written + 2);
      if (r < 0) return -1;
      if (r > 0) {
        out[written] = uint8_t(position);
        out[written + 1] = uint8_t(r + 2);
        written += r + 2;
        o->accepted++;
      }
      break;
    }
    at += optionLength;
    left -= optionLength;
  }
  return written;
}

int lbxStartProxy(ClientRecord *client) {
  if (client->requestLength == 0) return ErrorBadLength;
  if (lbxClientOf(client)) return FinishRequest(client, ErrorSuccess);
  long dataBytes = long(client->requestLength) * 4 - 4;
  if (dataBytes < 1) return ErrorBadLength;
  LbxProxy *proxy = lbxNewProxy();
  if (!proxy) return ErrorBadAlloc;
  // Every option answers at most MaxAnswer + 2 bytes and takes at least 2
  // bytes of the request, so this holds every item.
  long replyBytes = 8 + (dataBytes / 2 + 1) * (MaxAnswer + 2);
  if (replyBytes < 32) replyBytes = 32;
  auto *reply = static_cast<uint8_t *>(ServerAllocZeroed(replyBytes));
  if (!reply) {
    FailStart(proxy, nullptr);
    return ErrorBadAlloc;
  }
  LbxNegotiatedOptions options;
  lbxDefaultOptions(&options);
  const uint8_t *request = client->requestBuffer;
  int items = lbxParseOptions(&options, request[4], request + 5, int(dataBytes - 1), reply + 8, int(replyBytes - 8));
  if (items < 0) {
    // The items of the options before the fault are not sent either.
    std::memset(reply + 8, 0, size_t(replyBytes - 8));
    lbxDefaultOptions(&options);
    options.accepted = 255;
    items = 0;
  }
  int descriptor = ClientDescriptor(client);
  bool ok = lbxInitDeltaCache(&proxy->proxyCache, options.proxyDeltaEntries, options.proxyDeltaMaxLength) == 0 &&
            lbxInitDeltaCache(&proxy->serverCache, options.serverDeltaEntries, options.serverDeltaMaxLength) == 0;
  // Rebuilt Delta requests at the front, messages gathered for the reply
  // delta search behind them: a reply written while a rebuilt request runs
  // must not overwrite it.
  long temp = long(proxy->proxyCache.maxLength) + proxy->serverCache.maxLength;
  if (ok && temp) ok = (proxy->tempBuffer = static_cast<uint8_t *>(ServerAlloc(temp))) != nullptr;
  if (ok) ok = (proxy->eventBuffer = static_cast<uint8_t *>(ServerAllocZeroed(32))) != nullptr;
  proxy->descriptor = descriptor;
  if (ok && options.compressorInit)
    ok = (proxy->compressor = options.compressorInit(descriptor, options.compressorWidth)) != nullptr;
  if (ok) ok = lbxAddClient(proxy, client, 0);
  if (!ok) {
    FailStart(proxy, reply);
    return ErrorBadAlloc;
  }
  ExemptClientFromGrab(client);
  proxy->squishMessages = options.squishMessages;
  int total = 8 + items < 32 ? 32 : 8 + items;
  reply[0] = EventReply;
  reply[1] = uint8_t(options.accepted);
  lbxPut16(reply + 2, uint16_t(client->sequence), client->swapped);
  lbxPut32(reply + 4, uint32_t((total - 32 + 3) / 4), client->swapped);
  LbxClient *own = proxy->clients[0];
  own->savedWrite(client, total, reply);
  // Straight out, before the connection's own hooks give way to the
  // proxy's: the reply is the last thing that travels uncompressed.
  client->connection->flushHook(client, client->connection, nullptr, 0);
  DrainAllClientOutput();
  if (ClientHasQueuedOutput(client)) PrintError("Warning! StartProxy reply not transmitted\n");
  if (proxy->compressor) {
    int behind = ClientInputBytes(client);
    const uint8_t *after = client->requestBuffer + client->requestLength * 4;
    lbxLzwAddInput(descriptor, after, behind);
    SkipClientInput(client, int(client->requestLength * 4) + behind, 0);
    proxy->read = lbxLzwRead;
    proxy->writev = lbxLzwWritev;
    SetCompressionHooks(client, [](int d) {
      if (LbxProxy *p = lbxProxyByDescriptor(d)) p->compressionSuspended = 0;
    }, [](int d) {
      if (LbxProxy *p = lbxProxyByDescriptor(d)) p->compressionSuspended = 1;
    });
  } else {
    proxy->read = sockets::read;
    proxy->writev = sockets::writev;
  }
  SetConnectionHooks(client, lbxProxiedRead, lbxProxiedWrite, lbxCloseClient);
  proxy->inputClient = proxy->outputClient = proxy->readingClient = own;
  own->inSetup = 0;
  lbxCountProxy(proxy);
  ServerFree(reply);
  return FinishRequest(client, ErrorSuccess);
}
