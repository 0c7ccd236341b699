// A client on a test connection: requests queued by the test are handed out
// by the client's read hook, and everything written to the client is
// collected.  Handing out the last queued request asks for a reset, so the
// dispatch loop ends after that request's turn.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "allocator.h"
#include "client.h"
#include "dispatch.h"
#include "generation.h"
#include "saved_dispatch_vectors.h"
#include "wait_loop.h"

class TestConnection {
 public:
  static constexpr int Descriptor = 7;
  static constexpr int Index = 1;

  TestConnection() {
    Current = this;
    // The record lives in this object: closing the client must not free it.
    savedHeap = ServerRuntimeHeap;
    ServerRuntimeHeap.release = KeepOwnRecord;
    savedTable = ClientTable;
    savedEnd = ClientTableEnd;
    ClientTable = table;
    ClientTableEnd = Index + 1;
    client.index = Index;
    client.requestVector = RequestVector;
    client.ReadRequest = Read;
    client.WriteOutput = Write;
    table[Index] = &client;
    ClientByInputDescriptor[Descriptor] = Index;
    SetInputCheckPointers(&inputWord, &inputWord);
    FillEmptyVectorSlots();
  }
  ~TestConnection() {
    SetInputCheckPointers(nullptr, nullptr);  // the word goes with this object
    ClientByInputDescriptor[Descriptor] = 0;
    ServerRuntimeHeap = savedHeap;
    ClientTable = savedTable;
    ClientTableEnd = savedEnd;
    ClearMask(BufferedInputClients);
    Current = nullptr;
  }

  // Queues a request; the length field is filled in, in the client's byte
  // order.
  void Queue(std::vector<uint8_t> request) {
    if (request.size() >= 4) {
      uint16_t units = uint16_t(request.size() / 4);
      request[2] = uint8_t(client.swapped ? units >> 8 : units);
      request[3] = uint8_t(client.swapped ? units : units >> 8);
    }
    requests.push_back(request);
  }
  // Serves the queued requests through the dispatch loop.
  void Serve() {
    AddToMask(BufferedInputClients, Descriptor);
    RunDispatchLoop();
  }
  // The error packets written, in order.
  std::vector<WireError> Errors() const {
    std::vector<WireError> errors;
    for (size_t at = 0; at + 32 <= output.size(); at += 32) {
      WireError e;
      std::memcpy(&e, output.data() + at, 32);
      errors.push_back(e);
    }
    return errors;
  }

  ClientRecord client = {};
  std::deque<std::vector<uint8_t>> requests;
  std::vector<uint8_t> current;
  std::vector<uint8_t> output;
  // A read result to hand out instead of the next request's size.
  int forcedSize = 0;
  int reads = 0;

 private:
  static int Read(ClientRecord *c) {
    TestConnection *t = Current;
    t->reads++;
    if (t->requests.empty()) {
      RemoveFromMask(BufferedInputClients, Descriptor);
      return 0;
    }
    t->current = t->requests.front();
    t->requests.pop_front();
    if (t->requests.empty()) GenerationStopBits |= GenerationStopReset;
    c->requestBuffer = t->current.data();
    c->requestLength = uint32_t(t->current.size() / 4);
    int size = t->forcedSize ? t->forcedSize : int(t->current.size());
    t->forcedSize = 0;
    return size;
  }
  static void Write(ClientRecord *, int count, void *data) {
    auto *bytes = static_cast<uint8_t *>(data);
    Current->output.insert(Current->output.end(), bytes, bytes + count);
  }

  static void KeepOwnRecord(void *block) {
    if (block != &Current->client) Current->savedHeap.release(block);
  }

  static inline TestConnection *Current = nullptr;
  SavedDispatchVectors savedVectors;  // before the constructor fills the empty slots
  RuntimeHeap savedHeap;
  ClientRecord *table[MaxClients] = {};
  ClientRecord **savedTable;
  int32_t savedEnd;
  volatile uint32_t inputWord = 0;
};
