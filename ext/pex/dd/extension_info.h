// What the device layer tells clients about this implementation: the
// enumerated types it supports, its implementation-dependent constants and
// the renderer targets of a screen; and its start-up and reset hooks with
// the one-time flags of the defaults later subsystems make.
#pragma once
#include <cstdint>

struct DrawableHeader;
struct PEXReplyBuffer;

// Enumerated types 1 to 30 and their supported (index, mnemonic) pairs.
constexpr uint16_t PEXEnumTypeCount = 30;
struct PEXEnumValue {
  uint16_t index;
  const char *mnemonic;
};
struct PEXEnumType {
  const PEXEnumValue *values;
  uint32_t count;
};
// The supported values of a type, or null outside 1-30.
const PEXEnumType *PEXEnumeratedType(uint16_t type);

// Implementation-dependent constants 1 to 34 (floats as IEEE bit patterns).
constexpr uint16_t PEXImpDepConstantCount = 34;
constexpr uint16_t PEXFirstFloatConstant = 23;
uint32_t PEXImpDepConstant(uint16_t name);

// Reply writers: 0 or BadAlloc.
int ddGetEnumeratedTypeInfo(DrawableHeader *drawable, uint32_t itemMask, uint32_t count, const uint8_t *types,
                            uint32_t *numLists, PEXReplyBuffer *reply);
int ddGetImpDepConstants(DrawableHeader *drawable, uint32_t count, const uint8_t *names, PEXReplyBuffer *reply);
int ddMatchRendererTargets(DrawableHeader *drawable, uint8_t depth, uint16_t type, uint32_t visual, uint32_t maximum,
                           PEXReplyBuffer *reply);

// Defaults made once per generation by their subsystems.
struct ddPEXDefaultsMade {
  bool lookupTables;
  bool pipelineAttributes;
  bool workstations;
};
extern ddPEXDefaultsMade ddPEXDefaults;
int ddPEXInit();
void ddPEXReset();
