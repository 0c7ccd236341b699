// Atoms: one unbalanced search tree of interned names, ordered by a
// fingerprint of the name, and a table from atom number to tree node.  Both
// are rebuilt every generation, starting with the 68 predefined atoms.
#include "atoms.h"

#include <cstring>

#include "allocator.h"
#include "diagnostics.h"

// Gives each distinct name a number and finds either from the other. AtomForName fingerprints the
// name, walks the tree to its node or to the empty link where it belongs, and has MakeAtom hang a
// new node there and enter it in AtomTable under its number. Numbers run from 1 to LastAtom
// without gaps, and slot 0 stays null. SetUpAtoms must run before other names are interned.
AtomNode **AtomTable;
uint32_t AtomTableCapacity;
uint32_t LastAtom;

namespace {

// The predefined atoms in protocol order (atom 1 first).
const char *const PredefinedAtomNames[PredefinedAtomCount] = {
    "PRIMARY",
    "SECONDARY",
    "ARC",
    "ATOM",
    "BITMAP",
    "CARDINAL",
    "COLORMAP",
    "CURSOR",
    "CUT_BUFFER0",
    "CUT_BUFFER1",
    "CUT_BUFFER2",
    "CUT_BUFFER3",
    "CUT_BUFFER4",
    "CUT_BUFFER5",
    "CUT_BUFFER6",
    "CUT_BUFFER7",
    "DRAWABLE",
    "FONT",
    "INTEGER",
    "PIXMAP",
    "POINT",
    "RECTANGLE",
    "RESOURCE_MANAGER",
    "RGB_COLOR_MAP",
    "RGB_BEST_MAP",
    "RGB_BLUE_MAP",
    "RGB_DEFAULT_MAP",
    "RGB_GRAY_MAP",
    "RGB_GREEN_MAP",
    "RGB_RED_MAP",
    "STRING",
    "VISUALID",
    "WINDOW",
    "WM_COMMAND",
    "WM_HINTS",
    "WM_CLIENT_MACHINE",
    "WM_ICON_NAME",
    "WM_ICON_SIZE",
    "WM_NAME",
    "WM_NORMAL_HINTS",
    "WM_SIZE_HINTS",
    "WM_ZOOM_HINTS",
    "MIN_SPACE",
    "NORM_SPACE",
    "MAX_SPACE",
    "END_SPACE",
    "SUPERSCRIPT_X",
    "SUPERSCRIPT_Y",
    "SUBSCRIPT_X",
    "SUBSCRIPT_Y",
    "UNDERLINE_POSITION",
    "UNDERLINE_THICKNESS",
    "STRIKEOUT_ASCENT",
    "STRIKEOUT_DESCENT",
    "ITALIC_ANGLE",
    "X_HEIGHT",
    "QUAD_WIDTH",
    "WEIGHT",
    "POINT_SIZE",
    "RESOLUTION",
    "COPYRIGHT",
    "NOTICE",
    "FONT_NAME",
    "FAMILY_NAME",
    "FULL_NAME",
    "CAP_HEIGHT",
    "WM_CLASS",
    "WM_TRANSIENT_FOR",
};

// Room for atoms 1 to 99, as slot 0 is unused.
constexpr uint32_t InitialAtomTableCapacity = 100;

AtomNode *atomRoot;

// Bytes count as signed 8-bit values; the arithmetic wraps at 32 bits.  For
// odd lengths the middle byte is added twice.
uint32_t AtomFingerprint(const char *name, unsigned length) {
  uint32_t fp = 0;
  for (unsigned i = 0; i < (length + 1) / 2; i++) {
    // For ARC, A and C give 65 * 27 + 67 = 1822; the middle R then gives 1822 * 27 + 82 = 49276
    // and 49276 * 27 + 82 = 1330534.
    fp = fp * 27 + uint32_t(int32_t(int8_t(name[i])));
    fp = fp * 27 + uint32_t(int32_t(int8_t(name[length - 1 - i])));
  }
  return fp;
}

// Walks to the node of the name, or to the empty link where it belongs.
AtomNode **FindAtomLink(const char *name, unsigned length, uint32_t fp) {
  AtomNode **link = &atomRoot;
  while (AtomNode *node = *link) {
    // Names are compared only when fingerprints tie, so the tree is not in alphabetical order.
    if (fp != node->fingerprint) {
      link = fp < node->fingerprint ? &node->left : &node->right;
      continue;
    }
    // Bytes, zero bytes included, then lengths.
    int order = std::memcmp(name, node->name, length < node->length ? length : node->length);
    if (order == 0 && length != node->length) order = length < node->length ? -1 : 1;
    if (order == 0) return link;
    link = order < 0 ? &node->left : &node->right;
  }
  return link;
}

bool GrowAtomTable() {
  uint32_t capacity = AtomTableCapacity * 2;
  auto **table = static_cast<AtomNode **>(ServerRealloc(AtomTable, long(capacity) * long(sizeof(AtomNode *))));
  // On failure the old table and capacity stay in force.
  if (!table) return false;
  for (uint32_t i = AtomTableCapacity; i < capacity; i++) table[i] = nullptr;
  AtomTable = table;
  AtomTableCapacity = capacity;
  return true;
}

// The predefined names are the program's constants; later names are
// private copies.
const char *NodeName(const char *name, unsigned length) {
  // LastAtom does not yet count the new atom, so atoms 1 to 68 keep the caller's pointer.
  // FreeAtomTree relies on the same limit when it frees names.
  if (LastAtom < PredefinedAtomCount) return name;
  auto *copy = static_cast<char *>(ServerAlloc(long(length) + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, name, length);
  copy[length] = 0;
  return copy;
}

// Everything that can fail comes before the first change to the tree, so a failed call leaves no
// half-made atom. The link stays valid meanwhile, since growing moves the table and not the nodes.
uint32_t MakeAtom(AtomNode **link, const char *name, unsigned length, uint32_t fp) {
  auto *node = static_cast<AtomNode *>(ServerAlloc(sizeof(AtomNode)));
  if (!node) return AtomAllocFailed;
  const char *nodeName = NodeName(name, length);
  if (!nodeName) {
    ServerFree(node);
    return AtomAllocFailed;
  }
  // With capacity 100 the last slot is 99, so making atom 100 doubles the table to 200.
  if (LastAtom + 1 >= AtomTableCapacity && !GrowAtomTable()) {
    if (nodeName != name) ServerFree(const_cast<char *>(nodeName));
    ServerFree(node);
    return AtomAllocFailed;
  }
  *node = {nullptr, nullptr, fp, LastAtom + 1, nodeName, length};
  *link = node;
  LastAtom += 1;
  AtomTable[LastAtom] = node;
  return LastAtom;
}

}  // namespace

// Returns 0 for an unknown name when create is false, and AtomAllocFailed when a new atom cannot
// be stored.
uint32_t AtomForName(const char *name, unsigned length, bool create) {
  uint32_t fp = AtomFingerprint(name, length);
  AtomNode **link = FindAtomLink(name, length, fp);
  if (*link) return (*link)->atom;
  if (!create) return 0;
  return MakeAtom(link, name, length, fp);
}

const char *NameOfAtom(uint32_t atom) {
  if (atom == 0 || atom > LastAtom || !AtomTable[atom]) return nullptr;
  return AtomTable[atom]->name;
}

unsigned NameLengthOfAtom(uint32_t atom) { return NameOfAtom(atom) ? AtomTable[atom]->length : 0; }

bool AtomExists(uint32_t atom) { return atom >= 1 && atom <= LastAtom; }

void SetUpAtoms() {
  ResetAtoms();
  AtomTableCapacity = InitialAtomTableCapacity;
  // The table must exist before names go in: GrowAtomTable only doubles, so it cannot start from
  // capacity 0.
  AtomTable = static_cast<AtomNode **>(ServerAllocZeroed(long(AtomTableCapacity) * long(sizeof(AtomNode *))));
  if (!AtomTable) FailAtomInit();
  InternPredefinedAtoms();
  if (LastAtom != PredefinedAtomCount) FailAtomInit();
}

void ResetAtoms() {
  if (atomRoot) {
    FreeAtomTree(atomRoot);
    atomRoot = nullptr;
  }
  ServerFree(AtomTable);
  AtomTable = nullptr;
  AtomTableCapacity = 0;
  // Restarts the numbering at 1, which the check in InternPredefinedAtoms depends on.
  LastAtom = 0;
}

// The children go first because their links are read from the node being freed. The node must not
// be null.
void FreeAtomTree(AtomNode *node) {
  if (node->left) FreeAtomTree(node->left);
  if (node->right) FreeAtomTree(node->right);
  if (node->atom > PredefinedAtomCount) ServerFree(const_cast<char *>(node->name));
  ServerFree(node);
}

void InternPredefinedAtoms() {
  for (uint32_t i = 0; i < PredefinedAtomCount; i++) {
    const char *name = PredefinedAtomNames[i];
    // A different number means that memory ran out or that the list repeats a name, which would
    // return the earlier atom.
    if (AtomForName(name, unsigned(std::strlen(name)), true) != i + 1) FailAtomInit();
  }
}

void FailAtomInit() { FatalServerError("initializing atoms"); }
