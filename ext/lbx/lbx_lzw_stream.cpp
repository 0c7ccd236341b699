// The packets of a compressed proxy connection: a 2-byte header (bit 7 of
// byte 0 marks an LZW payload, 12 bits of length) and a payload of at most
// 4,095 bytes.  Writes fill compressed packets of at most 270 input bytes
// (closed when full or by the block handler) or, in pass-through, raw
// packets; reads take whole packets off the socket and decode them.
#include <cerrno>
#include <cstring>
#include <new>

#include "diagnostics.h"
#include "ext/lbx/lbx_internal.h"
#include "ext/lbx/lbx_lzw_codec.h"
#include "socket_layer.h"

namespace {

constexpr int InputBufferSize = 8192;
constexpr int OutputBufferSize = 4096;
constexpr int PacketInputLimit = 270;
constexpr int PacketPayloadLimit = 540;
constexpr int RawPacketLimit = 4095;
constexpr int HeaderBytes = 2;
constexpr int DescriptorSlots = 64;

}  // namespace

struct LbxLzwState {
  LbxLzwEncoder encoder;
  LbxLzwDecoder decoder;
  int descriptor;
  bool passThrough = false;
  bool failed = false;
  // Input: raw stream bytes from start to end; a packet being decoded
  // occupies the front.
  uint8_t input[InputBufferSize];
  int inStart = 0, inEnd = 0;
  int packetBytes = 0;  // of the packet being decoded (header included); 0 none
  bool rawPacket = false;
  int rawLeft = 0;
  // Output: bytes waiting for the socket; the open compressed packet is
  // assembled apart and copied in when it closes.
  uint8_t output[OutputBufferSize];
  int outStart = 0, outEnd = 0;
  std::vector<uint8_t> payload;
  bool packetOpen = false;
  // A raw packet cut short: header bytes and data bytes still to send.
  uint8_t rawHeader[HeaderBytes];
  int rawHeaderLeft = 0;
  long rawDataLeft = 0;

  LbxLzwState(int d, int width) : encoder(width), decoder(width), descriptor(d) {}
};

