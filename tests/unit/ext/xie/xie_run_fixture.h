// Photoflos that really run, for the run time's tests: test element types
// with formats set by their validation and test implementations chosen
// through the real implementation choice (a client import and export that
// pass strips on, a generator of image lines, a sink, an element that holds
// its data and never moves it, and vectors whose create or initialise
// fails), a log of the run-time calls in order, and the client-side reading
// of what the requests sent back (replies, errors and events).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/xie_test_screen.h"

namespace xie_test {

// The types the run tests use, by their role.
enum RunType : uint16_t {
  ClientImport = ElementImportClientLUT,  // field 0: the unit size of its data
  Generator = ElementImportDrawable,      // fields: lines, line width
  Hoarder = ElementArithmetic,            // keeps its input; passes one strip in `hoardPassEvery` activations
  FailingCreate = ElementBandCombine,
  FailingInit = ElementBandExtract,
  Pass = ElementPoint,
  ClientExport = ElementExportClientROI,
  Sink = ElementExportDrawable,
};

// The calls of the run time in order: "create 2", "init 2", "reset 2",
// "destroy 2", "conclude 2 ok" ...
inline std::vector<std::string> RunLog;
inline int hoardPassEvery = 0;  // 0: never
inline int hoardCalls = 0;

inline void Note(const char *what, const FloElement *e, const char *extra = "") {
  RunLog.push_back(std::string(what) + " " + std::to_string(e->phototag) + extra);
}

// Validation: imports take raw bytes (the generator makes byte lines);
// everything else takes its sources' formats.
inline int ValidateRun(Photoflo *, FloElement *e) {
  uint16_t type = XieElementTypeOf(e);
  auto field = [&](int i) { return uint16_t(e->definition[4 + 2 * i] | e->definition[5 + 2 * i] << 8); };
  e->bandCount = 1;
  if (type == Generator) {
    RunningFlo::Pixels(e->outFormats[0], field(1), field(0));
    return 1;
  }
  if (e->flags & ElementIsImport) {
    e->inputs[0].bandCount = 1;
    e->inputs[0].formats[0].dataClass = e->outFormats[0].dataClass = BandClassStream;
    e->unitSize[0] = uint8_t(field(0));
    return 1;
  }
  for (uint16_t i = 0; i < e->inputCount; i++) {
    const FloElement *source = e->inputs[i].srcElement;
    if (!source) continue;
    e->inputs[i].bandCount = source->bandCount;
    for (int b = 0; b < 3; b++) e->inputs[i].formats[b] = source->outFormats[b];
  }
  e->bandCount = e->inputs[0].bandCount;
  for (int b = 0; b < 3; b++) {
    e->outFormats[b] = e->inputs[0].formats[b];
    e->unitSize[b] = e->inputs[0].srcElement->unitSize[b];
  }
  return 1;
}
inline int ConcludeRun(Photoflo *, FloElement *e, int ok) {
  Note("conclude", e, ok ? " ok" : " not ok");
  return 1;
}
inline const ElementCheckOps RunChecks = {ValidateRun, ConcludeRun};

inline FloElement *DefineRunElement(Photoflo *flo, uint16_t tag, const uint8_t *element) {
  FloElement *made = DefineTestElement(flo, tag, element);
  if (made) made->checkOps = &RunChecks;
  return made;
}

inline const ElementDefineProc RunDefines[XieLastElementType + 1] = {
    DefineBadElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement,
    DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement,
    DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement,
    DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement,
    DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement,
    DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement, DefineRunElement,
    DefineRunElement, DefineRunElement,
};

// The implementations.
inline int CreateRun(Photoflo *flo, FloElement *e) {
  Note("create", e);
  return XieCreateElementPrivate(flo, e, 16, false, false);
}
inline int InitRun(Photoflo *flo, FloElement *e) {
  Note("init", e);
  bool inputs = XieElementTypeOf(e) == Generator || XieInitAllInputs(flo, e, 0, 1);
  return inputs && XieInitOutputBands(flo, e, 0, -1);
}
inline int ResetRun(Photoflo *flo, FloElement *e) {
  Note("reset", e);
  return XieResetElement(flo, e);
}
inline int DestroyRun(Photoflo *flo, FloElement *e) {
  Note("destroy", e);
  return XieDestroyElement(flo, e);
}

// Every strip that came in goes on unchanged.
inline int PassActivate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  while (XieStrip *strip = XieListFirst<XieStrip>(in.strips)) {
    if (!XiePassStrip(flo, ep, &ep->outputs[0], strip)) return 0;
    in.current = strip->last + 1;
    XieReleaseSrcLines(flo, ep, &in);
  }
  return 0;
}

