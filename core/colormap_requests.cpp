// The colormap and colour requests, CreateColormap to LookupColor: their
// length and argument checks in protocol order, and their replies.  The
// cell work is the colormap code's.
#include <cstring>

#include "allocator.h"
#include "colormap.h"
#include "colormap_requests.h"
#include "colour_database.h"
#include "core_utilities.h"
#include "gc.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "wire_layouts.h"
#include "x_protocol.h"

namespace {

// Null means the ID names no colormap. The handlers turn that into ErrorBadColor and report the ID
// they were given.
ColormapRecord *LookUpColormap(uint32_t id) {
  auto *cm = static_cast<ColormapRecord *>(FindResourceByType(id, ResourceTypeColormap));
  return cm;
}

// The fixed part of the reply. The colormap IDs follow it as separate 32-bit words, and length
// counts those words and not these 32 bytes.
struct ListInstalledColormapsReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad2[22];
};
// Ties the struct to the wire layout at compile time, so a moved or resized field stops the build
// instead of garbling replies. The 8 is where the reply's own fields start, after type, pad,
// sequence and length.
static_assert(LayoutDescribes(CoreReplyLayout(OpListInstalledColormaps), 8, sizeof(ListInstalledColormapsReply),
                              {WIRE_FIELD(ListInstalledColormapsReply, count)}));
struct AllocColorReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t red, green, blue, pad2;
  uint32_t pixel;
  uint8_t pad3[12];
};
static_assert(LayoutDescribes(CoreReplyLayout(OpAllocColor), 8, sizeof(AllocColorReply),
                              {WIRE_FIELD(AllocColorReply, red), WIRE_FIELD(AllocColorReply, green),
                               WIRE_FIELD(AllocColorReply, blue), WIRE_FIELD(AllocColorReply, pad2),
                               WIRE_FIELD(AllocColorReply, pixel)}));
// Here the pixel comes before the six colour values, while LookupColorReply starts with them. The
// two keep the same member names so that PutNamedColours can fill either one.
struct AllocNamedColorReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint32_t pixel;
  uint16_t exactRed, exactGreen, exactBlue, visualRed, visualGreen, visualBlue;
  uint8_t pad2[8];
};
static_assert(LayoutDescribes(CoreReplyLayout(OpAllocNamedColor), 8, sizeof(AllocNamedColorReply),
                              {WIRE_FIELD(AllocNamedColorReply, pixel), WIRE_FIELD(AllocNamedColorReply, exactRed),
                               WIRE_FIELD(AllocNamedColorReply, exactGreen),
                               WIRE_FIELD(AllocNamedColorReply, exactBlue), WIRE_FIELD(AllocNamedColorReply, visualRed),
                               WIRE_FIELD(AllocNamedColorReply, visualGreen),
                               WIRE_FIELD(AllocNamedColorReply, visualBlue)}));
struct AllocColorCellsReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t pixelCount, maskCount;
  uint8_t pad2[20];
};
static_assert(LayoutDescribes(CoreReplyLayout(OpAllocColorCells), 8, sizeof(AllocColorCellsReply),
                              {WIRE_FIELD(AllocColorCellsReply, pixelCount),
                               WIRE_FIELD(AllocColorCellsReply, maskCount)}));
// The three masks fit in the fixed part, so the pixels are what follows this reply, unlike
// AllocColorCells, whose masks follow its pixels.
struct AllocColorPlanesReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t pixelCount, pad2;
  uint32_t redMask, greenMask, blueMask;
  uint8_t pad3[8];
};
static_assert(LayoutDescribes(CoreReplyLayout(OpAllocColorPlanes), 8, sizeof(AllocColorPlanesReply),
                              {WIRE_FIELD(AllocColorPlanesReply, pixelCount), WIRE_FIELD(AllocColorPlanesReply, pad2),
                               WIRE_FIELD(AllocColorPlanesReply, redMask), WIRE_FIELD(AllocColorPlanesReply, greenMask),
                               WIRE_FIELD(AllocColorPlanesReply, blueMask)}));
struct QueryColorsReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad2[22];
};
static_assert(LayoutDescribes(CoreReplyLayout(OpQueryColors), 8, sizeof(QueryColorsReply),
                              {WIRE_FIELD(QueryColorsReply, count)}));
