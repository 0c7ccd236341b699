// The image extension on the extension test screen: XIE requests in either
// byte order, the Flo and resource errors read back, test element types
// that stand for every element type (imports with a decode technique
// field, process elements and exports whose fields are source phototags),
// and a running flo's run-time records made by hand for the strip manager.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ext/extension_test_screen.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/techniques.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"

namespace xie_test {

using extension_test::Wire;
using extension_test::WireReader;
using window_test::TestClient;

enum Minor : uint8_t {
  QueryImageExtension = 1,
  QueryTechniques = 2,
  CreateColorList = 3,
  DestroyColorList = 4,
  PurgeColorList = 5,
  QueryColorList = 6,
  CreateLUT = 7,
  DestroyLUT = 8,
  CreatePhotomap = 9,
  DestroyPhotomap = 10,
  QueryPhotomap = 11,
  CreateROI = 12,
  DestroyROI = 13,
  CreatePhotospace = 14,
  DestroyPhotospace = 15,
  ExecuteImmediate = 16,
  CreatePhotoflo = 17,
  DestroyPhotoflo = 18,
  ExecutePhotoflo = 19,
  ModifyPhotoflo = 20,
  RedefinePhotoflo = 21,
  PutClientData = 22,
  GetClientData = 23,
  QueryPhotoflo = 24,
  Await = 25,
  Abort = 26,
};

// What a client saw of one XIE error.
struct SeenError {
  int code;  // relative to the error base
  uint32_t value;
  int minor, major;
  int floClass;
  uint32_t spaceId;
  int phototag, elementType;
  uint32_t specific32;
  uint16_t specificA, specificB;
  uint8_t specificByte4;
};

inline int ValidateCount = 0;
inline int CountingValidate(Photoflo *, FloElement *) { return ++ValidateCount, 1; }
inline const ElementCheckOps TestCheckOps = {CountingValidate, nullptr};

// Test layout of every type: the header, then 16-bit fields.  Imports
// (types 1 to 8) have one input without source; type 2 reads a decode
// technique number and word count at 4 and 6, its parameters from 8.
// Other types: each field is a source phototag, the first required.
inline FloElement *DefineTestElement(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  uint16_t type = XieProtocolElementType(element), length = XieProtocolElementLength(element);
  bool isImport = type <= ElementImportROI, isExport = type >= ElementExportClientHistogram;
  std::string layout(size_t(length - 1) * 2, 's');
  uint8_t flags = isImport ? ElementIsImport : isExport ? ElementIsExport : ElementIsProcess;
  if (type <= ElementImportClientROI) flags |= ElementIsClientImport;
  if (type >= ElementExportClientHistogram && type <= ElementExportClientROI) flags |= ElementIsClientExport;
  ElementShape shape = {.words = uint16_t(isImport ? 1 : 2),
                        .exact = false,
                        .inputCount = uint16_t(isImport ? 1 : (length - 1) * 2),
                        .paramSize = 0,
                        .flags = flags,
                        .layout = layout.c_str(),
                        .checkOps = &TestCheckOps,
                        .required = {uint8_t(isImport ? 0 : 4)}};
  FloElement *made = XieDefineElement(flo, tag, element, shape);
  if (!made) return nullptr;
  made->bandCount = 1;
  const uint8_t *definition = made->definition;
  auto field = [&](int at) { return uint16_t(definition[at] | definition[at + 1] << 8); };
  if (!isImport)
    for (uint16_t i = 0; i < made->inputCount; i++) made->inputs[i].srcTag = field(4 + 2 * i);
  else if (type == ElementImportClientPhoto && length >= 2)
    XieDefineTechnique(flo, made, TechniqueDecode, field(4), field(6), 8);
  return made;
}

inline const ElementDefineProc TestDefines[XieLastElementType + 1] = {
    DefineBadElement,  DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement,
    DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement,
    DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement,
    DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement,
    DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement,
    DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement, DefineTestElement,
    DefineTestElement, DefineTestElement,
};

// One test element: type and 16-bit fields (a little-endian host is
// assumed for the definition reads above; the wire order is the client's).
struct TestElement {
  uint16_t type;
  std::vector<uint16_t> fields;
  int lengthOverride = -1;  // words written in the header instead of the real length
};

inline void AppendElement(Wire &w, const TestElement &e) {
  size_t words = 1 + (e.fields.size() + 1) / 2;
  w.Card16(e.type).Card16(e.lengthOverride >= 0 ? unsigned(e.lengthOverride) : unsigned(words));
  for (uint16_t f : e.fields) w.Card16(f);
  if (e.fields.size() % 2) w.Card16(0);
}

class XieTest : public extension_test::ExtensionTestScreen {
 protected:
  void SetUp() override {
    savedCounters = XieCounters;
    XieCounters = {};
    extension_test::ExtensionTestScreen::SetUp();
    XieElementDefines = TestDefines;
    ValidateCount = 0;
  }
  void TearDown() override {
    XieElementDefines = XieStandardElementDefines;
    extension_test::ExtensionTestScreen::TearDown();
    EXPECT_EQ(XieCounters.allocations, 0) << "blocks left behind";
    EXPECT_EQ(XieCounters.strips, 0);
    EXPECT_EQ(XieCounters.stripBytes, 0);
    XieCounters = savedCounters;
  }

