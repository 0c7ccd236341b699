// ListFonts and ListFontsWithInfo: searches of a copy of the font path for
// the names that match a pattern, element by element, each a restartable
// procedure that sleeps while an element is not ready.  An alias an element
// reports is resolved across the path before its listing goes on; the name
// listed is the alias's own.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "client_sleep.h"
#include "dispatch.h"
#include "font_internal.h"
#include "fonts.h"
#include "request_io.h"
#include "wire_layouts.h"
#include "x_protocol.h"

namespace {

constexpr int MaxAliasSteps = 20;
// Names go out behind a length byte.
constexpr int MaxListedNameLength = 255;

void PutCard16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutCard32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

struct ListFontsReply {
  uint8_t type, pad0;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad[22];
};
static_assert(sizeof(ListFontsReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpListFonts), 8, sizeof(ListFontsReply),
                              {WIRE_FIELD(ListFontsReply, count)}));

struct SearchState {
  const char *pattern;
  int length;
  int current;  // element index
  int maximum;
  bool started;
  void *typePrivate;
};

// What both searches keep: the path copy, the current and the saved search
// (the saved one while an alias target is looked up), the alias's own name
// and a copy of its target.
struct Search {
  ClientRecord *client;
  int elementCount;
  FontPathEntry **elements;
  SearchState current, saved;
  bool haveSaved;
  bool slept;
  char *pattern;  // the request's pattern: the saved state's, freed at the end
  char *aliasName;
  int aliasNameLength;
  char *target;  // the alias target being looked up
  int aliasSteps;
};

char *CopyBytes(const char *bytes, int length) {
  auto *copy = static_cast<char *>(ServerAlloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, bytes, size_t(length));
  copy[length] = '\0';
  return copy;
}

bool StartSearch(Search *s, ClientRecord *client, const uint8_t *pattern, int length, int maximum) {
  s->client = client;
  s->pattern = CopyBytes(reinterpret_cast<const char *>(pattern), length);
  s->elements = CopyFontPath(&s->elementCount);
  if (!s->pattern || !s->elements) return false;
  s->current = {s->pattern, length, 0, maximum, false, nullptr};
  return true;
}

void FinishSearch(Search *s) {
  if (s->slept) WakeSleepingClient(s->client);
  if (s->elements) ReleaseFontPathCopy(s->elements, s->elementCount);
  ServerFree(s->pattern);
  ServerFree(s->aliasName);
  ServerFree(s->target);
}

bool Sleep(Search *s, ClientResumeProc resume, void *closure) {
  if (s->slept) return true;
  s->slept = PutClientToSleep(s->client, resume, closure);
  return s->slept;
}

// While an alias is looked up only elements of the type that reported it
// are asked.
void SkipOtherTypes(Search *s) {
  const int type = s->elements[s->saved.current]->typeIndex;
  while (s->current.current < s->elementCount && s->elements[s->current.current]->typeIndex != type)
    s->current.current++;
}

// An element reported an alias: the search turns to its target (a copy,
// which the search takes), from the first element, for `maximum` names.
// False when the alias steps are used up (the alias then counts as
// unknown) or memory runs out.
bool FollowAlias(Search *s, const char *name, int nameLength, char *target, int targetLength, int maximum) {
  if (!target) return false;
  if (s->haveSaved) {
    if (--s->aliasSteps <= 0) {
      ServerFree(target);
      return false;
    }
  } else {
    char *own = CopyBytes(name, nameLength);
    if (!own) {
      ServerFree(target);
      return false;
    }
    s->saved = s->current;
    s->haveSaved = true;
    ServerFree(s->aliasName);
    s->aliasName = own;
    s->aliasNameLength = nameLength;
    s->aliasSteps = MaxAliasSteps;
  }
  ServerFree(s->target);
  s->target = target;
  s->current = {s->target, targetLength, 0, maximum, false, nullptr};
  SkipOtherTypes(s);
  return true;
}

