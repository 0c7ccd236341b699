// The LZW compressor and decompressor of the proxy stream (see the header):
// the compress hash with secondary probing, block-mode CLEAR once the table
// is full and the output has passed its checkpoint, and a resumable
// decoder that rejects codes it could not have been sent.
#include "ext/lbx/lbx_lzw_codec.h"

#include <cstring>
#include <utility>

#include "diagnostics.h"

namespace {

constexpr int ClearCode = 256;
constexpr int FirstFree = 257;

int HashSizeFor(int width) { return width == 14 ? 18013 : 5003; }

int HashShiftFor(int hashSize) {
  int doublings = 0;
  for (long size = hashSize; size < 65536; size *= 2) doublings++;
  return 8 - doublings;
}

int MaxCodeFor(int bits, int maxBits) { return bits == maxBits ? 1 << maxBits : (1 << bits) - 1; }

}  // namespace

LbxLzwEncoder::LbxLzwEncoder(int width)
    : maxBits_(width),
      maxMaxCode_(1 << width),
      hashSize_(HashSizeFor(width)),
      hashShift_(HashShiftFor(HashSizeFor(width))),
      checkpoint_(2L << width),
      hashTable_(size_t(hashSize_), -1),
      codeTable_(size_t(hashSize_), 0) {}

void LbxLzwEncoder::clearHash() { std::fill(hashTable_.begin(), hashTable_.end(), -1); }

void LbxLzwEncoder::emitGroup(int bytes, std::vector<uint8_t> &out) {
  out.insert(out.end(), group_, group_ + bytes);
  bytesOut_ += bytes;
  std::memset(group_, 0, sizeof group_);
  bitOffset_ = 0;
}

void LbxLzwEncoder::output(int code, std::vector<uint8_t> &out) {
  for (int bit = 0; bit < nBits_; bit++)
    if (code & (1 << bit)) group_[(bitOffset_ + bit) >> 3] |= uint8_t(1 << ((bitOffset_ + bit) & 7));
  bitOffset_ += nBits_;
  if (bitOffset_ == nBits_ * 8) emitGroup(nBits_, out);
  if (freeEnt_ > maxCode_ || clearFlag_) {
    // A width change writes the partly filled group whole.
    if (bitOffset_ > 0) emitGroup(nBits_, out);
    if (clearFlag_) {
      nBits_ = 9;
      maxCode_ = 511;
      clearFlag_ = false;
    } else {
      nBits_++;
      maxCode_ = MaxCodeFor(nBits_, maxBits_);
    }
  }
}

void LbxLzwEncoder::add(const uint8_t *data, int length, std::vector<uint8_t> &out) {
  for (int k = 0; k < length; k++) {
    int c = data[k];
    if (packetInput_++ == 0) {
      ent_ = c;
      continue;
    }
    long fcode = (long(c) << maxBits_) + ent_;
    int i = (c << hashShift_) ^ ent_;
    bool found = false;
    if (hashTable_[size_t(i)] == fcode) {
      found = true;
    } else if (hashTable_[size_t(i)] >= 0) {
      int displacement = i == 0 ? 1 : hashSize_ - i;
      do {
        i -= displacement;
        if (i < 0) i += hashSize_;
        if (hashTable_[size_t(i)] == fcode) {
          found = true;
          break;
        }
      } while (hashTable_[size_t(i)] >= 0);
    }
    if (found) {
      ent_ = codeTable_[size_t(i)];
      continue;
    }
    output(ent_, out);
    ent_ = c;
    if (freeEnt_ < maxMaxCode_) {
      codeTable_[size_t(i)] = uint16_t(freeEnt_++);
      hashTable_[size_t(i)] = int32_t(fcode);
    } else if (bytesOut_ >= checkpoint_) {
      clearHash();
      freeEnt_ = FirstFree;
      clearFlag_ = true;
      output(ClearCode, out);
      checkpoint_ = bytesOut_ + (2L << maxBits_);
    }
  }
}

void LbxLzwEncoder::close(std::vector<uint8_t> &out) {
  if (packetInput_ == 0) return;
  output(ent_, out);
  if (bitOffset_ > 0) emitGroup((bitOffset_ + 7) / 8, out);
  packetInput_ = 0;
}