struct LookupColorReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t exactRed, exactGreen, exactBlue, visualRed, visualGreen, visualBlue;
  uint8_t pad2[12];
};
// A core protocol reply has a fixed part of 32 bytes, and a client reads that many before it looks
// at length. A new field must therefore come out of the trailing padding.
static_assert(sizeof(ListInstalledColormapsReply) == 32 && sizeof(AllocColorReply) == 32 &&
              sizeof(AllocNamedColorReply) == 32 && sizeof(AllocColorCellsReply) == 32 &&
              sizeof(AllocColorPlanesReply) == 32 && sizeof(QueryColorsReply) == 32 &&
              sizeof(LookupColorReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpLookupColor), 8, sizeof(LookupColorReply),
                              {WIRE_FIELD(LookupColorReply, exactRed), WIRE_FIELD(LookupColorReply, exactGreen),
                               WIRE_FIELD(LookupColorReply, exactBlue), WIRE_FIELD(LookupColorReply, visualRed),
                               WIRE_FIELD(LookupColorReply, visualGreen), WIRE_FIELD(LookupColorReply, visualBlue)}));

// A request whose name of nameLength bytes follows a fixed part of fixed
// bytes must be exactly that long.
bool NamedLengthIsExact(const ClientRecord *client, int fixed, int nameLength) {
  // Adding 3 rounds the byte count up to whole 4-byte units. With a fixed part of 12 and a name of
  // 5 bytes, (12 + 5 + 3) / 4 gives 5 units, which covers 17 bytes and 3 of padding.
  return client->requestLength == uint32_t((fixed + nameLength + 3) / 4);
}

// Points into the request buffer, so the name has no terminator and must travel with its length.
// Call it after NamedLengthIsExact has shown that the name lies inside the request.
const char *RequestName(const ClientRecord *client, int offset) {
  return reinterpret_cast<const char *>(client->requestBuffer + offset);
}

// The colour of a name in the database, for the colormap's screen.
bool LookUpName(ColormapRecord *cm, const char *name, int length, uint16_t *rgb) {
  return LookupColorByName(cm->screen, name, length, &rgb[0], &rgb[1], &rgb[2]) != 0;
}

// The colormap (its ID at offset 4) and the database colour of the name
// that follows the fixed part of a request (its length at lengthOffset).
int ReadNamedColour(ClientRecord *client, int lengthOffset, int fixed, ColormapRecord **cm, uint16_t *rgb) {
  // The caller must already have checked that the request holds its fixed part, since the name's
  // length is read from there before anything else is known. cm and rgb are usable after
  // ErrorSuccess alone; a failure may leave either unset.
  const int length = RequestCard16(client, lengthOffset);
  if (!NamedLengthIsExact(client, fixed, length)) return ErrorBadLength;
  *cm = LookUpColormap(RequestCard32(client, 4));
  // The colormap is checked before the name because the name is looked up for the colormap's
  // screen. A request wrong in both therefore gets ErrorBadColor.
  if (!*cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  if (!LookUpName(*cm, RequestName(client, fixed), length, rgb)) return ErrorBadName;
  return ErrorSuccess;
}

// The exact colour of a name and the colour the screen shows for it.
template <typename Reply>
void PutNamedColours(Reply &reply, const uint16_t *exact, const uint16_t *shown) {
  // Assigns by member name, so it works for both reply types although their offsets differ.
  reply.exactRed = exact[0];
  reply.exactGreen = exact[1];
  reply.exactBlue = exact[2];
  reply.visualRed = shown[0];
  reply.visualGreen = shown[1];
  reply.visualBlue = shown[2];
}

// 32-bit words (IDs, pixels, masks) after a reply.
void WriteWords(ClientRecord *client, uint32_t *words, int count) {
  // The list writer takes a size in bytes, hence the factor 4. With a count of 0 nothing is
  // written after the reply.
  if (count) WriteCard32List(client, count * 4, words);
}

// The checks AllocColorCells and AllocColorPlanes share: colours not 0,
// a contiguous flag of 0 or 1, and room for the answer.
int CheckCellRequest(ClientRecord *client, int colours, int contiguous, int words, uint32_t **list) {
  // On ErrorSuccess the caller owns *list and must free it. On an error there is nothing to free,
  // because the block is allocated last.
  if (colours == 0) return FailRequest(client, ErrorBadValue, 0);
  if (contiguous > 1) return FailRequest(client, ErrorBadValue, uint32_t(contiguous));
  *list = static_cast<uint32_t *>(ServerAlloc(long(words) * long(sizeof(uint32_t))));
  return *list ? ErrorSuccess : ErrorBadAlloc;
}

}  // namespace

