// Element definitions under test: a flo built from a source and one
// element and left unrun (its recorded error and decoded blocks read
// directly), and runs that end at validation or at the implementation
// choice with what the sink's validation saw.
#pragma once
#include <tuple>

#include "ext/xie/mixing/mixing_fixture.h"
#include "ext/xie/process/technique_definitions.h"

namespace xie_mixing {

class DefinitionTest : public MixingTest {
 protected:
  // The flo built from a source and one element (phototag 2), not run.
  Photoflo *Build(uint16_t type, const Wire &fields) {
    list = Fields();
    AddSource(list, 0);
    Add(list, type, fields);
    flo = XieBuildFlo(&client(0).record, 2, list.bytes.data(), uint32_t(list.bytes.size()));
    return flo;
  }
  void TearDown() override {
    XieFreeFloElements(flo);
    MixingTest::TearDown();
  }
  int ErrorClass() const { return flo ? flo->error.floErrorClass : -1; }
  uint16_t Specific16(int at) const { return uint16_t(flo->error.specific[at] | flo->error.specific[at + 1] << 8); }
  // number, words, group of a recorded FloTechnique.
  std::tuple<int, int, int> Technique() const { return {Specific16(0), Specific16(2), flo->error.specific[4]}; }

  Wire list;
  Photoflo *flo = nullptr;
};

class CheckTest : public MixingTest {
 protected:
  int Run(uint16_t type, const Wire &fields, const TestImage &image) {
    Images.clear();
    Wire list;
    AddSource(list, AddImage(image));
    Add(list, type, fields);
    AddSink(list, 2);
    return Execute(list, 3);
  }
};

}  // namespace xie_mixing
