// Upkeep of the children's box tables: a slot for each child while it is
// linked under its parent, stacking keys that follow the sibling list, and
// the outer box refreshed whenever the child's geometry changes.  What the
// tables answer is in child_boxes.h; the sibling list stays the record of
// the stacking order.
#include "child_boxes.h"

namespace {

// Keys leave room between neighbours; a window linked between two whose
// keys touch renumbers the whole list.
constexpr int64_t KeyGap = int64_t(1) << 32;
constexpr int64_t KeyLimit = int64_t(1) << 61;

int16_t Clamp16(long v) { return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

ChildBox OuterBoxOf(const WindowRecord *window) {
  const DrawableHeader &d = window->drawable;
  long bw = window->borderWidth;
  return {Clamp16(d.x - bw), Clamp16(d.y - bw), Clamp16(long(d.x) + d.width + bw - 1),
          Clamp16(long(d.y) + d.height + bw - 1)};
}

void Renumber(WindowRecord *parent) {
  ChildBoxTable *table = parent->childBoxes;
  int64_t key = -int64_t(table->keys.size() / 2) * KeyGap;
  for (WindowRecord *w = parent->firstChild; w; w = w->nextSibling, key += KeyGap)
    table->keys[w->childSlot] = key;
}

// A key between the neighbours', or false when there is no room.
bool KeyBetween(const ChildBoxTable &table, const WindowRecord *above, const WindowRecord *next,
                int64_t *key) {
  if (!above && !next) {
    *key = 0;
    return true;
  }
  if (!above) {
    *key = table.keys[next->childSlot] - KeyGap;
    return *key > -KeyLimit;
  }
  int64_t a = table.keys[above->childSlot];
  if (!next) {
    *key = a + KeyGap;
    return *key < KeyLimit;
  }
  int64_t b = table.keys[next->childSlot];
  *key = a + (b - a) / 2;
  return b - a >= 2;
}

void SetBox(ChildBoxTable &table, int slot, const ChildBox &box) {
  table.boxes[slot] = box;
  ChildBoxTable::Include(table.blocks[slot / ChildBoxTable::BlockSize], box);
}

// Room for one more entry, grown by doubling so that a run of links stays
// linear.
template <typename T>
void MakeRoom(ServerArray<T> &array) {
  if (array.size() == array.capacity()) array.reserve(array.empty() ? 16 : 2 * array.size());
}

}  // namespace

bool ChildBoxesMakeRoom(WindowRecord *parent) {
  if (!parent->childBoxes) parent->childBoxes = new (std::nothrow) ChildBoxTable;
  ChildBoxTable *table = parent->childBoxes;
  if (!table) return false;
  try {
    MakeRoom(table->boxes);
    MakeRoom(table->keys);
    MakeRoom(table->windows);
    MakeRoom(table->blocks);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void ChildBoxesLinked(WindowRecord *window) {
  ChildBoxTable &table = *window->parent->childBoxes;
  int slot = int(table.boxes.size());
  if (slot % ChildBoxTable::BlockSize == 0) table.blocks.push_back(ChildBoxTable::EmptyBounds());
  table.boxes.push_back({});
  table.keys.push_back(0);
  table.windows.push_back(window);
  window->childSlot = slot;
  SetBox(table, slot, OuterBoxOf(window));
  ChildBoxesRestacked(window);
}

void ChildBoxesRestacked(WindowRecord *window) {
  ChildBoxTable &table = *window->parent->childBoxes;
  int64_t key;
  if (KeyBetween(table, window->previousSibling, window->nextSibling, &key))
    table.keys[window->childSlot] = key;
  else
    Renumber(window->parent);
}

void ChildBoxesUnlinking(WindowRecord *window) {
  ChildBoxTable &table = *window->parent->childBoxes;
  int slot = window->childSlot, last = int(table.boxes.size()) - 1;
  if (slot != last) {
    WindowRecord *moved = table.windows[last];
    table.windows[slot] = moved;
    table.keys[slot] = table.keys[last];
    SetBox(table, slot, table.boxes[last]);
    moved->childSlot = slot;
  }
  table.boxes.pop_back();
  table.keys.pop_back();
  table.windows.pop_back();
  if (last % ChildBoxTable::BlockSize == 0) table.blocks.pop_back();
  window->childSlot = -1;
}

void ChildBoxesMoved(WindowRecord *window) {
  if (!window->parent) return;
  SetBox(*window->parent->childBoxes, window->childSlot, OuterBoxOf(window));
}

void ChildBoxesFree(WindowRecord *parent) {
  delete parent->childBoxes;
  parent->childBoxes = nullptr;
}

bool ChildStacksAbove(const WindowRecord *a, const WindowRecord *b) {
  const ChildBoxTable &table = *a->parent->childBoxes;
  return table.keys[a->childSlot] < table.keys[b->childSlot];
}
