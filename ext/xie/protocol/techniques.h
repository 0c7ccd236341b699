// The techniques the server offers (41 in 12 groups): their table, the
// start-up pass that completes it, the lookup element definitions use and
// the common rule for the number of parameter words a client sent.  Each
// technique's copy and check procedures come with the elements that use it
// and are filled into its row.
#pragma once
#include <cstdint>
#include <vector>

struct Photoflo;
struct FloElement;

enum TechniqueGroupNumber : uint8_t {
  TechniqueColorAlloc = 2,
  TechniqueConstrain = 4,
  TechniqueConvertFromRGB = 6,
  TechniqueConvertToRGB = 8,
  TechniqueConvolve = 10,
  TechniqueDecode = 12,
  TechniqueDither = 14,
  TechniqueEncode = 16,
  TechniqueGamut = 18,
  TechniqueGeometry = 20,
  TechniqueHistogram = 22,
  TechniqueWhiteAdjust = 24,
};

// Copy: (flo, element, its parameter words inside the element's definition,
// still in the client's byte order, word count, default asked for) ->
// success; the count has passed the rule already.  A copy that cannot
// allocate records FloAlloc itself and still succeeds.
using TechniqueCopyProc = bool (*)(Photoflo *flo, FloElement *element, uint8_t *params, uint16_t words, bool isDefault);
// Check at validation: (flo, element, definition or null, parameter area) ->
// success.
using TechniqueCheckProc = bool (*)(Photoflo *flo, FloElement *element, const uint8_t *definition, void *params);

struct TechniqueEntry {
  uint8_t speed;
  uint8_t nameLength;    // computed at start-up
  uint16_t recordWords;  // QueryTechniques record in words, computed at start-up
  const char *name;
  uint8_t noParams;
  uint8_t paramsOptional;
  uint8_t exactCount;
  uint16_t paramWords;
  uint16_t number;
  TechniqueCopyProc copy;
  TechniqueCheckProc check;
};

struct TechniqueGroup {
  uint8_t group;
  uint16_t count;
  uint16_t defaultNumber;  // 0: no default
  uint16_t defaultIndex;   // computed
  uint32_t groupWords;     // computed
  TechniqueEntry *entries;
};

// The device level's two choices: an implementation for every element of a
// changed flo (1, or 0 with a flo error recorded), and the storage encoding
// of an ExportPhotomap left to the server (the procedure that writes it
// into the element, or null).
using ServerEncodingWriter = int (*)(Photoflo *flo, FloElement *element);

struct TechniqueRegistry {
  uint16_t groupCount;
  uint16_t defaultCount;    // computed
  uint16_t techniqueCount;  // computed
  uint32_t totalWords;      // computed
  uint32_t defaultWords;    // computed
  TechniqueGroup *groups;
  int (*chooseImplementations)(Photoflo *flo);
  ServerEncodingWriter (*chooseServerEncoding)(Photoflo *flo, FloElement *element);
};
extern TechniqueRegistry XieTechniques;

// 1, or 0 when a group's default number names none of its entries.
int XieInitTechniques();
// Number 0 asks for the group's default; null when there is none.
TechniqueEntry *XieFindTechnique(uint8_t group, uint16_t number);
TechniqueGroup *XieFindTechniqueGroup(uint8_t group);
// Whether a technique takes `words` parameter words (isDefault: the element
// asked for number 0).
bool XieTechniqueCountAccepted(const TechniqueEntry &entry, uint16_t words, bool isDefault);
// An element's technique at its Define: the parameter words must lie inside
// the element (offset in bytes within its definition), the technique must
// exist and take that many words, and its copy must succeed; otherwise
// FloTechnique (group, number as sent, words).  Sets element->technique.
bool XieDefineTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint16_t number, uint16_t words,
                        uint32_t offset);
// An element's technique check at validation: a failure records FloTechnique
// in place of what the check recorded.
bool XieCheckTechnique(Photoflo *flo, FloElement *element, uint8_t group, uint16_t number, uint16_t words,
                       const uint8_t *definition, void *params);

// The QueryTechniques records of a selector (0 defaults, 1 all, else a
// group) appended in the client's byte order.
void XieWriteTechniqueEntry(const TechniqueGroup &group, const TechniqueEntry &entry, bool swapped,
                            std::vector<uint8_t> &out);
void XieWriteTechniqueGroup(uint8_t selector, bool swapped, std::vector<uint8_t> &out);