// The current element has nothing more: on to the next.  While an alias is
// looked up, once its target has been found or no element is left the saved
// search comes back (true).
bool NextElement(Search *s, bool targetFound) {
  s->current.started = false;
  s->current.current++;
  if (!s->haveSaved) return false;
  SkipOtherTypes(s);
  if (!targetFound && s->current.current < s->elementCount) return false;
  s->current = s->saved;
  s->haveSaved = false;
  return true;
}

// --- ListFonts -------------------------------------------------------------

struct ListFontsClosure {
  Search search;
  FontNameList *names;
};

void FreeListFonts(ListFontsClosure *c) {
  FinishSearch(&c->search);
  FreeFontNameList(c->names);
  ServerFree(c);
}

void SendNames(ClientRecord *client, FontNameList *names) {
  const int count = FontNameListCount(names);
  long total = 0;
  int kept = 0;
  for (int i = 0; i < count; i++) {
    int length;
    FontNameListEntry(names, i, &length);
    if (length > MaxListedNameLength) continue;
    total += length;
    kept++;
  }
  auto *buffer = static_cast<uint8_t *>(ServerAlloc(total + kept + 1));
  if (!buffer) {
    ReportClientError(client, OpListFonts, 0, 0, ErrorBadAlloc);
    return;
  }
  uint8_t *out = buffer;
  for (int i = 0; i < count; i++) {
    int length;
    const char *name = FontNameListEntry(names, i, &length);
    if (length > MaxListedNameLength) continue;
    *out++ = uint8_t(length);
    std::memcpy(out, name, size_t(length));
    out += length;
  }
  auto reply = ReplyFor<ListFontsReply>(client, uint32_t((total + kept + 3) / 4));
  reply.count = uint16_t(kept);
  WriteReplyAs(client, OpListFonts, sizeof reply, &reply);
  if (total + kept > 0) client->WriteOutput(client, int(total + kept), buffer);
  ServerFree(buffer);
}

bool ContinueListFonts(ClientRecord *client, void *data);

// One step with an element that lists fonts and aliases one at a time.
int StepAliasingElement(ListFontsClosure *c, FontPathEntry *element) {
  Search *s = &c->search;
  const int found = FontNameListCount(c->names);
  int status = FontSuccessful;
  if (!s->current.started) {
    status = FontElementStartListFontsAndAliases(s->client, element, s->current.pattern, s->current.length,
                                                 s->current.maximum - found, &s->current.typePrivate);
    if (status != FontSuccessful) return status;
    s->current.started = true;
  }
  char *name = nullptr, *target = nullptr;
  int length = 0, targetLength = 0;
  status = FontElementNextFontOrAlias(s->client, element, &name, &length, &target, &targetLength,
                                      s->current.typePrivate);
  if (status == FontSuccessful) {
    if (s->haveSaved)
      status = AddFontNameToList(c->names, s->aliasName, s->aliasNameLength);
    else
      status = AddFontNameToList(c->names, name, length);
    return status == FontSuccessful ? FontSuccessful : FontAllocFailure;
  }
  if (status != FontNameIsAlias) return status;
  // The target lives in the element's buffers, which its next call may
  // change: copy it first.
  char *copy = target ? CopyBytes(target, targetLength) : nullptr;
  if (s->haveSaved) {
    // A nested alias: let the element finish, its answer is not used.
    char *ignoredName, *ignoredTarget;
    int ignoredLength, ignoredTargetLength;
    FontElementNextFontOrAlias(s->client, element, &ignoredName, &ignoredLength, &ignoredTarget,
                               &ignoredTargetLength, s->current.typePrivate);
  }
  return FollowAlias(s, name, length, copy, targetLength, found + 1) ? FontSuccessful : FontNoSuchName;
}

