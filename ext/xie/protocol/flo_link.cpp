// Linking a photoflo's elements: every input joined to its source, cycles
// and exports named as sources refused, and the execution order fixed
// (sources before consumers, depth first in input order).  The walk keeps
// its own stack, so that a chain as long as the element count allows
// cannot exhaust the server's.  Validation runs every element's own checks
// and refuses output lines wider than the server makes.
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

struct LinkFrame {
  FloElement *element;
  uint16_t nextInput;
};

bool InExecList(const FloElement *element) { return XieLinked(*element); }

// Appends a linked element to the execution order; an import also joins
// the import chain that starts at the first element linked.
void Append(Photoflo *flo, FloElement *element) {
  element->flags &= uint8_t(~ElementBeingLinked);
  if ((element->flags & ElementIsImport) && !XieListEmpty(flo->execList)) {
    FloElement *at = XieListFirst<FloElement>(flo->execList);
    while (at->chain) at = at->chain;
    at->chain = element;
  }
  XieListAppend(flo->execList, *element);
}

// Joins the input to its source; the source to link next, or null.  False
// with FloSource recorded for the input's element when the source cannot
// be one.
bool JoinSource(Photoflo *flo, FloElement *element, ElementInput &input, FloElement **next) {
  *next = nullptr;
  if (input.srcTag == 0) return true;
  FloElement *source = input.srcTag <= flo->elementCount ? flo->elements[input.srcTag] : nullptr;
  if (!source || (source->flags & (ElementBeingLinked | ElementIsExport))) {
    XieSetElementFloError(flo, element, FloErrorSource);
    return false;
  }
  input.owner = element;
  input.srcElement = source;
  input.nextConsumer = source->consumers;
  source->consumers = &input;
  if (!InExecList(source)) *next = source;
  return true;
}

// False with FloAlloc recorded when a pixel band of the element's output
// is wider than one line may be.
bool LinesFit(Photoflo *flo, const FloElement *element) {
  for (uint8_t b = 0; b < element->bandCount && b < 3; b++) {
    const BandFormat &format = element->outFormats[b];
    if (IsPixelClass(format.dataClass) && format.width > XieMaxLinePixels) {
      XieSetElementFloError(flo, element, FloErrorAlloc);
      return false;
    }
  }
  return true;
}

}  // namespace

void XieLinkElementInputs(Photoflo *flo, FloElement *element) {
  if (InExecList(element)) return;
  auto *stack = XieAllocZeroed<LinkFrame>(uint64_t(flo->elementCount) + 1);
  if (!stack) {
    XieSetElementFloError(flo, element, FloErrorAlloc);
    return;
  }
  uint32_t depth = 0;
  element->flags |= ElementBeingLinked;
  stack[depth++] = {element, 0};
  while (depth && !FloFailed(flo)) {
    LinkFrame &top = stack[depth - 1];
    FloElement *at = top.element;
    if (top.nextInput == at->inputCount) {
      Append(flo, at);
      depth--;
      continue;
    }
    FloElement *source;
    if (!JoinSource(flo, at, at->inputs[top.nextInput++], &source)) break;
    if (source) {
      source->flags |= ElementBeingLinked;
      stack[depth++] = {source, 0};
    }
  }
  XieCountedFree(stack);
}

bool XieSameElementInputs(const FloElement *a, const FloElement *b) {
  if (a->inputCount != b->inputCount) return false;
  for (uint16_t i = 0; i < a->inputCount; i++)
    if (a->inputs[i].srcTag != b->inputs[i].srcTag) return false;
  return true;
}

void XieValidateFloElements(Photoflo *flo) {
  for (FloElement *element = XieListFirst<FloElement>(flo->execList); element;
       element = XieListNext(flo->execList, element)) {
    const ElementCheckOps *checks = element->checkOps;
    if (checks && checks->validate && !checks->validate(flo, element)) return;
    if (!LinesFit(flo, element)) return;
  }
}
