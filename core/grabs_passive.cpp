// Passive grabs: the records kept on a window's list and as resources of
// their client, the matching of modifier and detail combinations (an Any
// grab covers every value still in its coverage set), adding a grab, and
// subtracting combinations from a client's grabs on a window.
#include <cstring>

#include "allocator.h"
#include "cursor.h"
#include "grab.h"
#include "input_device.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "window_links.h"

namespace {

// Keeps each window's list of passive grabs free of overlaps between clients, and lets a client
// take back any part of its own. AddPassiveGrab first looks for an intersecting grab of another
// client, then subtracts the new grab from the client's own, and only then links it and registers
// it as a resource. The subtraction plans its changes in a GrabEdits, whose allocations come
// first, so Commit touches the list only when they have succeeded and Abandon drops the plan
// otherwise. Grabs go away through ReleaseResource, which unlinks and frees them.
constexpr int DetailSetWords = 8;  // 256 bits

// The value picks word value / 32 and bit value % 32, so keycode 38 is bit 6 of word 1. The bound
// keeps a 16-bit value such as AnyModifier (0x8000) from indexing past the eight words.
bool InSet(const uint32_t *set, uint16_t value) { return value < 256 && (set[value >> 5] & (1u << (value & 31))); }

// Passive grabs with a confine-to window, so that a window going away
// looks for them only when there are some.
int ConfinedGrabCount = 0;

void Unlink(PassiveGrab *grab) {
  WindowOptionalRecord *optional = grab->window->optional;
  if (!optional) return;
  for (PassiveGrab **link = &optional->passiveGrabs; *link; link = &(*link)->next) {
    if (*link != grab) continue;
    *link = grab->next;
    // Only an emptied list lets the optional record be trimmed, so code that unlinks grabs must
    // not count on window->optional afterwards.
    if (!optional->passiveGrabs) TrimWindowOptional(grab->window);
    return;
  }
}

int ReleaseConfinedOnWindow(WindowRecord *w, void *data) {
  auto *confineTo = static_cast<WindowRecord *>(data);
  for (PassiveGrab *grab = w->optional ? w->optional->passiveGrabs : nullptr, *next; grab; grab = next) {
    // The next pointer is read before the release, because releasing frees the grab that holds it.
    next = grab->next;
    if (grab->confineTo == confineTo) ReleaseResource(grab->resource, ResourceTypeNone);
  }
  return VisitDescend;
}

// The edits a subtraction prepares before it changes anything.
struct GrabEdits {
  // One slot per listed grab is enough in each array: a grab yields at most one deletion, one
  // update and one addition.
  explicit GrabEdits(int n)
      : deletes(Alloc<PassiveGrab *>(n)), adds(Alloc<PassiveGrab *>(n)), updates(Alloc<uint32_t **>(n)),
        values(Alloc<uint32_t *>(n)) {}
  // Only the arrays go here. The masks and grabs they point to belong to the window's grabs after
  // Commit, or have been freed by Abandon.
  ~GrabEdits() {
    ServerFree(deletes);
    ServerFree(adds);
    ServerFree(updates);
    ServerFree(values);
  }
  template <typename T>
  static T *Alloc(int n) {
    return static_cast<T *>(ServerAlloc(n * long(sizeof(T))));
  }
  bool Allocated() const { return deletes && adds && updates && values; }
  // A new coverage for the set: false when memory is short.
  bool Replace(uint32_t **set, uint16_t value) {
    uint32_t *copy = CopyDetailMask(*set, value);
    if (!copy) return false;
    // The address of the coverage pointer is kept, not its value, so that Commit can free the old
    // mask and store the new one in the same place. Until then the grab still uses its old
    // coverage.
    updates[updateCount] = set;
    values[updateCount++] = copy;
    return true;
  }
  bool Split(PassiveGrab *grab, const PassiveGrab *probe);
  void Commit();
  void Abandon();

  PassiveGrab **deletes;
  PassiveGrab **adds;
  uint32_t ***updates;
  uint32_t **values;
  int deleteCount = 0, addCount = 0, updateCount = 0;
};

// A grab that is Any in both: it keeps every other detail, and a new grab
// keeps the probe's detail with every other modifier combination.
bool GrabEdits::Split(PassiveGrab *grab, const PassiveGrab *probe) {
  // If a later step fails, this prepared mask is already in the values array, and Abandon frees
  // it.
  if (!Replace(&grab->detail.coverage, probe->detail.exact)) return false;
  PassiveGrab *add = NewPassiveGrab(grab->client, grab->device, grab->window, grab->eventMask,
                                    grab->ownerEvents, grab->keyboardMode, grab->pointerMode, grab->modifierDevice,
                                    AnyModifier, grab->type, probe->detail.exact, grab->confineTo, grab->cursor);
  if (!add) return false;
  // The added grab starts from the old grab's modifier coverage, so combinations subtracted
  // earlier stay subtracted.
  add->modifiers.coverage = CopyDetailMask(grab->modifiers.coverage, probe->modifiers.exact);
  if (!add->modifiers.coverage) {
    FreePassiveGrab(add);
    return false;
  }
  // The new grab becomes a resource before it is on the window's list; Commit links it later, and
  // Abandon releases it by its resource id.
  if (!AddResource(add->resource, ResourceTypePassiveGrab, add)) return false;
  adds[addCount++] = add;
  return true;
}

// Additions are linked first, while the list still holds the old grabs and the optional record
// must exist. Deleting first could empty the list and have that record trimmed. Nothing here
// allocates, so a commit cannot stop halfway.
void GrabEdits::Commit() {
  for (int i = 0; i < addCount; i++) {
    PassiveGrab *add = adds[i];
    add->next = add->window->optional->passiveGrabs;
    add->window->optional->passiveGrabs = add;
  }
  for (int i = 0; i < updateCount; i++) {
    ServerFree(*updates[i]);
    *updates[i] = values[i];
  }
  for (int i = 0; i < deleteCount; i++) ReleaseResource(deletes[i]->resource, ResourceTypeNone);
}

void GrabEdits::Abandon() {
  // These grabs were never linked, so the release finds nothing to unlink and just frees them.
  for (int i = 0; i < addCount; i++) ReleaseResource(adds[i]->resource, ResourceTypeNone);
  for (int i = 0; i < updateCount; i++) ServerFree(values[i]);
}

}  // namespace

