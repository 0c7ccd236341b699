// The one reply buffer every PEX reply is built in: a 32-byte X reply header
// followed by the data, grown on demand and never shrunk in a generation;
// and the reply protocol every answering handler follows (start, append,
// send), with the reply converted to the client's form just before it goes.
#pragma once
#include <cstdint>

struct PEXClientContext;

struct PEXReplyBuffer {
  uint32_t size;        // bytes allocated for data
  uint32_t dataLength;  // bytes of reply data after the 32-byte header
  uint8_t *writePosition;
  uint8_t *data;
};

constexpr uint32_t PEXReplyHeaderSize = 32;
constexpr uint32_t PEXReplyBufferStartSize = 1024;
// No reply grows past this (the length field counts 4-byte units in 32 bits,
// and no PEX reply needs anywhere near it).
constexpr uint64_t PEXMaxReplyBytes = uint64_t(64) << 20;

PEXReplyBuffer *PEXAllocReplyBuffer();
void PEXFreeReplyBuffer(PEXReplyBuffer *buffer);
// Room for n more bytes at writePosition: 0, or BadAlloc with dataLength 0
// (the old block kept) when the size would pass PEXMaxReplyBytes or memory
// runs out.
int PEXGrowReplyBuffer(PEXReplyBuffer *buffer, uint64_t n);

// Step 1: the shared buffer with a cleared header and no data.
PEXReplyBuffer *PEXStartReply();
// Step 2: n bytes of zeros appended at writePosition, growing the buffer
// when the bytes left are too few; null when it cannot grow (BadAlloc).
uint8_t *PEXReplyAppend(PEXReplyBuffer *buffer, uint64_t n);
// Steps 3 to 5 for the context's current request: pads the data with zeros
// to 4 bytes, fills the header's code, sequence number and length (the
// handler has written its own header fields), converts the reply for a
// client on the converting path and writes it.  Returns the handler's
// result: 0, BadAlloc, or the close the writing asked for.
int PEXSendReply(PEXClientContext *context);