bool ContinueListFonts(ClientRecord *client, void *data) {
  auto *c = static_cast<ListFontsClosure *>(data);
  Search *s = &c->search;
  if (client->gone) {
    if (s->current.current < s->elementCount) FontElementClientDied(client, s->elements[s->current.current]);
    FreeListFonts(c);
    return true;
  }
  int status = FontSuccessful;
  while (s->current.length > 0 && s->current.current < s->elementCount) {
    FontPathEntry *element = s->elements[s->current.current];
    if (!FontElementListsAliases(element)) {
      status = FontElementListFonts(client, element, s->current.pattern, s->current.length,
                                    s->current.maximum - FontNameListCount(c->names), c->names);
      if (status != FontSuspended) status = FontNoSuchName;
    } else {
      status = StepAliasingElement(c, element);
    }
    if (status == FontSuspended) {
      if (!Sleep(s, ContinueListFonts, c)) {
        status = FontAllocFailure;
        break;
      }
      return true;
    }
    if (status == FontNoSuchName) {
      const int found = FontNameListCount(c->names);
      const bool resolving = s->haveSaved;
      status = FontSuccessful;
      NextElement(s, found >= s->current.maximum);
      if (!resolving && found >= s->current.maximum) break;
    } else if (status != FontSuccessful) {
      break;
    }
  }
  if (status == FontSuccessful)
    SendNames(client, c->names);
  else
    ReportClientError(client, OpListFonts, 0, 0, FontStatusToError(status));
  FreeListFonts(c);
  return true;
}

// --- ListFontsWithInfo -------------------------------------------------------

constexpr int InfoReplyFixedBytes = 60;

struct ListWithInfoClosure {
  Search search;
  uint8_t *reply;
  long replySize;
  int savedRemaining;  // the replies-hint of the alias being resolved
};

void FreeListWithInfo(ListWithInfoClosure *c) {
  FinishSearch(&c->search);
  ServerFree(c->reply);
  ServerFree(c);
}

// One reply: the font information with its properties, then the name.
// False when the reply buffer cannot grow.
bool SendFontInfo(ListWithInfoClosure *c, const char *name, int length, const FontInfoRecord *info, int remaining) {
  ClientRecord *client = c->search.client;
  const int properties = FontPropertyCount(info);
  const long size = InfoReplyFixedBytes + 8L * properties;
  if (size > c->replySize) {
    auto *grown = static_cast<uint8_t *>(ServerRealloc(c->reply, size));
    if (!grown) return false;
    c->reply = grown;
    c->replySize = size;
  }
  std::memset(c->reply, 0, size_t(size));
  c->reply[0] = EventReply;
  c->reply[1] = uint8_t(length);
  PutCard16(c->reply + 2, uint16_t(client->sequence));
  PutCard32(c->reply + 4, uint32_t((28 + 8L * properties + length + 3) / 4));
  WriteFontInfoFields(info, c->reply);
  PutCard32(c->reply + 56, uint32_t(remaining));
  WriteReplyAs(client, OpListFontsWithInfo, int(size), c->reply);
  if (length > 0) client->WriteOutput(client, length, const_cast<char *>(name));
  return true;
}

void SendFinalInfoReply(ClientRecord *client) {
  uint8_t reply[InfoReplyFixedBytes] = {};
  reply[0] = EventReply;
  PutCard16(reply + 2, uint16_t(client->sequence));
  PutCard32(reply + 4, 7);
  WriteReplyAs(client, OpListFontsWithInfo, sizeof reply, reply);
}

// An element's listing lets go of what the library made for it only when
// it is asked to its end, which it reports as "no such name"; a font it
// cannot read on the way is stepped over.  One more step of the listing
// in `state`; false once it has ended.
bool StepToEnd(Search *s, SearchState *state) {
  char *name = nullptr;
  int length = 0, remaining = 0;
  FontInfoSlot slot;
  const int status = FontElementNextFontWithInfo(s->client, s->elements[state->current], &name, &length, &slot,
                                                 &remaining, state->typePrivate);
  ReleaseFontInfoSlot(&slot);
  state->started = status != FontNoSuchName && status != FontSuspended && status != FontBadPath;
  return state->started;
}