PassiveGrab *NewPassiveGrab(ClientRecord *client, InputDevice *device, WindowRecord *window, uint32_t eventMask,
                            bool ownerEvents, unsigned keyboardMode, unsigned pointerMode,
                            InputDevice *modifierDevice, uint16_t modifiers, uint8_t type, uint16_t detail,
                            WindowRecord *confineTo, CursorRecord *cursor) {
  // Zeroed memory leaves both coverage pointers null, which means that an Any grab starts out
  // covering every value.
  auto *grab = static_cast<PassiveGrab *>(ServerAllocZeroed(sizeof(PassiveGrab)));
  if (!grab) return nullptr;
  grab->resource = FakeClientID(client->index);
  grab->client = client;
  grab->device = device;
  grab->window = window;
  grab->ownerEvents = ownerEvents;
  grab->keyboardMode = keyboardMode;
  grab->pointerMode = pointerMode;
  grab->coreGrab = device == KeyboardDevice() || device == PointerDevice();
  grab->coreModifiers = modifierDevice == KeyboardDevice() || modifierDevice == PointerDevice();
  grab->type = type;
  // All 16 bits of the modifiers are kept, since AnyModifier is bit 15, while the detail is cut to
  // the 8 bits of a keycode or button.
  grab->modifiers.exact = modifiers;
  grab->modifierDevice = modifierDevice;
  grab->detail.exact = uint16_t(detail & 0xFF);
  grab->confineTo = confineTo;
  grab->cursor = cursor;
  grab->eventMask = eventMask;
  // The cursor reference and the confine-to count taken here are given back in FreePassiveGrab, so
  // a grab has to be freed there and nowhere else.
  if (cursor) ReferenceCursor(cursor);
  if (confineTo) ConfinedGrabCount++;
  return grab;
}

// Does not touch the window's list: a linked grab must be unlinked first, as
// DeletePassiveGrabResource does.
void FreePassiveGrab(PassiveGrab *grab) {
  ServerFree(grab->modifiers.coverage);
  ServerFree(grab->detail.coverage);
  if (grab->cursor) ReleaseCursor(grab->cursor, 0);
  if (grab->confineTo) ConfinedGrabCount--;
  ServerFree(grab);
}

// A grab missing from its window's list is freed all the same.
int DeletePassiveGrabResource(void *value, ResourceId) {
  auto *grab = static_cast<PassiveGrab *>(value);
  Unlink(grab);
  FreePassiveGrab(grab);
  return 0;
}

// Returns a fresh mask with one value removed, owned by the caller. A null set stands for all 256
// values, so removing 38 from it gives all ones except bit 6 of word 1. A value of 256 or more
// removes nothing.
uint32_t *CopyDetailMask(const uint32_t *set, uint16_t value) {
  auto *copy = static_cast<uint32_t *>(ServerAlloc(DetailSetWords * long(sizeof(uint32_t))));
  if (!copy) return nullptr;
  if (set)
    std::memcpy(copy, set, DetailSetWords * sizeof(uint32_t));
  else
    std::memset(copy, 0xFF, DetailSetWords * sizeof(uint32_t));
  if (value < 256) copy[value >> 5] &= ~(1u << (value & 31));
  return copy;
}

// An Any without a coverage set matches whatever b holds, another Any included. Once values have
// been subtracted it matches only a specific b still in the set, so a reduced Any never matches a
// full one.
bool GrabDetailMatches(const GrabDetail &a, const GrabDetail &b, uint16_t any) {
  return a.exact == any && (!a.coverage || (b.exact != any && InSet(a.coverage, b.exact)));
}

bool SameExactDetail(const GrabDetail &a, const GrabDetail &b, uint16_t any) {
  return a.exact != any && b.exact != any && a.exact == b.exact;
}

bool GrabDetailOrAnyMatches(const GrabDetail &a, const GrabDetail &b, uint16_t any) {
  return GrabDetailMatches(a, b, any) || SameExactDetail(a, b, any);
}

