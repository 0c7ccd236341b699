// The dispatch vectors as a test found them, put back when it ends: filling
// their empty slots is for the life of a server, and a test that does so
// must not change what later tests in the same process see.
#pragma once
#include <algorithm>
#include <iterator>

#include "dispatch.h"

class SavedDispatchVectors {
 public:
  SavedDispatchVectors() {
    std::copy(std::begin(RequestVector), std::end(RequestVector), requests_);
    std::copy(std::begin(SwappedRequestVector), std::end(SwappedRequestVector), swappedRequests_);
    std::copy(std::begin(SwappedReplyWriters), std::end(SwappedReplyWriters), replyWriters_);
    std::copy(std::begin(EventByteSwappers), std::end(EventByteSwappers), eventSwappers_);
  }
  ~SavedDispatchVectors() {
    std::copy(std::begin(requests_), std::end(requests_), RequestVector);
    std::copy(std::begin(swappedRequests_), std::end(swappedRequests_), SwappedRequestVector);
    std::copy(std::begin(replyWriters_), std::end(replyWriters_), SwappedReplyWriters);
    std::copy(std::begin(eventSwappers_), std::end(eventSwappers_), EventByteSwappers);
  }
  SavedDispatchVectors(const SavedDispatchVectors &) = delete;
  SavedDispatchVectors &operator=(const SavedDispatchVectors &) = delete;

 private:
  RequestHandler requests_[RequestVectorSize];
  RequestHandler swappedRequests_[RequestVectorSize];
  ClientWriter replyWriters_[RequestVectorSize];
  EventSwapper eventSwappers_[EventTypeCount];
};
