// The structures posted to a PHIGS workstation, in ascending priority; the
// GetWksInfo reply; and the procedures through which the structure store,
// the lookup tables and the name sets tell workstations of changes.
#include <initializer_list>

#include "allocator.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/structure_network.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

// The link that points at the structure's posting, or null.
ddPosting **FindPosting(ddPhigsWks *wks, const ddStructureHandle *structure) {
  // The head is a dummy node inside the workstation record, so the first posting is reached
  // through a link like the others. Returning the link rather than the node lets a caller unlink
  // the posting without searching again for its predecessor.
  for (ddPosting **at = &wks->postings.next; *at; at = &(*at)->next)
    if ((*at)->structure == structure) return at;
  return nullptr;
}

void Insert(ddPhigsWks *wks, ddPosting *node) {
  ddPosting **at = &wks->postings.next;
  while (*at && (*at)->priority <= node->priority) at = &(*at)->next;
  node->next = *at;
  *at = node;
}

// The link must belong to this workstation's list and point at a posting. It stays usable
// afterwards and then holds the following posting, or null.
void RemovePosting(ddPhigsWks *wks, ddPosting **at) {
  ddPosting *node = *at;
  *at = node->next;
  // The reference taken when the structure was posted is given back here, after the unlinking but
  // before the node that names the structure is freed.
  ddUpdateStructureRefs(node->structure, wks, ddRefWorkstation, true);
  ServerFree(node);
  wks->postCount--;
}

// GetWksInfo's table items 14-24, by table type.
constexpr uint16_t InfoTables[] = {PEXMarkerBundleLUT, PEXTextBundleLUT,    PEXLineBundleLUT,  PEXInteriorBundleLUT,
                                   PEXEdgeBundleLUT,   PEXColourLUT,        PEXDepthCueLUT,    PEXLightLUT,
                                   PEXColourApproxLUT, PEXPatternLUT,       PEXTextFontLUT};

void WriteItem(ddPhigsWks *wks, int bit, ddWireWriter &out) {
  ddRenderer *r = wks->renderer;
  switch (bit) {
    case 0: out.Card32(wks->displayUpdate); break;
    case 1: out.Card32(wks->visualState); break;
    case 2: out.Card32(wks->displaySurface); break;
    case 3: out.Card32(wks->viewUpdate); break;
    case 4: {
      uint32_t views[ddViewNodeCount];
      uint32_t n = ddListDefinedViews(&wks->definedViews, views, ddViewNodeCount);
      // The count goes out ahead of the values because the items vary in length and a reader must
      // know how many words follow.
      out.Card32(n);
      for (uint32_t i = 0; i < n; i++) out.Card32(views[i]);
      break;
    }
    case 5: out.Card32(wks->wksUpdate); break;
    case 6: out.Floats(wks->reqWindow.min, 3), out.Floats(wks->reqWindow.max, 3); break;
    case 7: out.Floats(r->npcSubvolume.min, 3), out.Floats(r->npcSubvolume.max, 3); break;
    case 8: ddWriteViewport(out, wks->reqViewport); break;
    case 9: ddWriteViewport(out, r->viewport); break;
    case 10: out.Card32(wks->hlhsrUpdate); break;
    case 11: out.Card32(wks->reqHlhsrMode); break;
    case 12: out.Card32(r->hlhsrMode); break;
    case 13: out.Card32(r->drawableId); break;
    // Bits 25 to 28 map to name set slots 0 to 3.
    case 25: case 26: case 27: case 28: out.Card32(ddIdOf(r->ns[bit - 25])); break;
    case 29:
      // The count is written from postCount but the pairs come from the list, so whatever links or
      // unlinks a posting must keep the two in step or the reply would be misread.
      out.Card32(wks->postCount);
      for (ddPosting *p = wks->postings.next; p; p = p->next) {
        out.Card32(p->structure->sid);
        out.Float(p->priority);
      }
      break;
    case 30: out.Card32(0); break;
    case 31: out.Card32(wks->bufferUpdate); break;
    case 32: out.Card32(wks->reqBufferMode); break;
    case 33: out.Card32(wks->curBufferMode); break;
    default:
      // Bit 14 picks InfoTables[0] and bit 24 picks InfoTables[10], the last of its eleven
      // entries. A new table type in the array would need this range widened too.
      if (bit >= 14 && bit <= 24) out.Card32(ddIdOf(r->lut[InfoTables[bit - 14]]));
      break;
  }
}

// The store's hooks.
int Post(ddPhigsWks *wks, ddStructureHandle *structure, float priority) {
  return ddPostStructure(wks, structure, priority);
}
// A structure that is not posted yields 0, which cannot be told from a real priority of 0;
// ddGetPostingPriority makes that distinction.
float PriorityOf(ddPhigsWks *wks, ddStructureHandle *structure) {
  float priority = 0;
  ddGetPostingPriority(wks, structure, &priority);
  return priority;
}

// Every workstation the structure is posted to or appears on, once each.
void StructureChanged(int code, ddStructureHandle *structure) {
  ddStructure *s = structure->pStruct;
  if (s->wksPostedTo->count == 0 && s->wksAppearOn.count == 0) return;
  PEXTypedList *all = PEXTypedListCreate(PEXListWorkstations);
  // The flag carries success through the whole build: the first failure stops the loop and no
  // notice goes out, while the temporary list is still released at the end.
  bool made = all && PEXTypedListCopy(s->wksPostedTo, all) == ErrorSuccess;
  for (uint32_t i = 0; made && i < s->wksAppearOn.count; i++) {
    ddPhigsWks *w = s->wksAppearOn.entries[i].workstation;
    // A structure posted to A that appears on A and B gives the list A, B, so A is not redrawn
    // twice for one change.
    made = PEXTypedListContains(&w, all) || PEXTypedListAdd(&w, 1, all) == ErrorSuccess;
  }
  if (made) ddWksResourceChanged(code, all);
  PEXTypedListFree(all);
}