// The mode is in byte 1, the new ID at offset 4, the window at 8 and the visual at 12. The order
// of the checks decides which error a client sees when several arguments are wrong, so keep it.
int HandleCreateColormap(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  const int mode = client->requestBuffer[1];
  const uint32_t id = RequestCard32(client, 4), visualId = RequestCard32(client, 12);
  if (mode > AllocAll) return FailRequest(client, ErrorBadValue, uint32_t(mode));
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  // The window serves to pick the screen; the colormap is not attached to it.
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 8), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 8));
  ScreenRecord *screen = window->drawable.screen;
  // A visual the screen does not have is a mismatch, not a bad value.
  VisualRecord *visual = FindScreenVisual(screen, visualId);
  if (!visual) return FailRequest(client, ErrorBadMatch, visualId);
  // MakeColormap needs somewhere to store its result, but the handler has no use for it: by then
  // the colormap is registered under id and belongs to the resource table.
  ColormapRecord *cm = nullptr;
  // The colormap's own errors name the window it was made for.
  if (int error = MakeColormap(id, screen, visual, &cm, mode, client->index))
    return FailRequest(client, error, RequestCard32(client, 8));
  return FinishRequest(client, ErrorSuccess);
}

// Freeing a default colormap is no error: the request succeeds and the colormap stays. For others,
// releasing the resource leads to DeleteColormap, which does the uninstalling and sends the
// notices.
int HandleFreeColormap(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  ColormapRecord *cm = LookUpColormap(id);
  if (!cm) return FailRequest(client, ErrorBadColor, id);
  // The screen's default colormap lives as long as the screen.
  if (!(cm->flags & ColormapIsDefault)) ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}

int HandleCopyColormapAndFree(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  // The new ID is checked before the source is looked up, so a bad new ID is reported even when
  // the source is bad too.
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  ColormapRecord *source = LookUpColormap(RequestCard32(client, 8));
  if (!source) return FailRequest(client, ErrorBadColor, RequestCard32(client, 8));
  // Unlike in HandleCreateColormap, an error from the copy names the new colormap's ID.
  if (int error = CopyColormapAndFreeCells(id, source, client->index)) return FailRequest(client, error, id);
  return FinishRequest(client, ErrorSuccess);
}

int HandleInstallColormap(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  cm->screen->InstallColormap(cm);
  return FinishRequest(client, ErrorSuccess);
}

int HandleUninstallColormap(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  // A request to uninstall the default colormap is accepted and does nothing.
  if (cm->id != cm->screen->defaultColormap) cm->screen->UninstallColormap(cm);
  return FinishRequest(client, ErrorSuccess);
}

// The window just selects the screen; the answer lists what is installed there, whatever colormap
// the window itself has.
int HandleListInstalledColormaps(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 4), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  ScreenRecord *screen = window->drawable.screen;
  // The number installed is known only after the screen fills the list, so the buffer is sized for
  // the most it can have installed.
  auto *ids = static_cast<uint32_t *>(ServerAlloc(long(screen->maxInstalledColormaps) * long(sizeof(uint32_t))));
  if (!ids) return ErrorBadAlloc;
  int n = screen->ListInstalledColormaps(screen, ids);
  // The extra length is in 4-byte units and an ID is one unit. Two installed colormaps give a
  // length of 2 and 32 + 8 = 40 bytes sent, the fixed part first.
  auto reply = ReplyFor<ListInstalledColormapsReply>(client, uint32_t(n));
  reply.count = uint16_t(n);
  WriteReplyToClient(client, sizeof reply, &reply);
  WriteWords(client, ids, n);
  ServerFree(ids);
  return FinishRequest(client, ErrorSuccess);
}