// True when g1 includes every combination of g2, in modifiers and in detail. Any key with Shift
// covers key 38 with Shift, but not the other way round.
bool GrabCovers(const PassiveGrab *g1, const PassiveGrab *g2) {
  return GrabDetailOrAnyMatches(g1->modifiers, g2->modifiers, AnyModifier) &&
         GrabDetailOrAnyMatches(g1->detail, g2->detail, AnyKeyOrButton);
}

bool GrabsIntersect(const PassiveGrab *g1, const PassiveGrab *g2) {
  if (g1->device != g2->device || g1->modifierDevice != g2->modifierDevice || g1->type != g2->type) return false;
  if (GrabCovers(g1, g2) || GrabCovers(g2, g1)) return true;
  // Two grabs can overlap though neither covers the other: any key with Shift and key 38 with any
  // modifiers share key 38 with Shift. Each is then the wider one in one of the two parts.
  return (GrabDetailOrAnyMatches(g2->detail, g1->detail, AnyKeyOrButton) &&
          GrabDetailOrAnyMatches(g1->modifiers, g2->modifiers, AnyModifier)) ||
         (GrabDetailOrAnyMatches(g1->detail, g2->detail, AnyKeyOrButton) &&
          GrabDetailOrAnyMatches(g2->modifiers, g1->modifiers, AnyModifier));
}

// Takes over the grab: when another client holds an overlapping one, or the subtraction runs out
// of memory, it is freed here and the caller must not use it again.
int AddPassiveGrab(PassiveGrab *grab) {
  WindowRecord *window = grab->window;
  for (PassiveGrab *g = window->optional ? window->optional->passiveGrabs : nullptr; g; g = g->next) {
    if (GrabsIntersect(grab, g) && !SameGrabClient(grab, g)) {
      FreePassiveGrab(grab);
      return ErrorBadAccess;
    }
  }
  // The new grab replaces the client's own grabs for the combinations it
  // names; left behind it, an older one would still activate whenever the
  // new one is passed over (its confine-to window not viewable).  This runs
  // before the optional record is made: removing the last grab may trim it.
  if (!RemovePassiveGrabFromWindow(grab)) {
    FreePassiveGrab(grab);
    return ErrorBadAlloc;
  }
  if (!EnsureWindowOptional(window)) {
    FreePassiveGrab(grab);
    return ErrorBadAlloc;
  }
  grab->next = window->optional->passiveGrabs;
  window->optional->passiveGrabs = grab;
  if (!AddResource(grab->resource, ResourceTypePassiveGrab, grab)) return ErrorBadAlloc;
  return ErrorSuccess;
}

// Removes the probe's combinations from its client's grabs on the window. The probe itself is
// neither linked nor freed. With nothing to remove it returns true; false means memory ran short
// and the list is as it was.
bool RemovePassiveGrabFromWindow(PassiveGrab *probe) {
  WindowRecord *window = probe->window;
  PassiveGrab *first = window->optional ? window->optional->passiveGrabs : nullptr;
  if (!first) return true;
  int n = 0;
  for (PassiveGrab *g = first; g; g = g->next) n++;
  GrabEdits edits(n);
  bool ok = edits.Allocated();
  for (PassiveGrab *g = first; g && ok; g = g->next) {
    if (!SameGrabClient(g, probe) || !GrabsIntersect(g, probe)) continue;
    bool anyDetail = g->detail.exact == AnyKeyOrButton, anyModifiers = g->modifiers.exact == AnyModifier;
    // The first case that fits decides. A covered grab is deleted, and one that is Any in a single
    // part loses the probe's value there. For a grab that is Any in both, a probe of key 38 with
    // Shift splits it: the old grab keeps all keys but 38, and a new one holds 38 with all
    // modifiers but exactly Shift. A probe that is Any in one part just takes its other value out.
    if (GrabCovers(probe, g))
      edits.deletes[edits.deleteCount++] = g;
    else if (anyDetail && !anyModifiers)
      ok = edits.Replace(&g->detail.coverage, probe->detail.exact);
    else if (anyModifiers && !anyDetail)
      ok = edits.Replace(&g->modifiers.coverage, probe->modifiers.exact);
    else if (probe->detail.exact != AnyKeyOrButton && probe->modifiers.exact != AnyModifier)
      ok = edits.Split(g, probe);
    else if (probe->detail.exact == AnyKeyOrButton)
      ok = edits.Replace(&g->modifiers.coverage, probe->modifiers.exact);
    else
      ok = edits.Replace(&g->detail.coverage, probe->detail.exact);
  }
  if (ok)
    edits.Commit();
  else if (edits.Allocated())
    edits.Abandon();
  return ok;
}

// The window holding a grab need not be related to its confine-to window, so the trees of all
// screens are searched.
void ReleaseGrabsConfinedTo(WindowRecord *window) {
  if (!ConfinedGrabCount) return;
  for (int i = 0; i < ScreenTable.screenCount; i++)
    if (RootWindows[i]) VisitWindowTree(RootWindows[i], ReleaseConfinedOnWindow, window);
}