namespace {

LbxLzwState *States[DescriptorSlots];

LbxLzwState *StateOf(int descriptor) {
  return descriptor >= 0 && descriptor < DescriptorSlots ? States[descriptor] : nullptr;
}

// Sends what the output buffer holds; the bytes left, or -1 on an error
// that is not would-block.
long SendOutput(LbxLzwState *s) {
  while (s->outStart < s->outEnd) {
    errno = 0;
    long sent = sockets::write(s->descriptor, s->output + s->outStart, size_t(s->outEnd - s->outStart));
    if (sent <= 0) {
      if (sent < 0 && errno != sockets::ErrorWouldBlock) return -1;
      break;
    }
    s->outStart += int(sent);
  }
  if (s->outStart == s->outEnd) s->outStart = s->outEnd = 0;
  return s->outEnd - s->outStart;
}

// Room for a packet of `bytes` at the end of the output buffer.
bool ReserveOutput(LbxLzwState *s, int bytes) {
  if (OutputBufferSize - s->outEnd >= bytes) return true;
  if (SendOutput(s) < 0) return false;
  if (s->outStart > 0) {
    std::memmove(s->output, s->output + s->outStart, size_t(s->outEnd - s->outStart));
    s->outEnd -= s->outStart;
    s->outStart = 0;
  }
  return OutputBufferSize - s->outEnd >= bytes;
}

void ClosePacket(LbxLzwState *s) {
  if (!s->packetOpen) return;
  s->encoder.close(s->payload);
  int length = int(s->payload.size());
  s->output[s->outEnd] = uint8_t(0x80 | (length >> 8));
  s->output[s->outEnd + 1] = uint8_t(length);
  std::memcpy(s->output + s->outEnd + HeaderBytes, s->payload.data(), size_t(length));
  s->outEnd += HeaderBytes + length;
  s->payload.clear();
  s->packetOpen = false;
}

long WriteRaw(LbxLzwState *s, const uint8_t *data, long length) {
  ClosePacket(s);
  long left = SendOutput(s);
  if (left < 0) return -1;
  if (left > 0) return lbxWouldBlock();
  long done = 0;
  while (done < length) {
    if (s->rawHeaderLeft == 0 && s->rawDataLeft == 0) {
      long chunk = length - done < RawPacketLimit ? length - done : RawPacketLimit;
      s->rawHeader[0] = uint8_t(chunk >> 8);
      s->rawHeader[1] = uint8_t(chunk);
      s->rawHeaderLeft = HeaderBytes;
      s->rawDataLeft = chunk;
    }
    long part = s->rawDataLeft < length - done ? s->rawDataLeft : length - done;
    sockets::IoPiece pieces[2] = {{s->rawHeader + HeaderBytes - s->rawHeaderLeft, size_t(s->rawHeaderLeft)},
                                  {const_cast<uint8_t *>(data + done), size_t(part)}};
    errno = 0;
    long sent = sockets::writev(s->descriptor, pieces[0].length ? pieces : pieces + 1, pieces[0].length ? 2 : 1);
    if (sent <= 0) {
      if (sent < 0 && errno != sockets::ErrorWouldBlock) return done ? done : -1;
      return done ? done : lbxWouldBlock();
    }
    long header = sent < s->rawHeaderLeft ? sent : s->rawHeaderLeft;
    s->rawHeaderLeft -= int(header);
    sent -= header;
    s->rawDataLeft -= sent;
    done += sent;
    if (s->rawHeaderLeft > 0 || (s->rawDataLeft > 0 && sent < part)) break;  // the socket is full
  }
  return done;
}

// Makes sure the input holds `bytes` from inStart, reading the socket; 1
// when they are there, else the read's result (0, or -1 with would-block).
long FillInput(LbxLzwState *s, int bytes) {
  while (s->inEnd - s->inStart < bytes) {
    if (InputBufferSize - s->inStart < bytes) {
      std::memmove(s->input, s->input + s->inStart, size_t(s->inEnd - s->inStart));
      s->inEnd -= s->inStart;
      s->inStart = 0;
    }
    errno = 0;
    long got = sockets::read(s->descriptor, s->input + s->inEnd, size_t(InputBufferSize - s->inEnd));
    if (got <= 0) return got;
    s->inEnd += int(got);
  }
  return 1;
}

void FinishPacket(LbxLzwState *s) {
  s->inStart += s->packetBytes;
  s->packetBytes = 0;
  if (s->inStart == s->inEnd) s->inStart = s->inEnd = 0;
}

// Opens the next packet; 1, or the read's result when it is not all there.
long OpenPacket(LbxLzwState *s) {
  long r = FillInput(s, HeaderBytes);
  if (r <= 0) return r;
  const uint8_t *header = s->input + s->inStart;
  int length = ((header[0] & 0x0F) << 8) | header[1];
  r = FillInput(s, HeaderBytes + length);
  if (r <= 0) return r;
  header = s->input + s->inStart;
  s->packetBytes = HeaderBytes + length;
  s->rawPacket = !(header[0] & 0x80);
  s->rawLeft = length;
  if (!s->rawPacket) s->decoder.startPacket(header + HeaderBytes, length);
  return 1;
}

bool PacketInProgress(const LbxLzwState *s) { return s->packetBytes > 0; }

}  // namespace

LbxLzwState *lbxLzwInit(int descriptor, int width) {
  if ((width != 12 && width != 14) || descriptor < 0 || descriptor >= DescriptorSlots) return nullptr;
  LbxLzwState *s = new (std::nothrow) LbxLzwState(descriptor, width);
  if (!s) {
    PrintError("Not enough memory for compression tables\n");
    return nullptr;
  }
  s->payload.reserve(PacketPayloadLimit + 16);
  delete States[descriptor];
  States[descriptor] = s;
  return s;
}

void lbxLzwFree(LbxLzwState *state) {
  if (!state) return;
  if (StateOf(state->descriptor) == state) States[state->descriptor] = nullptr;
  delete state;
}

