// The LZW coder of the proxy stream: the code stream of the Unix compress
// format in block mode (codes packed least significant bit first in groups
// of n codes of n bits), cut into packets.  The dictionary and the code
// width carry over from packet to packet; each packet starts a new string
// and a new group.  No I/O here: the stream layer hands bytes in and out.
#pragma once
#include <cstdint>
#include <vector>

class LbxLzwEncoder {
 public:
  // width 12 or 14.
  explicit LbxLzwEncoder(int width);
  // Codes bytes of the open packet into out (the packet's payload so far);
  // the first byte of a packet starts the current string.
  void add(const uint8_t *data, int length, std::vector<uint8_t> &out);
  // Ends the packet: the current string's code, then the partly filled
  // group up to its last used byte.
  void close(std::vector<uint8_t> &out);
  int packetInput() const { return packetInput_; }

 private:
  void output(int code, std::vector<uint8_t> &out);
  void emitGroup(int bytes, std::vector<uint8_t> &out);
  void clearHash();

  int maxBits_, maxMaxCode_, hashSize_, hashShift_;
  int nBits_ = 9, maxCode_ = 511, freeEnt_ = 257;
  bool clearFlag_ = false;
  long checkpoint_, bytesOut_ = 0;
  int bitOffset_ = 0;
  uint8_t group_[14] = {};
  int ent_ = 0;
  int packetInput_ = 0;
  std::vector<int32_t> hashTable_;
  std::vector<uint16_t> codeTable_;
};

class LbxLzwDecoder {
 public:
  explicit LbxLzwDecoder(int width);
  // Starts decoding one packet's payload (which must stay in place until
  // it is used up).
  void startPacket(const uint8_t *payload, int length);
  // Delivers up to room decoded bytes; 0 when the packet is used up and
  // nothing is left on the stack, -1 on a code that cannot be decoded.
  int read(uint8_t *into, int room);
  bool packetDone() const { return stackRead_ == stackTop_ && inputDone_; }
  bool holdsOutput() const { return stackRead_ != stackTop_; }
  bool failed() const { return failed_; }

 private:
  int nextCode();
  bool decodeOne();
  bool push(uint8_t byte);

  int maxBits_, maxMaxCode_;
  int nBits_ = 9, maxCode_ = 511, freeEnt_ = 257;
  bool clearFlag_ = false;
  int oldCode_ = -1, finChar_ = 0;
  bool firstOfPacket_ = true;
  bool inputDone_ = true;
  bool failed_ = false;
  const uint8_t *in_ = nullptr;
  int inLength_ = 0, inPos_ = 0;
  uint8_t group_[14] = {};
  int groupBits_ = 0, groupOffset_ = 0;
  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> suffix_;
  std::vector<uint8_t> stack_;
  int stackTop_ = 0, stackRead_ = 0;
};