// Lines of the byte `line & 0xFF` until the band is done, returning when a
// consumer became ready.
inline int GenerateActivate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &out = ep->outputs[0];
  while (out.current < out.format->height) {
    uint8_t *line = XieGetDestLine(flo, ep, &out, 1);
    if (!line) return 0;
    std::memset(line, int(out.current & 0xFF), out.format->width);
    out.current++;
  }
  XieForwardDestStrips(flo, ep, &out);
  return 0;
}

// Takes everything in; closes when its input is complete.
inline int SinkActivate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  in.current = in.availEnd;
  XieReleaseSrcLines(flo, ep, &in);
  if (in.final && XieListEmpty(in.strips)) XieCloseDestBand(flo, ep, &ep->outputs[0]);
  return 0;
}

// Stays ready without moving anything, except one strip now and then.
inline int HoardActivate(Photoflo *flo, FloElement *, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  if (++hoardCalls, hoardPassEvery && hoardCalls % hoardPassEvery == 0)
    if (XieStrip *strip = XieListFirst<XieStrip>(in.strips)) {
      XieListUnlink(*strip);
      in.queued -= strip->units;
      XieRechunkStrip(flo, ep, strip);
    }
  return 1;
}

inline int FailCreate(Photoflo *flo, FloElement *e) {
  Note("create", e, " fails");
  XieSetElementFloError(flo, e, FloErrorAlloc);
  return 0;
}
inline int FailInit(Photoflo *flo, FloElement *e) {
  Note("init", e, " fails");
  XieSetElementFloError(flo, e, FloErrorAlloc);
  return 0;
}

inline const ElementOps PassOps = {CreateRun, InitRun, PassActivate, ResetRun, DestroyRun};
inline const ElementOps GenerateOps = {CreateRun, InitRun, GenerateActivate, ResetRun, DestroyRun};
inline const ElementOps SinkOps = {CreateRun, InitRun, SinkActivate, ResetRun, DestroyRun};
inline const ElementOps HoardOps = {CreateRun, InitRun, HoardActivate, ResetRun, DestroyRun};
inline const ElementOps FailCreateOps = {FailCreate, InitRun, PassActivate, ResetRun, DestroyRun};
inline const ElementOps FailInitOps = {CreateRun, FailInit, PassActivate, ResetRun, DestroyRun};

// The standard selectors with the test vectors in the rows of the run
// types.
inline std::vector<ElementSelector> RunSelectors() {
  std::vector<ElementSelector> rows(XieStandardElementSelectors, XieStandardElementSelectors + XieLastElementType + 1);
  auto give = [&](uint16_t type, const ElementOps *ops) { rows[type].vectors.vector[0] = ops; };
  give(ClientImport, &PassOps);
  give(Generator, &GenerateOps);
  give(Hoarder, &HoardOps);
  give(FailingCreate, &FailCreateOps);
  give(FailingInit, &FailInitOps);
  give(Pass, &PassOps);
  give(ClientExport, &PassOps);
  give(Sink, &SinkOps);
  return rows;
}

// One packet a client was sent: an error, a reply with its data or an
// event.
struct Packet {
  uint8_t type;  // 0 error, 1 reply, else an event code
  std::vector<uint8_t> bytes;
};

