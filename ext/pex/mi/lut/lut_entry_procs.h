// The three entry procedures of a table type whose entries are values read
// and written field by field.  The type gives a traits struct with
//   using Data = the entry record;
//   static void Read(ddWireReader &, Data *)        the fields in wire order,
//   static int Validate(const Data &)               0 or the error of a read entry,
//   static void Write(ddWireWriter &, const Data &) the fields of a reply,
// and, when a store computes more than it reads, static void Derive(Data *).
#pragma once
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

// An entry read into a scratch record and validated; BadLength when it ran
// past the request.
template <typename Entry>
int miLutCheckEntry(ddLookupTable *, ddWireReader *data) {
  typename Entry::Data values = {};
  Entry::Read(*data, &values);
  return miCheckRead(*data, data->ok() ? Entry::Validate(values) : 0);
}

// A checked entry read into its slot.
template <typename Entry>
int miLutStoreEntry(ddLookupTable *, ddWireReader *data, void *entry) {
  auto *values = static_cast<typename Entry::Data *>(entry);
  Entry::Read(*data, values);
  if constexpr (requires { Entry::Derive(values); }) Entry::Derive(values);
  return ErrorSuccess;
}

template <typename Entry>
int miLutWriteEntry(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  Entry::Write(*reply, *static_cast<const typename Entry::Data *>(entry));
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}