  XieAllocCounters savedCounters{};

  int XieRequest(TestClient &c, uint8_t minor, const Wire &body, int units = -1) {
    return Run(c, "XIE", minor, body, units);
  }
  int Create(TestClient &c, uint8_t minor, uint32_t id) { return XieRequest(c, minor, Body(c).Card32(id)); }

  // A CreatePhotoflo (or RedefinePhotoflo) body.
  Wire FloBody(TestClient &c, uint32_t id, const std::vector<TestElement> &elements, int count = -1) {
    Wire w = Body(c).Card32(id).Card16(count >= 0 ? unsigned(count) : unsigned(elements.size())).Card16(0);
    for (const TestElement &e : elements) AppendElement(w, e);
    return w;
  }
  Photoflo *Stored(uint32_t id) { return static_cast<Photoflo *>(FindResourceByType(id, Xie.photofloType)); }

  // The first packet the client was sent, read as an XIE error.
  SeenError ErrorSeen(TestClient &c) {
    WireReader r = Output(c);
    EXPECT_GE(c.output.size(), 32u);
    EXPECT_EQ(r.Card8(0), 0) << "not an error";
    return {r.Card8(1) - Xie.errorBase,
            r.Card32(4),
            r.Card16(8),
            r.Card8(10),
            r.Card8(11),
            r.Card32(12),
            r.Card16(16),
            r.Card16(18),
            r.Card32(20),
            r.Card16(20),
            r.Card16(22),
            r.Card8(24)};
  }
};

// A flo of test elements with run-time records made by hand, as the flo
// manager would leave them, for driving the strip manager directly.
class RunningFlo {
 public:
  Photoflo *flo = nullptr;

  // Builds from the elements (no request needed) and gives every element
  // its ElementPrivate, run state and strip manager.
  bool Build(ClientRecord *client, const std::vector<TestElement> &elements) {
    Wire w;
    for (const TestElement &e : elements) AppendElement(w, e);
    list = w.bytes;
    flo = XieBuildFlo(client, uint16_t(elements.size()), list.data(), uint32_t(list.size()));
    if (!flo || FloFailed(flo)) return false;
    flo->runState = XieAllocZeroed<FloRunState>();
    XieListInit(flo->runState->readyList);
    flo->schedulerOps = &scheduler;
    XieInstallStripManager(flo);
    for (uint32_t tag = 1; tag <= flo->elementCount; tag++) MakePrivate(flo->elements[tag]);
    flo->flags |= PhotofloActive;
    return true;
  }

  ~RunningFlo() { Release(); }
  // Frees the flo and everything its records hold.
  void Release() {
    if (!flo) return;
    for (uint32_t tag = 1; tag <= flo->elementCount; tag++) FreePrivate(flo->elements[tag]);
    if (flo->runState) {
      XieEmptyStripCache(flo);
      XieCountedFree(flo->runState);
    }
    XieFreeFloElements(flo);
    flo = nullptr;
  }

  FloElement *Element(uint16_t tag) { return flo->elements[tag]; }
  ElementPrivate *Private(uint16_t tag) { return flo->elements[tag]->runPrivate; }
  ElementBandState *Output(uint16_t tag, int band = 0) { return &Private(tag)->outputs[band]; }
  ElementBandState *Input(uint16_t tag, int input = 0, int band = 0) {
    return &Private(tag)->inputs[input].bands[band];
  }