class XieRunTest : public XieTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    XieTest::SetUp();
    XieElementDefines = RunDefines;
    selectors = RunSelectors();
    XieElementSelectors = selectors.data();
    RunLog.clear();
    hoardPassEvery = hoardCalls = 0;
    for (int i = 0; i < 3; i++) {
      client(i).record.swapped = GetParam();
      client(i).record.WriteOutput = PaddingCapture;
    }
  }
  void TearDown() override {
    XieElementSelectors = XieStandardElementSelectors;
    XieTest::TearDown();
  }

  std::vector<ElementSelector> selectors;

  // As the server's output does, every write is padded to 4 bytes.
  static void PaddingCapture(ClientRecord *client, int count, void *data) {
    TestClient::Capture(client, count, data);
    reinterpret_cast<TestClient *>(client)->output.resize(reinterpret_cast<TestClient *>(client)->output.size() +
                                                          size_t((4 - count % 4) % 4));
  }

  // The packets written to the client since its last request began.
  static std::vector<Packet> Packets(TestClient &c) {
    std::vector<Packet> packets;
    WireReader r = Output(c);
    for (size_t at = 0; at + 32 <= c.output.size();) {
      uint8_t type = c.output[at];
      size_t size = type == 1 ? 32 + size_t(r.Card32(at + 4)) * 4 : 32;
      packets.push_back({type, std::vector<uint8_t>(c.output.begin() + long(at),
                                                    c.output.begin() + long(std::min(at + size, c.output.size())))});
      at += size;
    }
    return packets;
  }
  // The PhotofloDone outcomes the client was sent, in order.
  static std::vector<int> DoneOutcomes(TestClient &c) {
    std::vector<int> outcomes;
    for (const Packet &p : Packets(c))
      if ((p.type & 0x7F) == Xie.eventBase + XieEventPhotofloDone) outcomes.push_back(p.bytes[1]);
    return outcomes;
  }
  static std::vector<int> FloErrorClasses(TestClient &c) {
    std::vector<int> classes;
    for (const Packet &p : Packets(c))
      if (p.type == 0 && p.bytes[1] == Xie.errorBase + XieErrorFlo) classes.push_back(p.bytes[11]);
    return classes;
  }

  Wire ElementList(TestClient &c, const std::vector<TestElement> &elements) {
    Wire w = Body(c);
    for (const TestElement &e : elements) AppendElement(w, e);
    return w;
  }
  int Immediate(TestClient &c, uint32_t space, uint32_t flo, const std::vector<TestElement> &elements,
                bool notify = true) {
    Wire w = Body(c).Card32(space).Card32(flo).Card16(unsigned(elements.size())).Card8(notify).Card8(0);
    for (const TestElement &e : elements) AppendElement(w, e);
    return XieRequest(c, ExecuteImmediate, w);
  }
  int Execute(TestClient &c, uint32_t flo, bool notify = true) {
    return XieRequest(c, ExecutePhotoflo, Body(c).Card32(flo).Card8(notify).Pad(3));
  }
  int Put(TestClient &c, uint32_t space, uint32_t flo, uint16_t tag, const std::vector<uint8_t> &data, bool final,
          uint8_t band = 0) {
    Wire w = Body(c).Card32(space).Card32(flo).Card16(tag).Card8(final).Card8(band).Card32(uint32_t(data.size()));
    w.Append(data.data(), data.size());
    return XieRequest(c, PutClientData, w);
  }
  // GetClientData: the reply's state and data, or state -1 when no reply
  // came.
  std::pair<int, std::vector<uint8_t>> Get(TestClient &c, uint32_t space, uint32_t flo, uint16_t tag, uint32_t maxBytes,
                                           bool terminate = false, uint8_t band = 0) {
    Wire w = Body(c).Card32(space).Card32(flo).Card32(maxBytes).Card16(tag).Card8(terminate).Card8(band);
    EXPECT_EQ(XieRequest(c, GetClientData, w), 0);
    for (const Packet &p : Packets(c))
      if (p.type == 1) {
        uint32_t count = WireReader{p.bytes, c.record.swapped != 0}.Card32(8);
        return {p.bytes[1], std::vector<uint8_t>(p.bytes.begin() + 32, p.bytes.begin() + 32 + count)};
      }
    return {-1, {}};
  }
  struct FloQuery {
    int state;
    std::vector<uint16_t> imports, exports;
  };
  FloQuery Query(TestClient &c, uint32_t space, uint32_t flo) {
    EXPECT_EQ(XieRequest(c, QueryPhotoflo, Body(c).Card32(space).Card32(flo)), 0);
    WireReader r = Output(c);
    FloQuery q{r.Card8(1), {}, {}};
    uint16_t expected = r.Card16(8), available = r.Card16(10);
    EXPECT_EQ(r.Card32(4), uint32_t((expected + 1) / 2 + (available + 1) / 2));
    size_t at = 32;
    for (int i = 0; i < expected; i++, at += 2) q.imports.push_back(r.Card16(at));
    at += (expected % 2) * 2;
    for (int i = 0; i < available; i++, at += 2) q.exports.push_back(r.Card16(at));
    return q;
  }
  Photoflo *ImmediateFlo(uint32_t space, uint32_t flo) { return XieLookupFlo(space, flo); }
};

}  // namespace xie_test