LbxLzwDecoder::LbxLzwDecoder(int width)
    : maxBits_(width),
      maxMaxCode_(1 << width),
      prefix_(size_t(1) << width, 0),
      suffix_(size_t(1) << width, 0),
      stack_(size_t(1) << width, 0) {
  for (int c = 0; c < 256; c++) suffix_[size_t(c)] = uint8_t(c);
}

void LbxLzwDecoder::startPacket(const uint8_t *payload, int length) {
  in_ = payload;
  inLength_ = length;
  inPos_ = 0;
  groupBits_ = groupOffset_ = 0;  // the reader starts a new group
  firstOfPacket_ = true;
  inputDone_ = false;
}

int LbxLzwDecoder::nextCode() {
  if (clearFlag_ || groupOffset_ >= groupBits_ || freeEnt_ > maxCode_) {
    if (freeEnt_ > maxCode_) {
      nBits_++;
      maxCode_ = MaxCodeFor(nBits_, maxBits_);
    }
    if (clearFlag_) {
      nBits_ = 9;
      maxCode_ = 511;
      clearFlag_ = false;
    }
    int bytes = inLength_ - inPos_ < nBits_ ? inLength_ - inPos_ : nBits_;
    if (bytes <= 0) return -1;
    std::memcpy(group_, in_ + inPos_, size_t(bytes));
    inPos_ += bytes;
    groupOffset_ = 0;
    groupBits_ = bytes * 8 - (nBits_ - 1);
  }
  int code = 0;
  for (int bit = 0; bit < nBits_; bit++)
    if (group_[(groupOffset_ + bit) >> 3] & (1 << ((groupOffset_ + bit) & 7))) code |= 1 << bit;
  groupOffset_ += nBits_;
  return code;
}

bool LbxLzwDecoder::push(uint8_t byte) {
  if (stackTop_ >= int(stack_.size())) {
    PrintError("incode=0x%x, n_bits=%d\n", unsigned(oldCode_), nBits_);
    PrintError("compress1: stackp overflow\n");
    return false;
  }
  stack_[size_t(stackTop_++)] = byte;
  return true;
}

// Decodes one code onto the stack; false at the end of the packet or on a
// failure (failed_ set).
bool LbxLzwDecoder::decodeOne() {
  int code = nextCode();
  if (code == ClearCode) {
    for (int c = 0; c < 256; c++) prefix_[size_t(c)] = 0;
    clearFlag_ = true;
    freeEnt_ = FirstFree - 1;
    code = nextCode();
  }
  if (code < 0) {
    inputDone_ = true;
    return false;
  }
  // A code above the next free one was never made; the next free one can
  // only follow a code of this packet.
  if (code > freeEnt_ || (code == freeEnt_ && (firstOfPacket_ || oldCode_ < 0))) {
    failed_ = true;
    return false;
  }
  int incode = code;
  int base = stackTop_;
  if (code == freeEnt_) {
    if (!push(uint8_t(finChar_))) return failed_ = true, false;
    code = oldCode_;
  }
  while (code >= 256) {
    if (!push(suffix_[size_t(code)])) return failed_ = true, false;
    code = prefix_[size_t(code)];
  }
  finChar_ = suffix_[size_t(code)];
  if (!push(uint8_t(finChar_))) return failed_ = true, false;
  // The stack holds the string last byte first; reversing this code's part
  // lets read() deliver from the front in order.
  for (int a = base, b = stackTop_ - 1; a < b; a++, b--) std::swap(stack_[size_t(a)], stack_[size_t(b)]);
  if (!firstOfPacket_ && freeEnt_ < maxMaxCode_ && oldCode_ >= 0) {
    prefix_[size_t(freeEnt_)] = uint16_t(oldCode_);
    suffix_[size_t(freeEnt_)] = uint8_t(finChar_);
    freeEnt_++;
  }
  oldCode_ = incode;
  firstOfPacket_ = false;
  return true;
}

int LbxLzwDecoder::read(uint8_t *into, int room) {
  int delivered = 0;
  while (delivered < room) {
    if (stackRead_ == stackTop_) {
      stackRead_ = stackTop_ = 0;
      if (inputDone_ || failed_ || !decodeOne()) break;
    }
    int left = stackTop_ - stackRead_;
    int take = left < room - delivered ? left : room - delivered;
    std::memcpy(into + delivered, stack_.data() + stackRead_, size_t(take));
    stackRead_ += take;
    delivered += take;
  }
  if (failed_ && delivered == 0) return -1;
  return delivered;
}