bool lbxLzwAddInput(int descriptor, const uint8_t *data, int length) {
  LbxLzwState *s = StateOf(descriptor);
  if (!s || length < 0) return false;
  if (InputBufferSize - s->inEnd < length && s->inStart > 0 && !PacketInProgress(s)) {
    std::memmove(s->input, s->input + s->inStart, size_t(s->inEnd - s->inStart));
    s->inEnd -= s->inStart;
    s->inStart = 0;
  }
  if (InputBufferSize - s->inEnd < length) return false;
  std::memcpy(s->input + s->inEnd, data, size_t(length));
  s->inEnd += length;
  return true;
}

long lbxLzwWrite(int descriptor, const uint8_t *data, long length) {
  LbxLzwState *s = StateOf(descriptor);
  if (!s) return -1;
  if (s->passThrough) return WriteRaw(s, data, length);
  long taken = 0;
  while (taken < length) {
    if (!s->packetOpen) {
      if (!ReserveOutput(s, HeaderBytes + PacketPayloadLimit)) return taken ? taken : lbxWouldBlock();
      s->packetOpen = true;
    }
    int room = PacketInputLimit - s->encoder.packetInput();
    int part = length - taken < room ? int(length - taken) : room;
    s->encoder.add(data + taken, part, s->payload);
    taken += part;
    if (s->encoder.packetInput() == PacketInputLimit) {
      ClosePacket(s);
      if (SendOutput(s) < 0) return taken;
    }
  }
  return taken;
}

long lbxLzwWritev(int descriptor, const sockets::IoPiece *pieces, int count) {
  long total = 0;
  for (int i = 0; i < count; i++) {
    long r = lbxLzwWrite(descriptor, static_cast<const uint8_t *>(pieces[i].base), long(pieces[i].length));
    if (r < 0) return total ? total : r;
    total += r;
    if (size_t(r) < pieces[i].length) break;
  }
  return total;
}

long lbxLzwFlush(int descriptor) {
  LbxLzwState *s = StateOf(descriptor);
  if (!s) return 0;
  ClosePacket(s);
  return SendOutput(s);
}

long lbxLzwRead(int descriptor, void *buffer, size_t size) {
  LbxLzwState *s = StateOf(descriptor);
  if (!s) return -1;
  auto *out = static_cast<uint8_t *>(buffer);
  long delivered = 0, last = 0;
  while (size_t(delivered) < size && !s->failed) {
    if (!PacketInProgress(s)) {
      last = OpenPacket(s);
      if (last <= 0) break;
    }
    int room = int(size - size_t(delivered) < 0x7FFFFFFF ? size - size_t(delivered) : 0x7FFFFFFF);
    if (s->rawPacket) {
      int take = s->rawLeft < room ? s->rawLeft : room;
      std::memcpy(out + delivered, s->input + s->inStart + s->packetBytes - s->rawLeft, size_t(take));
      s->rawLeft -= take;
      delivered += take;
      if (s->rawLeft == 0) FinishPacket(s);
      continue;
    }
    int got = s->decoder.read(out + delivered, room);
    if (got < 0 || s->decoder.failed()) {
      s->failed = true;
      if (got > 0) delivered += got;
      break;
    }
    delivered += got;
    if (s->decoder.packetDone()) FinishPacket(s);
  }
  if (delivered > 0) return delivered;
  if (s->failed) {
    errno = sockets::ErrorBadDescriptor;
    return -1;
  }
  if (last < 0 && errno == sockets::ErrorWouldBlock) return lbxWouldBlock();
  return last;
}

bool lbxLzwInputPending(int descriptor) {
  LbxLzwState *s = StateOf(descriptor);
  if (!s || s->failed) return false;
  if (PacketInProgress(s)) return true;
  int held = s->inEnd - s->inStart;
  if (held < HeaderBytes) return false;
  const uint8_t *header = s->input + s->inStart;
  return held >= HeaderBytes + (((header[0] & 0x0F) << 8) | header[1]);
}

bool lbxLzwFailed(int descriptor) {
  LbxLzwState *s = StateOf(descriptor);
  return s && s->failed;
}

void lbxLzwPassThrough(int descriptor) {
  if (LbxLzwState *s = StateOf(descriptor)) s->passThrough = true;
}

void lbxLzwCompress(int descriptor) {
  if (LbxLzwState *s = StateOf(descriptor)) s->passThrough = false;
}
