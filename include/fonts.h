// The server side of fonts: the font path, fonts as resources of type 4
// opened through the font library, the default font, the font requests
// (opening, closing, querying, listing, the path) and the text requests,
// whose work may have to wait for a path element and so runs as a
// restartable procedure.  Drawing the glyphs is the GC operations' job.
#pragma once
#include <cstdint>

struct ClientRecord;
struct DrawableHeader;
struct FontRecord;
struct GCRecord;

// The font that new GCs take; null while none is open.
extern FontRecord *DefaultFont;

// Opens the font of that name for the client under the ID (flags as the
// library takes them, 0 for OpenFont).  Errors found before the work starts
// are returned; those of the opening itself reach the client as an error
// packet (unless it is ServerClient).
int OpenFontForClient(ClientRecord *client, uint32_t fontId, uint32_t flags, int length, const char *name);
// Opens a font by name for the server itself, synchronously, under a fresh
// internal ID of ServerClient: the font, or null when it cannot be opened.
// The font stays a resource of ServerClient until the ID is released
// (ReleaseResource(*fontId, 0)) or the generation ends.
FontRecord *OpenServerFont(const char *name, uint32_t *fontId);

// Tells the path elements that the client is going away (its pending opens
// and listings end).
void FontClientDied(ClientRecord *client);
// The glyphs of count characters of item size 1 or 2 made ready for
// drawing: a library status (FontSuccessful, or FontSuspended when the
// client must wait).
int LoadGlyphsOfFont(ClientRecord *client, FontRecord *font, unsigned count, int itemSize, const uint8_t *data);

// The path.  Names are counted strings (a length byte, then the bytes);
// bad gets the index of the element that failed.
int InstallFontPathFromNames(int count, const uint8_t *names, int *bad);
int ChangeFontPath(ClientRecord *client, int count, const uint8_t *names, int *bad);
// The comma-separated path: 0 when installed, else the X error.
int UseDefaultFontPath(const char *path);
// The path as counted strings (valid until the path changes or the next
// call): count names of length bytes in total, not counting the length
// bytes; null when memory runs out.
const uint8_t *GetFontPathList(int *count, int *length);
// Releases the whole path at the end of a generation.
void ReleaseFontPath();

// The reply of QueryFont for n character infos (the caller has sized it:
// 60 + 8 x properties + 12 x n bytes).
void FillQueryFontReply(FontRecord *font, uint8_t *reply, uint32_t characterInfos);
// The whole QueryFont reply of the font in a new block (its sequence
// number left 0) and its size; null with the X error (BadFont, BadAlloc).
uint8_t *MakeQueryFontReply(FontRecord *font, long *size, int *error);
// The font of that ID, or the font of the GC of that ID.
FontRecord *LookUpFontOrGCFont(uint32_t id);

// The text requests' work, after their checks.
int StartPolyText(ClientRecord *client, DrawableHeader *drawable, GCRecord *gc, const uint8_t *items,
                  const uint8_t *end, int x, int y, int requestType, uint32_t drawableId);
int StartImageText(ClientRecord *client, DrawableHeader *drawable, GCRecord *gc, int count,
                   const uint8_t *characters, int x, int y, int requestType, uint32_t drawableId);
int StartListFonts(ClientRecord *client, const uint8_t *pattern, int length, int maximum);
int BeginListFontsWithInfo(ClientRecord *client, int length, const uint8_t *pattern, int maximum);

// Request handlers.
int HandleOpenFont(ClientRecord *client);
int HandleCloseFont(ClientRecord *client);
int HandleQueryFont(ClientRecord *client);
int HandleQueryTextExtents(ClientRecord *client);
int HandleListFonts(ClientRecord *client);
int HandleListFontsWithInfo(ClientRecord *client);
int HandleSetFontPath(ClientRecord *client);
int HandleGetFontPath(ClientRecord *client);
int HandlePolyText(ClientRecord *client);
int HandleImageText8(ClientRecord *client);
int HandleImageText16(ClientRecord *client);