void RunListingToEnd(Search *s, SearchState *state) {
  while (state->started && StepToEnd(s, state)) {
  }
}

bool ListingsLeft(const Search *s) { return s->current.started || (s->haveSaved && s->saved.started); }

bool ResumeListFontsWithInfo(ClientRecord *client, void *data);
void RunListWithInfoShare(ClientRecord *client, void *data);
bool StopListWithInfo(void *data);

const FontTurnProcs ListWithInfoTurns = {.run = RunListWithInfoShare, .stop = StopListWithInfo};

// What the search started and left unfinished is run to its end in shares
// of the server's own, with nothing sent; then the closure goes.
void FinishListings(ListWithInfoClosure *c) {
  Search *s = &c->search;
  s->client = ServerClient;
  const FontShare share = BeginFontShare();
  while (ListingsLeft(s)) {
    if (FontShareUsed(share) && QueueFontTurn(nullptr, &ListWithInfoTurns, c, nullptr)) return;
    if (!s->current.started) {
      s->current = s->saved;
      s->haveSaved = false;
      continue;
    }
    StepToEnd(s, &s->current);
  }
  FreeListWithInfo(c);
}

void RunListWithInfoShare(ClientRecord *client, void *data) {
  auto *c = static_cast<ListWithInfoClosure *>(data);
  if (client)
    ResumeListFontsWithInfo(client, c);
  else
    FinishListings(c);
}

bool StopListWithInfo(void *data) {
  auto *c = static_cast<ListWithInfoClosure *>(data);
  c->search.slept = false;  // its sleep went with it
  if (ListingsLeft(&c->search)) return false;
  FreeListWithInfo(c);
  return true;
}

// One step of the listing with information; FontNoSuchName when the
// element has nothing more.
int StepWithInfo(ListWithInfoClosure *c, FontPathEntry *element) {
  Search *s = &c->search;
  int status = FontSuccessful;
  if (!s->current.started) {
    status = FontElementStartListWithInfo(s->client, element, s->current.pattern, s->current.length,
                                          s->current.maximum, &s->current.typePrivate);
    if (status != FontSuccessful) return status;
    s->current.started = true;
  }
  char *name = nullptr;
  int length = 0, remaining = 0;
  FontInfoSlot slot;
  status = FontElementNextFontWithInfo(s->client, element, &name, &length, &slot, &remaining,
                                       s->current.typePrivate);
  if (status == FontNameIsAlias) {
    // The name given is the target.  An element may hand back the alias's
    // own name in place of the information record; the local directories
    // of this library leave the record alone, and the font is then listed
    // under its target's name.
    char *target = name ? CopyBytes(name, length) : nullptr;
    const bool ownName = slot.info && slot.info != reinterpret_cast<FontInfoRecord *>(slot.own);
    const char *own = reinterpret_cast<const char *>(slot.info);
    char *aliasName = !name     ? nullptr
                      : ownName ? CopyBytes(own, int(strnlen(own, MaxListedNameLength + 1)))
                                : CopyBytes(name, length);
    ReleaseFontInfoSlot(&slot);
    const int saved = s->haveSaved ? c->savedRemaining : remaining;
    // The search turns to the target: a nested alias's listing is left
    // behind, so it is run to its end first, as is one whose alias cannot
    // be followed.
    if (s->haveSaved) RunListingToEnd(s, &s->current);
    bool followed = false;
    if (target && aliasName)
      followed = FollowAlias(s, aliasName, int(std::strlen(aliasName)), target, length, 1);
    else
      ServerFree(target);
    ServerFree(aliasName);
    if (!followed) {
      RunListingToEnd(s, &s->current);
      return FontNoSuchName;
    }
    c->savedRemaining = saved;
    return FontSuccessful;
  }
  if (status != FontSuccessful) {
    ReleaseFontInfoSlot(&slot);
    return status;
  }
  if (s->haveSaved) {
    name = s->aliasName;
    length = s->aliasNameLength;
    remaining = c->savedRemaining;
  }
  // A name that does not fit the reply's length byte is never sent, nor an
  // empty one, which would read as the final reply.
  bool sent = true;
  if (length > 0 && length <= MaxListedNameLength && s->current.maximum > 0) {
    sent = SendFontInfo(c, name, length, slot.info, remaining);
    if (sent) s->current.maximum--;
  }
  ReleaseFontInfoSlot(&slot);
  return sent ? FontSuccessful : FontAllocFailure;
}