int HandleAllocColor(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  // These start as the colour asked for. ColormapAllocColor gets their addresses and may change
  // them, and the reply carries the values they hold afterwards.
  uint16_t red = RequestCard16(client, 8), green = RequestCard16(client, 10), blue = RequestCard16(client, 12);
  uint32_t pixel = 0;
  if (int error = ColormapAllocColor(cm, &red, &green, &blue, &pixel, client->index)) return error;
  auto reply = ReplyFor<AllocColorReply>(client, 0);
  reply.red = red;
  reply.green = green;
  reply.blue = blue;
  reply.pixel = pixel;
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleAllocNamedColor(ClientRecord *client) {
  // Makes sure the 12 fixed bytes are there before ReadNamedColour reads the name's length at
  // offset 8. The exact length, name included, is checked there.
  if (client->requestLength < 3) return ErrorBadLength;
  ColormapRecord *cm;
  uint16_t exact[3];
  if (int error = ReadNamedColour(client, 8, 12, &cm, exact)) return error;
  // ColormapAllocColor works on its arguments in place, so it gets a copy. The reply needs the
  // database colour unchanged next to the colour obtained.
  uint16_t shown[3] = {exact[0], exact[1], exact[2]};
  uint32_t pixel = 0;
  if (int error = ColormapAllocColor(cm, &shown[0], &shown[1], &shown[2], &pixel, client->index)) return error;
  auto reply = ReplyFor<AllocNamedColorReply>(client, 0);
  reply.pixel = pixel;
  PutNamedColours(reply, exact, shown);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleAllocColorCells(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  const int contiguous = client->requestBuffer[1];
  const int colours = RequestCard16(client, 8), planes = RequestCard16(client, 10);
  uint32_t *words = nullptr;
  // One block holds both answers, the pixels first and the masks from words + colours on. With 4
  // colours and 2 planes it has 6 words and the masks start at words[4]. A plane count of 0 is
  // allowed here and gives no masks.
  if (int error = CheckCellRequest(client, colours, contiguous, colours + planes, &words)) return error;
  int error = ColormapAllocColorCells(client, cm, colours, planes, contiguous != 0, words, words + colours);
  // A failure skips the reply but still reaches ServerFree, so the block is released on both
  // paths. The error then goes out through FinishRequest.
  if (error == ErrorSuccess) {
    auto reply = ReplyFor<AllocColorCellsReply>(client, uint32_t(colours + planes));
    reply.pixelCount = uint16_t(colours);
    reply.maskCount = uint16_t(planes);
    WriteReplyToClient(client, sizeof reply, &reply);
    // The block is already in wire order, pixels then masks, so one call sends both. The count
    // must match the length given to ReplyFor, or the client loses its place in the stream.
    WriteWords(client, words, colours + planes);
  }
  ServerFree(words);
  return FinishRequest(client, error);
}

int HandleAllocColorPlanes(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  const int contiguous = client->requestBuffer[1];
  const int colours = RequestCard16(client, 8);
  // How many bits each of the red, green and blue masks is to have. These counts are not checked
  // here but passed on to the colormap code.
  const int red = RequestCard16(client, 10), green = RequestCard16(client, 12), blue = RequestCard16(client, 14);
  uint32_t *pixels = nullptr;
  // Room for the pixels alone, since the masks go into the fixed part of the reply.
  if (int error = CheckCellRequest(client, colours, contiguous, colours, &pixels)) return error;
  uint32_t masks[3] = {};
  int error = ColormapAllocColorPlanes(client, cm, colours, red, green, blue, contiguous != 0, pixels, &masks[0],
                                       &masks[1], &masks[2]);
  if (error == ErrorSuccess) {
    auto reply = ReplyFor<AllocColorPlanesReply>(client, uint32_t(colours));
    reply.pixelCount = uint16_t(colours);
    reply.redMask = masks[0];
    reply.greenMask = masks[1];
    reply.blueMask = masks[2];
    WriteReplyToClient(client, sizeof reply, &reply);
    WriteWords(client, pixels, colours);
  }
  ServerFree(pixels);
  return FinishRequest(client, error);
}

int HandleFreeColors(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  // MakeColormap sets this flag on a changeable colormap created with AllocAll. Its cells were
  // handed out as a whole and cannot be given back one by one.
  if (cm->flags & ColormapAllAllocated) return ErrorBadAccess;
  // The fixed part takes 3 units: the header, the colormap and the plane mask at offset 8. The
  // rest are pixels, so a request of 10 units frees 7, and one of 3 has an empty list.
  const int count = int(client->requestLength) - 3;
  const auto *pixels = reinterpret_cast<const uint32_t *>(client->requestBuffer + 12);
  ErrorReport refused = ColormapFreeColors(cm, client->index, count, pixels, RequestCard32(client, 8));
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleStoreColors(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  const uint32_t bytes = client->requestLength * 4 - 8;
  // What follows the 8 fixed bytes must be a whole number of 12-byte items. A request of 8 units
  // leaves 24 bytes, two items; one of 7 leaves 20 and is refused before a cell changes.
  if (bytes % sizeof(WireColorItem)) return ErrorBadLength;
  auto *items = reinterpret_cast<WireColorItem *>(client->requestBuffer + 8);
  ErrorReport refused = ColormapStoreColors(cm, int(bytes / sizeof(WireColorItem)), items);
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleStoreNamedColor(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  ColormapRecord *cm;
  uint16_t rgb[3];
  if (int error = ReadNamedColour(client, 12, 16, &cm, rgb)) return error;
  // Builds the same item StoreColors takes from the wire: the pixel from offset 8, the database
  // colour, and from byte 1 the flags that say which of red, green and blue to store.
  WireColorItem item = {RequestCard32(client, 8), rgb[0], rgb[1], rgb[2], client->requestBuffer[1], 0};
  ErrorReport refused = ColormapStoreColors(cm, 1, &item);
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleQueryColors(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  ColormapRecord *cm = LookUpColormap(RequestCard32(client, 4));
  if (!cm) return FailRequest(client, ErrorBadColor, RequestCard32(client, 4));
  const int count = int(client->requestLength) - 2;
  WireRGBEntry *rgb = nullptr;
  // A request may name no pixels. Skipping the allocation then keeps a null rgb from being taken
  // for a lack of memory.
  if (count) {
    rgb = static_cast<WireRGBEntry *>(ServerAlloc(long(count) * long(sizeof(WireRGBEntry))));
    if (!rgb) return ErrorBadAlloc;
  }
  const auto *pixels = reinterpret_cast<const uint32_t *>(client->requestBuffer + 8);
  // Nothing has been written to the client yet, so a bad pixel can still be answered with an error
  // instead of a reply. The buffer has to be freed on this path too.
  if (ErrorReport refused = ColormapQueryColors(cm, count, pixels, rgb); refused.error) {
    ServerFree(rgb);
    return FailRequest(client, refused);
  }
  // An RGB entry takes two 4-byte units on the wire, so 3 pixels give a length of 6.
  auto reply = ReplyFor<QueryColorsReply>(client, uint32_t(count) * 2);
  reply.count = uint16_t(count);
  WriteReplyToClient(client, sizeof reply, &reply);
  if (count) {
    int bytes = count * int(sizeof(WireRGBEntry));
    // The entries are made of 16-bit values, so a client of the other byte order needs its own
    // writer; WriteWords, made for 32-bit words, would not do.
    if (client->swapped)
      WriteSwappedRGBList(client, bytes, rgb);
    else
      client->WriteOutput(client, bytes, rgb);
  }
  ServerFree(rgb);
  return FinishRequest(client, ErrorSuccess);
}

int HandleLookupColor(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  ColormapRecord *cm;
  uint16_t exact[3];
  if (int error = ReadNamedColour(client, 8, 12, &cm, exact)) return error;
  uint16_t shown[3] = {exact[0], exact[1], exact[2]};
  // Does to the colour what the visual would, without taking a cell, so the colormap is not
  // changed. It works in place, which is why shown is a copy of exact.
  cm->screen->RoundColour(&shown[0], &shown[1], &shown[2], cm->visual);
  auto reply = ReplyFor<LookupColorReply>(client, 0);
  PutNamedColours(reply, exact, shown);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
