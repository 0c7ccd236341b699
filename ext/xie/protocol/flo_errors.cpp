// Recording flo errors in a Photoflo's error record, laid out as the Flo
// error that will be sent: the first failure found wins, since it is the
// one that stopped the work; a failed technique check replaces it.
#include "ext/xie/protocol/flo_errors.h"

#include <cstring>

#include "ext/xie/protocol/xie_memory.h"

namespace {

// Values go in host order, through memcpy, since they land in a byte array.
void Put16(uint8_t *at, uint16_t v) { std::memcpy(at, &v, 2); }
void Put32(uint8_t *at, uint32_t v) { std::memcpy(at, &v, 4); }

// Writes the record whatever it held.
void Record(Photoflo *flo, uint16_t phototag, uint16_t type, FloErrorClass errorClass) {
  FloErrorRecord &error = flo->error;
  // Clearing first keeps details of a replaced error from showing through in specific bytes the
  // new one does not write.
  std::memset(&error, 0, sizeof error);
  error.floErrorClass = errorClass;
  error.phototag = phototag;
  error.elementType = type;
}

// True when the record was empty and now holds the error.
bool RecordFirst(Photoflo *flo, uint16_t phototag, uint16_t type, FloErrorClass errorClass) {
  // The result tells callers whether the record is theirs. Without it, a later failure would write
  // its details into the first error's record.
  if (FloFailed(flo)) return false;
  Record(flo, phototag, type, errorClass);
  return true;
}

bool RecordFor(Photoflo *flo, const FloElement *element, FloErrorClass errorClass) {
  return RecordFirst(flo, element->phototag, XieElementTypeOf(element), errorClass);
}

// Bytes 0 and 1 take the number, 2 and 3 the words, 4 the group. It writes unconditionally, so it
// must follow a Record made for the same error.
void PutTechnique(Photoflo *flo, uint8_t group, uint16_t number, uint16_t words) {
  Put16(flo->error.specific, number);
  Put16(flo->error.specific + 2, words);
  flo->error.specific[4] = group;
}

}  // namespace

// Takes tag and type directly, for failures found before an element record exists, as in the
// Define procedures.
void XieSetFloError(Photoflo *flo, uint16_t phototag, uint16_t elementType, FloErrorClass errorClass) {
  RecordFirst(flo, phototag, elementType, errorClass);
}

void XieSetElementFloError(Photoflo *flo, const FloElement *element, FloErrorClass errorClass) {
  RecordFor(flo, element, errorClass);
}

void XieSetElementFloResourceError(Photoflo *flo, const FloElement *element, FloErrorClass errorClass, uint32_t id) {
  // The id is stored only if this error was the one recorded.
  if (RecordFor(flo, element, errorClass)) Put32(flo->error.specific, id);
}

void XieSetElementFloDomainError(Photoflo *flo, const FloElement *element, uint16_t domainTag) {
  if (RecordFor(flo, element, FloErrorDomain)) Put16(flo->error.specific, domainTag);
}

void XieSetElementFloOperatorError(Photoflo *flo, const FloElement *element, uint8_t op) {
  if (RecordFor(flo, element, FloErrorOperator)) flo->error.specific[0] = op;
}

void XieSetElementFloTechniqueError(Photoflo *flo, const FloElement *element, uint8_t group, uint16_t number,
                                    uint16_t words) {
  if (RecordFor(flo, element, FloErrorTechnique)) PutTechnique(flo, group, number, words);
}

// Uses Record rather than RecordFirst, so an earlier error of any class is lost along with its
// details.
void XieReplaceElementFloTechniqueError(Photoflo *flo, const FloElement *element, uint8_t group, uint16_t number,
                                        uint16_t words) {
  Record(flo, element->phototag, XieElementTypeOf(element), FloErrorTechnique);
  PutTechnique(flo, group, number, words);
}

void XieSetElementFloValueError(Photoflo *flo, const FloElement *element, uint32_t value) {
  if (RecordFor(flo, element, FloErrorValue)) Put32(flo->error.specific, value);
}

void XieClearFloError(Photoflo *flo) { std::memset(&flo->error, 0, sizeof flo->error); }

// Returns 0 even when an earlier error was kept; XieValidateFloElements stops on that 0 either
// way.
int XieElementFailure(Photoflo *flo, const FloElement *element, FloErrorClass errorClass) {
  XieSetElementFloError(flo, element, errorClass);
  return 0;
}

int XieMatchFailure(Photoflo *flo, const FloElement *element) {
  return XieElementFailure(flo, element, FloErrorMatch);
}

int XieValueFailure(Photoflo *flo, const FloElement *element, uint32_t value) {
  XieSetElementFloValueError(flo, element, value);
  return 0;
}

// The phototag is the source's but the type is that of the consuming element. The element must
// have at least one input.
int XieSourceFailure(Photoflo *flo, const FloElement *element) {
  XieSetFloError(flo, element->inputs[0].srcTag, XieElementTypeOf(element), FloErrorSource);
  return 0;
}

// The caller owns the block and has to stop on null, the error being recorded already.
void *XieAllocForElement(Photoflo *flo, const FloElement *element, CheckedSize size) {
  void *block = XieCountedZeroAlloc(size);
  if (!block) XieSetElementFloError(flo, element, FloErrorAlloc);
  return block;
}

// The offending client value is passed separately because the computed one may not fit the 32-bit
// error field. With the default limit, 70000 times 70000 is 4900000000, above 4294967295, so the
// check fails and badValue, perhaps the 70000, is reported.
bool XieCheckDimension(Photoflo *flo, const FloElement *element, CheckedSize value, uint32_t badValue, uint64_t limit) {
  if (value.fits(limit)) return true;
  XieSetElementFloValueError(flo, element, badValue);
  return false;
}
