// Pick devices and pick measures: the two devices of every PHIGS
// workstation (a device-coordinate hit box and an NPC hit volume) and the
// measure resources made from them, which pick through the workstation's
// posted structures and keep the path found.  A measure keeps its
// workstation alive after FreePhigsWks.
#pragma once
#include <cstdint>

#include "ext/pex/dd/pick_state.h"
#include "resource.h"

struct PEXReplyBuffer;
struct ddPhigsWks;
struct ddPhigsWksHandle;

// A pick measure has the layout of a renderer's pick state; its wks is the
// workstation's handle.  The resource value is a ddPickHandle {id, measure}.
using ddPickMeasure = ddPickState;

// The pick-device attribute list, by mask bit.
enum ddPickDeviceItem : uint32_t {
  PEXPDPickStatus = 1u << 0,
  PEXPDPickPath = 1u << 1,
  PEXPDPickPathOrder = 1u << 2,
  PEXPDPickIncl = 1u << 3,
  PEXPDPickExcl = 1u << 4,
  PEXPDPickDataRec = 1u << 5,
  PEXPDPromptEchoType = 1u << 6,
  PEXPDEchoVolume = 1u << 7,
  PEXPDEchoSwitch = 1u << 8,
};
constexpr uint32_t PEXPDAllItems = 0x1FF;
// The pick-measure attribute list.
enum ddPickMeasureItem : uint32_t { PEXPMStatus = 1u << 0, PEXPMPath = 1u << 1 };

// Whether a device type names one of the two devices.
constexpr bool ddIsPickDeviceType(uint32_t type) { return type == PEXPickDCHitBox || type == PEXPickNPCHitVolume; }
// The bytes of an UpdatePickMeasure record for a device type.
constexpr uint32_t ddPickRecordSize(int16_t type) { return type == PEXPickDCHitBox ? 8 : 24; }

// The workstation's two devices from the defaults, each with a path of its
// own; 0 or BadAlloc (the devices made so far stay for ddFreePickDevices).
int ddInitPickDevices(ddPhigsWks *wks);
// Drops the devices' path and name-set references and frees their paths.
void ddFreePickDevices(ddPhigsWks *wks);

// Requests.  The device type is already known to be 1 or 2.
int ddGetPickDevice(ddPhigsWks *wks, uint16_t type, uint32_t mask, PEXReplyBuffer *reply);
// values: size bytes of the attribute list in the server's form.  Every
// value is checked before anything changes; *badId gets the id of a
// missing structure or name set.
int ddChangePickDevice(ddPhigsWks *wks, uint16_t type, uint32_t mask, const uint8_t *values, uint64_t size,
                       uint32_t *badId);
// Fills measure->state from the device; 0 or BadAlloc.
int ddCreatePickMeasure(ddPhigsWksHandle *handle, uint16_t type, ddPickHandle *measure);
void ddFreePickMeasure(ddPickHandle *measure);
int ddDeletePickMeasureResource(void *measure, ResourceId id);
int ddGetPickMeasure(const ddPickHandle *measure, uint32_t mask, PEXReplyBuffer *reply);
// record: the aperture of the measure's device type, bytes long (already
// checked against the request and the type).
int ddUpdatePickMeasure(ddPickHandle *measure, uint32_t bytes, const uint8_t *record);

// A pick path also carries, in every entry, the pick id in effect at its
// offset: the last PickId before it along the path, 0 when there is none.
// 0 or the Path error.
int ddValidatePickDevicePath(const PEXTypedList *path);
