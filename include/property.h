// Window properties: named, typed arrays of 8-, 16- or 32-bit items kept
// with a window, their requests and the clean-up when a window goes away.
#pragma once
#include <cstdint>

struct ClientRecord;
struct WindowRecord;

struct PropertyRecord {
  PropertyRecord *next;
  uint32_t name;
  uint32_t type;
  uint16_t format;  // 8, 16 or 32
  uint32_t size;    // items
  uint8_t *data;    // size x format / 8 bytes; may be null when size is 0
  uint16_t ownerProxy;  // non-zero while an LBX proxy holds the data
  uint32_t tag;         // LBX tag of the data, 0 when none
};

// StoreWindowProperty modes.
constexpr int PropertyModeReplace = 0;
constexpr int PropertyModePrepend = 1;
constexpr int PropertyModeAppend = 2;

// PropertyNotify states.
constexpr uint8_t PropertyNewValue = 0;
constexpr uint8_t PropertyDeleted = 1;

int StoreWindowProperty(WindowRecord *window, uint32_t name, uint32_t type, int format, int mode,
                        uint32_t count, const void *data, bool sendEvent);
int RemoveWindowProperty(WindowRecord *window, uint32_t name);
void RemoveAllWindowProperties(WindowRecord *window);
// Unlinks and frees the property without an event (its PropertyNotify has
// gone out already).
void DiscardWindowProperty(WindowRecord *window, PropertyRecord *property);
PropertyRecord *FindWindowProperty(WindowRecord *window, uint32_t name);
// Delivers PropertyNotify (PropertyNewValue or PropertyDeleted) to the window.
void SendPropertyNotify(WindowRecord *window, uint32_t atom, uint8_t state);

int HandleChangeProperty(ClientRecord *client);
int HandleDeleteProperty(ClientRecord *client);
int HandleGetProperty(ClientRecord *client);
int HandleListProperties(ClientRecord *client);
int HandleRotateProperties(ClientRecord *client);