  // A pixel format of width pixels of 8 bits (pitch in bits) and height lines.
  static void Pixels(BandFormat &f, uint32_t width, uint32_t height, uint8_t dataClass = BandClassByte) {
    f.dataClass = dataClass;
    f.depth = 8;
    f.width = width;
    f.height = height;
    f.levels = 256;
    f.stride = 8;
    f.pitch = (width * 8 + 31) / 32 * 32;
  }

  // An output band of an element opened, and an input band made active,
  // with pitch from its format (1 for streams).
  void OpenOutput(uint16_t tag, int band = 0) {
    ElementPrivate *ep = Private(tag);
    ElementBandState &s = ep->outputs[band];
    s.pitch = IsPixelClass(s.format->dataClass) ? s.format->pitch / 8 : 1;
    ep->openOutputs |= uint8_t(1 << band);
    if (ep->element->flags & ElementIsClientExport) {
      ep->element->exportPending |= uint8_t(1 << band);
      flo->runState->exportsPending++;
    }
  }
  void ActivateInput(uint16_t tag, int input, int band, uint32_t threshold, uint32_t lineArray = 0) {
    ElementPrivate *ep = Private(tag);
    ElementInputState &is = ep->inputs[input];
    ElementBandState &s = is.bands[band];
    s.pitch = IsPixelClass(s.format->dataClass) ? s.format->pitch / 8 : 1;
    s.threshold = threshold;
    uint8_t bit = uint8_t(1 << band);
    if (!is.active) ep->activeInputs++;
    is.active |= bit;
    is.pending |= bit;
    is.enabled |= bit;
    if (ep->element->flags & ElementIsClientImport) flo->runState->importsAwaiting++;
    if (lineArray) {
      s.lineArrayCount = lineArray;
      s.lineArray = XieAllocZeroed<uint8_t *>(lineArray + 1);  // one sentinel entry beyond
    }
  }

  // The scheduler stand-in: records the runs it was asked for.
  static inline std::vector<uint16_t> runs;
  static int Run(Photoflo *flo, ElementPrivate *ep) {
    runs.push_back(ep ? ep->element->phototag : 0);
    return (flo->flags & PhotofloActive) != 0;
  }
  static uint8_t IsReady(Photoflo *, ElementPrivate *ep) { return ep->inputs[0].ready & ep->inputs[0].enabled; }

 private:
  std::vector<uint8_t> list;
  FloSchedulerOps scheduler = {Run, IsReady};

  void MakePrivate(FloElement *e) {
    auto *ep = static_cast<ElementPrivate *>(XieCountedZeroAlloc(
        CheckedSize(sizeof(ElementPrivate)) + CheckedSize(e->inputCount) * sizeof(ElementInputState)));
    ep->element = e;
    ep->consumers = e->consumers;
    ep->inputs = reinterpret_cast<ElementInputState *>(ep + 1);
    for (uint8_t b = 0; b < 3; b++) {
      ep->outputs[b].band = b;
      ep->outputs[b].format = &e->outFormats[b];
    }
    for (uint16_t i = 0; i < e->inputCount; i++) {
      ep->inputs[i].input = &e->inputs[i];
      for (uint8_t b = 0; b < 3; b++) {
        ElementBandState &s = ep->inputs[i].bands[b];
        s.band = b;
        s.isInput = 1;
        s.inputState = &ep->inputs[i];
        s.format = &e->inputs[i].formats[b];
      }
    }
    e->runPrivate = ep;
  }

  void FreePrivate(FloElement *e) {
    ElementPrivate *ep = e->runPrivate;
    if (!ep) return;
    auto drop = [&](ElementBandState &s) {
      while (XieStrip *strip = XieListFirst<XieStrip>(s.strips)) {
        XieListUnlink(*strip);
        XieFreeStrip(flo, strip);
      }
      XieCountedFree(s.lineArray);
    };
    for (uint16_t i = 0; i < e->inputCount; i++)
      for (ElementBandState &s : ep->inputs[i].bands) drop(s);
    for (ElementBandState &s : ep->outputs) drop(s);
    XieCountedFree(ep);
    e->runPrivate = nullptr;
  }
};

}  // namespace xie_test
