// Atoms: the server's interned names.  Each distinct byte string gets a
// number, from 1 in order of first use within a generation; the 68 atoms of
// the core protocol are interned first, in protocol order, every generation.
#pragma once
#include <cstdint>

struct ClientRecord;

// The predefined atoms of the core protocol.
enum PredefinedAtom : uint32_t {
  AtomPrimary = 1,
  AtomSecondary = 2,
  AtomArc = 3,
  AtomAtom = 4,
  AtomBitmap = 5,
  AtomCardinal = 6,
  AtomColormap = 7,
  AtomCursor = 8,
  AtomCutBuffer0 = 9,
  AtomCutBuffer1 = 10,
  AtomCutBuffer2 = 11,
  AtomCutBuffer3 = 12,
  AtomCutBuffer4 = 13,
  AtomCutBuffer5 = 14,
  AtomCutBuffer6 = 15,
  AtomCutBuffer7 = 16,
  AtomDrawable = 17,
  AtomFont = 18,
  AtomInteger = 19,
  AtomPixmap = 20,
  AtomPoint = 21,
  AtomRectangle = 22,
  AtomResourceManager = 23,
  AtomRgbColorMap = 24,
  AtomRgbBestMap = 25,
  AtomRgbBlueMap = 26,
  AtomRgbDefaultMap = 27,
  AtomRgbGrayMap = 28,
  AtomRgbGreenMap = 29,
  AtomRgbRedMap = 30,
  AtomString = 31,
  AtomVisualid = 32,
  AtomWindow = 33,
  AtomWmCommand = 34,
  AtomWmHints = 35,
  AtomWmClientMachine = 36,
  AtomWmIconName = 37,
  AtomWmIconSize = 38,
  AtomWmName = 39,
  AtomWmNormalHints = 40,
  AtomWmSizeHints = 41,
  AtomWmZoomHints = 42,
  AtomMinSpace = 43,
  AtomNormSpace = 44,
  AtomMaxSpace = 45,
  AtomEndSpace = 46,
  AtomSuperscriptX = 47,
  AtomSuperscriptY = 48,
  AtomSubscriptX = 49,
  AtomSubscriptY = 50,
  AtomUnderlinePosition = 51,
  AtomUnderlineThickness = 52,
  AtomStrikeoutAscent = 53,
  AtomStrikeoutDescent = 54,
  AtomItalicAngle = 55,
  AtomXHeight = 56,
  AtomQuadWidth = 57,
  AtomWeight = 58,
  AtomPointSize = 59,
  AtomResolution = 60,
  AtomCopyright = 61,
  AtomNotice = 62,
  AtomFontName = 63,
  AtomFamilyName = 64,
  AtomFullName = 65,
  AtomCapHeight = 66,
  AtomWmClass = 67,
  AtomWmTransientFor = 68,
};
constexpr uint32_t PredefinedAtomCount = 68;
// AtomForName's answer when memory runs out.
constexpr uint32_t AtomAllocFailed = 0xE0000000;

// One node of the unbalanced search tree, ordered by fingerprint, then by
// the name's bytes, then by length.  A name may hold zero bytes: it is
// zero-terminated for callers that want a C string, and its length counts
// every byte.
struct AtomNode {
  AtomNode *left;
  AtomNode *right;
  uint32_t fingerprint;
  uint32_t atom;
  const char *name;
  unsigned length;
};

// The table of nodes by atom number (entry 0 null), its capacity (100 at
// the start of a generation, doubled when full) and the last atom made.
extern AtomNode **AtomTable;
extern uint32_t AtomTableCapacity;
extern uint32_t LastAtom;

// The atom number of a name of length bytes; 0 when it is unknown and create
// is false; AtomAllocFailed when memory runs out.  Names are case-sensitive.
uint32_t AtomForName(const char *name, unsigned length, bool create);
// The name of an atom, or null when there is no such atom.
const char *NameOfAtom(uint32_t atom);
// The length in bytes of an atom's name (0 when there is no such atom).
unsigned NameLengthOfAtom(uint32_t atom);
bool AtomExists(uint32_t atom);

void SetUpAtoms();
void ResetAtoms();
void FreeAtomTree(AtomNode *node);
void InternPredefinedAtoms();
[[noreturn]] void FailAtomInit();

// InternAtom (16) and GetAtomName (17).
int HandleInternAtom(ClientRecord *client);
int HandleGetAtomName(ClientRecord *client);