void ResourceChanged(int code, PEXTypedList *workstations) { ddWksResourceChanged(code, workstations); }

ddRenderer *RendererOf(void *workstation) { return static_cast<ddPhigsWks *>(workstation)->renderer; }

// Compares only with the entries before i, so the first occurrence is the one that gets handled
// and later ones are skipped.
bool EarlierEntry(const PEXTypedList *users, uint32_t i) {
  ddPhigsWks *const *items = PEXTypedListItems<ddPhigsWks *>(users);
  for (uint32_t j = 0; j < i; j++)
    if (items[j] == items[i]) return true;
  return false;
}

// The workstations filtering with the set: highlight users, then
// invisibility users.
int NameSetChanged(ddNameSetHandle *set) {
  PEXTypedList *users = set->nameSet->wksRefs;
  int first = ErrorSuccess;
  for (int code : {PEXWksHighlightFilter, PEXWksInvisibilityFilter}) {
    int slot = code == PEXWksHighlightFilter ? PEXHighlightIncl : PEXInvisibilityIncl;
    for (uint32_t i = 0; i < users->count; i++) {
      ddPhigsWks *wks = PEXTypedListItems<ddPhigsWks *>(users)[i];
      if (EarlierEntry(users, i)) continue;  // one entry per use of the set
      ddRenderer *r = wks->renderer;
      // The reference list does not tell which slot uses the set, so the renderer's pair of slots
      // for this filter is checked. A set used only for highlighting passes in the first round and
      // is skipped in the second.
      if (r->ns[slot] != set && r->ns[slot + 1] != set) continue;
      int error = ddWksChanged(wks, code);
      // The first error is remembered and the walk goes on, so one failing workstation does not
      // keep the rest from hearing of the change.
      if (error && !first) first = error;
    }
  }
  return first;
}

}  // namespace

// Posting a structure again only moves it to its new priority: the old node is reused, and neither
// the reference nor postCount changes.
int ddPostStructure(ddPhigsWks *wks, ddStructureHandle *structure, float priority) {
  ddPosting **at = FindPosting(wks, structure);
  ddPosting *node;
  if (at) {
    node = *at;
    *at = node->next;
  } else {
    node = static_cast<ddPosting *>(ServerAllocZeroed(sizeof(ddPosting)));
    if (!node) return ErrorBadAlloc;
    // The reference is taken before the node is linked or counted, so a failure here leaves the
    // list and postCount as they were.
    if (int error = ddUpdateStructureRefs(structure, wks, ddRefWorkstation, false)) {
      ServerFree(node);
      return error;
    }
    node->structure = structure;
    wks->postCount++;
  }
  // Insert compares priorities, so the new value must be stored first.
  node->priority = priority;
  Insert(wks, node);
  // The structure is posted by now, so the result of a redraw set off here is not reported as a
  // failure to post.
  ddWksChanged(wks, PEXWksPost);
  return ErrorSuccess;
}

// Unposting a structure that is not posted still succeeds and still sends the notice.
int ddUnpostStructure(ddPhigsWks *wks, ddStructureHandle *structure) {
  if (ddPosting **at = FindPosting(wks, structure)) RemovePosting(wks, at);
  ddWksChanged(wks, PEXWksUnpost);
  return ErrorSuccess;
}

// Sends no notice, so ddDeletePhigsWks can use it without redrawing a workstation that is being
// torn down.
void ddDropPostings(ddPhigsWks *wks) {
  while (wks->postings.next) RemovePosting(wks, &wks->postings.next);
  wks->postCount = 0;
}

// One notice goes out after the list is empty, so there is at most one redraw however many
// structures were posted.
void ddUnpostAllStructures(ddPhigsWks *wks) {
  ddDropPostings(wks);
  ddWksChanged(wks, PEXWksUnpost);
}

// On false, *priority is left untouched.
bool ddGetPostingPriority(ddPhigsWks *wks, ddStructureHandle *structure, float *priority) {
  ddPosting **at = FindPosting(wks, structure);
  if (!at) return false;
  *priority = (*at)->priority;
  return true;
}

// Items are written in ascending bit order. Bit 33, for example, is bit 1 of mask[1]. Write
// failures are not checked item by item but once at the end, through the writer's ok().
int ddGetWksInfo(ddPhigsWks *wks, const uint32_t mask[2], PEXReplyBuffer *reply) {
  ddWireWriter out(reply);
  for (int bit = 0; bit < 34; bit++)
    if (mask[bit / 32] & (1u << (bit % 32))) WriteItem(wks, bit, out);
  return out.ok() ? ErrorSuccess : ErrorBadAlloc;
}

// These assignments connect the store, tables and name sets to the workstation code; changes made
// through hooks not yet set cannot reach a workstation from here.
void ddInitWorkstations() {
  ddStructureStore.workstations = {
      .post = Post,
      .unpost = ddUnpostStructure,
      .priority = PriorityOf,
      .structureChanged = StructureChanged,
      .resourceChanged = ResourceChanged,
  };
  ddUsers.workstationRenderer = RendererOf;
  ddUsers.wksResourceChanged = ddWksResourceChanged;
  ddUsers.nameSetChanged = NameSetChanged;
}
