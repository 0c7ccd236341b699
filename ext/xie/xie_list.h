// The image extension's intrusive doubly linked lists: a record that sits in
// a list derives from XieLink, and a list head is a XieLink of its own that
// links to itself when the list is empty.  Heads inside zero-filled records
// (all null) count as empty and are set up on first use; a record in no
// list has a null `next`.
#pragma once

struct XieLink {
  XieLink *next;
  XieLink *prev;
};

inline void XieListInit(XieLink &head) { head.next = head.prev = &head; }
inline bool XieListEmpty(const XieLink &head) { return !head.next || head.next == &head; }
inline bool XieLinked(const XieLink &node) { return node.next != nullptr; }

// Puts node behind `at` (a head or a linked record).
inline void XieListInsertAfter(XieLink &at, XieLink &node) {
  if (!at.next) XieListInit(at);
  node.prev = &at;
  node.next = at.next;
  at.next->prev = &node;
  at.next = &node;
}
inline void XieListAppend(XieLink &head, XieLink &node) {
  if (!head.next) XieListInit(head);
  XieListInsertAfter(*head.prev, node);
}
inline void XieListPrepend(XieLink &head, XieLink &node) { XieListInsertAfter(head, node); }
inline void XieListUnlink(XieLink &node) {
  node.prev->next = node.next;
  node.next->prev = node.prev;
  node.next = node.prev = nullptr;
}

// First, last and following records of a list of T (T derives from XieLink),
// null at the ends.
template <typename T>
T *XieListFirst(const XieLink &head) {
  return XieListEmpty(head) ? nullptr : static_cast<T *>(head.next);
}
template <typename T>
T *XieListLast(const XieLink &head) {
  return XieListEmpty(head) ? nullptr : static_cast<T *>(head.prev);
}
template <typename T>
T *XieListNext(const XieLink &head, const T *node) {
  return node->next == &head ? nullptr : static_cast<T *>(node->next);
}
template <typename T>
T *XieListPrev(const XieLink &head, const T *node) {
  return node->prev == &head ? nullptr : static_cast<T *>(node->prev);
}

// Moves every record of `from` to the end of `to`, leaving `from` empty.
inline void XieListMoveAll(XieLink &from, XieLink &to) {
  if (XieListEmpty(from)) return;
  if (!to.next) XieListInit(to);
  XieLink *first = from.next, *last = from.prev;
  first->prev = to.prev;
  to.prev->next = first;
  last->next = &to;
  to.prev = last;
  XieListInit(from);
}
