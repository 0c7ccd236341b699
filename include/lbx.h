// The low-bandwidth extension as the rest of the server sees it: its
// start-up, and the hooks through which the core's property, keyboard-map
// and font code keep the proxies' cached copies (tags) honest.
#pragma once
#include <cstdint>

struct ClientRecord;
struct PropertyRecord;
struct WindowRecord;

// Registers "LBX"; called once per generation from the extension list.
void lbxInit();

// A property's bytes changed or went: every proxy drops its copy of the tag.
void lbxInvalidatePropertyTag(uint32_t tag);
// The property's bytes are held by a proxy: asks it for them and suspends
// the client's current request until they arrive (true).  False when no
// proxy holds them any longer; the property then holds its bytes here.
bool lbxResumePropertyRequest(ClientRecord *client, PropertyRecord *property);
// The modifier map, the keyboard map or a font changed or went.
void lbxInvalidateModifierTag();
void lbxInvalidateKeyboardTag();
void lbxInvalidateFontTag(void *font);