// The search ends: the final reply, the client's wake-up, and what is left
// of the element listings finished in the server's shares.
void EndListWithInfo(ListWithInfoClosure *c) {
  Search *s = &c->search;
  SendFinalInfoReply(s->client);
  if (s->slept) WakeSleepingClient(s->client);
  s->slept = false;
  if (ListingsLeft(s))
    FinishListings(c);
  else
    FreeListWithInfo(c);
}

bool ResumeListFontsWithInfo(ClientRecord *client, void *data) {
  auto *c = static_cast<ListWithInfoClosure *>(data);
  Search *s = &c->search;
  if (client->gone) {
    if (s->current.current < s->elementCount) FontElementClientDied(client, s->elements[s->current.current]);
    if (s->slept) WakeSleepingClient(client);
    s->slept = false;
    if (ListingsLeft(s))
      FinishListings(c);
    else
      FreeListWithInfo(c);
    return true;
  }
  // An element is asked until it has nothing more, even once the limit is
  // reached: only then does it let go of its listing.  The work goes in
  // shares, and the other clients are served between them.
  const FontShare share = BeginFontShare();
  while (s->current.length > 0 && s->current.current < s->elementCount) {
    if (FontShareUsed(share) && QueueFontTurn(client, &ListWithInfoTurns, c, &s->slept)) return true;
    int status = StepWithInfo(c, s->elements[s->current.current]);
    if (status == FontSuspended) {
      if (!Sleep(s, ResumeListFontsWithInfo, c)) break;
      return true;
    }
    if (status == FontNoSuchName) {
      // A found target leaves the alias's search one font fewer to go.
      const int left = s->current.maximum;
      if (NextElement(s, s->haveSaved && left == 0)) s->current.maximum -= 1 - left;
      if (s->current.maximum <= 0) break;
    } else if (status != FontSuccessful) {
      break;
    }
  }
  EndListWithInfo(c);
  return true;
}

}  // namespace

int StartListFonts(ClientRecord *client, const uint8_t *pattern, int length, int maximum) {
  auto *c = static_cast<ListFontsClosure *>(ServerAllocZeroed(sizeof(ListFontsClosure)));
  if (!c) return ErrorBadAlloc;
  c->names = NewFontNameList(unsigned(maximum < 1 ? 1 : maximum < 100 ? maximum : 100));
  // A pattern longer than any name that can be listed, or no room for a
  // name, lists nothing.
  if (length > MaxListedNameLength || maximum == 0) length = 0;
  if (!c->names || !StartSearch(&c->search, client, pattern, length, maximum)) {
    FreeListFonts(c);
    return ErrorBadAlloc;
  }
  ContinueListFonts(client, c);
  return ErrorSuccess;
}

int BeginListFontsWithInfo(ClientRecord *client, int length, const uint8_t *pattern, int maximum) {
  auto *c = static_cast<ListWithInfoClosure *>(ServerAllocZeroed(sizeof(ListWithInfoClosure)));
  if (!c) return ErrorBadAlloc;
  if (length > MaxListedNameLength || maximum == 0) length = 0;
  if (!StartSearch(&c->search, client, pattern, length, maximum)) {
    FreeListWithInfo(c);
    return ErrorBadAlloc;
  }
  ResumeListFontsWithInfo(client, c);
  return ErrorSuccess;
}
