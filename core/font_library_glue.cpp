// The glue to the font library (libXfont2): the only file that includes its
// headers.  It hands the library the server's callbacks, keeps the path
// element types the library registers, and turns the library's records,
// IDs and atoms (unsigned long) into the server's types and back.
#include <cstddef>

extern "C" {
// The library's fontstruct.h uses the C++ keyword private as a member name, so it is renamed while
// the two headers are read; that is why the layout check below says private_. The undef must come
// before the next include, or class definitions in later headers would lose their access
// specifier.
#define private private_
#include <X11/fonts/fontstruct.h>
#include <X11/fonts/libxfont2.h>
#undef private
}

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocator.h"
#include "atoms.h"
#include "client.h"
#include "client_sleep.h"
#include "diagnostics.h"
#include "font_directory_check.h"
#include "font_internal.h"
#include "generation.h"
#include "options.h"
#include "platform/dos/clock.h"

// The server's records stand for the library's as they are.
static_assert(sizeof(FontPathEntry) == sizeof(FontPathElementRec));
// The casts in Lib and Ours relabel a pointer without converting anything, so a member at a
// different offset would be read as something else. These checks turn such a mismatch into a build
// error.
static_assert(offsetof(FontPathEntry, nameLength) == offsetof(FontPathElementRec, name_length));
static_assert(offsetof(FontPathEntry, name) == offsetof(FontPathElementRec, name));
static_assert(offsetof(FontPathEntry, typeIndex) == offsetof(FontPathElementRec, type));
static_assert(offsetof(FontPathEntry, refCount) == offsetof(FontPathElementRec, refcount));
static_assert(offsetof(FontPathEntry, typePrivate) == offsetof(FontPathElementRec, private_));
static_assert(sizeof(CharInfo) == sizeof(CharInfoRec) && offsetof(CharInfo, bits) == offsetof(CharInfoRec, bits));
static_assert(sizeof(FontCharMetrics) == sizeof(xCharInfo));
static_assert(offsetof(FontCharMetrics, descent) == offsetof(xCharInfo, descent));
static_assert(sizeof(FontExtents) == sizeof(ExtentInfoRec));
static_assert(offsetof(FontExtents, overallRight) == offsetof(ExtentInfoRec, overallRight));
static_assert(sizeof(FontResolution) == sizeof(FontResolutionRec));
// This pins the reference count to the first four bytes of a font record, where code that does not
// see the library's headers can reach it.
static_assert(offsetof(FontRec, refcnt) == 0 && sizeof(FontRec::refcnt) == sizeof(int32_t));
// FontElementNextFontWithInfo builds a FontInfoRec inside the slot's own storage. The storage may
// be larger than the record but never smaller.
static_assert(sizeof(FontInfoRec) <= sizeof(FontInfoSlot::own));

// One registered element type, with the library's function table held by value. Its position in
// FontPathTypes is the number an element carries as typeIndex, so records must not be reordered or
// removed one at a time.
struct FontPathTypeRecord {
  xfont2_fpe_funcs_rec funcs;
  bool localDirectories;  // the type of local font directories
};

namespace {

// The array can move whenever a type is registered, so a pointer from TypeRecordOf or TypeOf must
// not be kept across RegisterFontPathType or FreeFontPathTypes.
FontPathTypeRecord *FontPathTypes = nullptr;
int FontPathTypesCount = 0;

// The types the library registered at its start; it registers them only
// once per process, so later generations register the same ones again.
const xfont2_fpe_funcs_rec *LibraryTypes[16];
int LibraryTypeCount = 0;
// Nothing sets this back to false: it outlives a generation, unlike FontPathTypes, and decides
// between starting the library and replaying its types.
bool LibraryStarted = false;

// The Lib and Ours overloads change only the pointer's type. No reference is taken and no
// ownership moves.
FontPtr Lib(FontRecord *font) { return reinterpret_cast<FontPtr>(font); }
const FontRec *Lib(const FontRecord *font) { return reinterpret_cast<const FontRec *>(font); }
FontRecord *Ours(FontPtr font) { return reinterpret_cast<FontRecord *>(font); }
FontPathElementPtr Lib(FontPathEntry *element) { return reinterpret_cast<FontPathElementPtr>(element); }
FontPathEntry *Ours(FontPathElementPtr element) { return reinterpret_cast<FontPathEntry *>(element); }
ClientRecord *Ours(void *client) { return static_cast<ClientRecord *>(client); }
const FontInfoRec *Lib(const FontInfoRecord *info) { return reinterpret_cast<const FontInfoRec *>(info); }

// An index outside the table gives null instead of a stray record. After FreeFontPathTypes the
// count is 0, so the same happens for an element that is still around then.
const FontPathTypeRecord *TypeRecordOf(const FontPathEntry *element) {
  if (element->typeIndex < 0 || element->typeIndex >= FontPathTypesCount) return nullptr;
  return &FontPathTypes[element->typeIndex];
}

const xfont2_fpe_funcs_rec *TypeOf(const FontPathEntry *element) {
  const FontPathTypeRecord *type = TypeRecordOf(element);
  return type ? &type->funcs : nullptr;
}

}  // namespace

// Runs both as the library's callback inside xfont2_init and directly from
// RegisterFontLibraryTypes. Returns the index of the new type, or -1 when memory runs out.
int RegisterFontPathType(const xfont2_fpe_funcs_rec *funcs) {
  // Types are remembered during the first start alone. The replay in RegisterFontLibraryTypes
  // loops up to LibraryTypeCount, so adding to the list there would lengthen the loop while it
  // runs. The pointer is kept, not a copy, so the table behind it has to last as long as the
  // process.
  if (!LibraryStarted && LibraryTypeCount < int(sizeof LibraryTypes / sizeof LibraryTypes[0]))
    LibraryTypes[LibraryTypeCount++] = funcs;
  auto *grown = static_cast<FontPathTypeRecord *>(
      ServerRealloc(FontPathTypes, long(FontPathTypesCount + 1) * long(sizeof(FontPathTypeRecord))));
  // The result is tested before FontPathTypes is overwritten, so after a failure the table pointer
  // and the count are as they were.
  if (!grown) return -1;
  FontPathTypes = grown;
  FontPathTypeRecord &type = FontPathTypes[FontPathTypesCount];
  type.funcs = *funcs;
  // The type is recognised by behaviour: whichever accepts the bare name "/" is taken to be the
  // one for local directories. A type without a name check never is.
  type.localDirectories = funcs->name_check && funcs->name_check("/");
  return FontPathTypesCount++;
}

namespace {

// --- The callbacks the library calls ---------------------------------------

int LibClientAuthGeneration(ClientPtr client) { return FontClientAuthGeneration(Ours(client)); }
Bool LibSignalClient(ClientPtr client) { return SignalSleepingClient(Ours(client)); }
// IDs given out by LibGetNewFontClientId are 32 bits wide, so narrowing the library's unsigned
// long back to uint32_t loses nothing.
void LibDeleteFontClientId(Font id) { DropFontId(uint32_t(id)); }
void LibPrintLibraryError(const char *format, va_list args) { VPrintError(format, args); }
FontPtr LibFindOldFont(FSID id) { return Lib(FindLoadedFontById(uint32_t(id))); }
// The library gets a pointer to one static record that is rewritten at the next call; it is not
// the library's to free.
FontResolutionPtr LibGetClientResolutions(int *count) {
  return reinterpret_cast<FontResolutionPtr>(const_cast<FontResolution *>(ClientResolutions(count)));
}
int LibGetDefaultPointSize() { return DefaultPointSize(); }
Font LibGetNewFontClientId() { return NewFontClientId(); }
uint32_t LibGetTimeInMillis() { return CurrentMilliseconds(); }
int LibInitFontServerHandlers(FontPathElementPtr element, FontBlockHandlerProcPtr handler) {
  return AddFontServerHandlers(Ours(element), handler);
}
void LibRemoveFontServerHandlersOf(FontPathElementPtr element, FontBlockHandlerProcPtr handler, Bool all) {
  RemoveFontServerHandlers(Ours(element), handler, all);
}
void *LibGetServerClient() { return ServerClient; }
// Authorizations are sent to font servers only, and this build has none.
int LibSetFontAuthorizations(char **, int *, void *) { return 0; }
int LibStoreFontClientFont(FontPtr font, Font id) { return StoreFontById(Ours(font), uint32_t(id)); }
Atom LibMakeAtom(const char *name, unsigned length, int create) {
  // The server's failure value would look like an ordinary atom to the library, so it becomes 0,
  // the protocol's None.
  uint32_t atom = AtomForName(name, length, create != 0);
  return atom == AtomAllocFailed ? 0 : atom;
}
// The range is tested before the cast because unsigned long may be wider than 32 bits: 0x100000005
// would otherwise be cut to 5 and pass for atom 5.
int LibValidAtom(Atom atom) { return atom <= 0xFFFFFFFFul && AtomExists(uint32_t(atom)); }
const char *LibNameForAtom(Atom atom) { return atom <= 0xFFFFFFFFul ? NameOfAtom(uint32_t(atom)) : nullptr; }
unsigned long LibGetServerGeneration() { return GenerationNumber; }
// Descriptors are watched for font servers only.
int LibAddFontServerDescriptor(int, FontFdHandlerProcPtr, void *) { return 0; }
void LibRemoveFontServerDescriptor(int) {}
void LibAdjustFontServerWait(void *, unsigned long) {}

// C++ requires designated initializers in the order in which the structure declares its members,
// so a new entry has to go in at its declared place.
const xfont2_client_funcs_rec ClientFuncs = {
    .version = XFONT2_CLIENT_FUNCS_VERSION,
    .client_auth_generation = LibClientAuthGeneration,
    .client_signal = LibSignalClient,
    .delete_font_client_id = LibDeleteFontClientId,
    .verrorf = LibPrintLibraryError,
    .find_old_font = LibFindOldFont,
    .get_client_resolutions = LibGetClientResolutions,
    .get_default_point_size = LibGetDefaultPointSize,
    .get_new_font_client_id = LibGetNewFontClientId,
    .get_time_in_millis = LibGetTimeInMillis,
    .init_fs_handlers = LibInitFontServerHandlers,
    .register_fpe_funcs = RegisterFontPathType,
    .remove_fs_handlers = LibRemoveFontServerHandlersOf,
    .get_server_client = LibGetServerClient,
    .set_font_authorizations = LibSetFontAuthorizations,
    .store_font_client_font = LibStoreFontClientFont,
    .make_atom = LibMakeAtom,
    .valid_atom = LibValidAtom,
    .name_for_atom = LibNameForAtom,
    .get_server_generation = LibGetServerGeneration,
    .add_fs_fd = LibAddFontServerDescriptor,
    .remove_fs_fd = LibRemoveFontServerDescriptor,
    .adjust_fs_wait_for_delay = LibAdjustFontServerWait,
};

}  // namespace

// --- Element types -----------------------------------------------------------

bool RegisterFontLibraryTypes() {
  if (!LibraryStarted) {
    // xfont2_init calls RegisterFontPathType for the library's types before it returns.
    // LibraryStarted is therefore set only afterwards; set earlier, no type would be remembered
    // for the next generation.
    if (!xfont2_init(&ClientFuncs)) return false;
    LibraryStarted = true;
    // The counts differ when a type was lost on one side. With 17 types the table holds 17 but
    // LibraryTypes stops at 16; when growing the table fails, LibraryTypes is one ahead instead.
    // Either way the start counts as failed.
    return FontPathTypesCount == LibraryTypeCount;
  }
  // Replaying in the remembered order gives the types the same indices as before. The table has to
  // be empty at this point, since registration appends and would otherwise add the types a second
  // time.
  for (int i = 0; i < LibraryTypeCount; i++)
    if (RegisterFontPathType(LibraryTypes[i]) < 0) return false;
  return true;
}

// Elements must go through FontElementFree before this runs: once the count is 0 their type is no
// longer found, and the library's free_fpe would not be called for them.
void FreeFontPathTypes() {
  ServerFree(FontPathTypes);
  FontPathTypes = nullptr;
  FontPathTypesCount = 0;
}

int FontPathTypeCount() { return FontPathTypesCount; }

// The local directory type accepts every name no other type claims, so it
// is asked last.
int FontPathTypeOfName(const char *name) {
  // Two passes make the result independent of the order of registration: a type that claims a name
  // specifically wins even if the directory type was registered first.
  for (int i = 0; i < FontPathTypesCount; i++) {
    const FontPathTypeRecord &type = FontPathTypes[i];
    if (!type.localDirectories && type.funcs.name_check && type.funcs.name_check(name)) return i;
  }
  // The directory type is matched by the server's own check and not by its name_check. A name such
  // as "tcp/host:7100" that no type claimed in the first pass fails here too and gives -1.
  for (int i = 0; i < FontPathTypesCount; i++)
    if (FontPathTypes[i].localDirectories && IsLocalFontPathName(name)) return i;
  return -1;
}

void RunFontPathSetHooks() {
  for (int i = 0; i < FontPathTypesCount; i++)
    if (FontPathTypes[i].funcs.set_path_hook) FontPathTypes[i].funcs.set_path_hook();
}

// The library reads a local directory's fonts.dir and fonts.alias here,
// and its font files later, with calls that wait: a directory with a pipe
// or a device in their place is refused before the library sees it.
int FontElementInit(FontPathEntry *element) {
  const FontPathTypeRecord *type = TypeRecordOf(element);
  if (!type) return FontBadPath;
  std::string offending;
  if (type->localDirectories && !FontDirectoryFilesAreRegular(element->name, &offending)) return FontBadPath;
  return type->funcs.init_fpe(Lib(element));
}

int FontElementReset(FontPathEntry *element) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  return type ? type->reset_fpe(Lib(element)) : FontBadPath;
}

// An element without a known type has nothing the library could release, so this reports success
// where the other calls report an error.
int FontElementFree(FontPathEntry *element) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  return type ? type->free_fpe(Lib(element)) : FontSuccessful;
}

int FontElementOpenFont(ClientRecord *client, FontPathEntry *element, uint32_t flags, const char *name, int length,
                        uint32_t fontId, FontRecord **font, char **alias, FontRecord *nonCachable) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  // This return comes before *font is written, so the caller may rely on *font only after a status
  // that says a font was opened.
  if (!type) return FontNoSuchName;
  FontPtr opened = nullptr;
  int status = type->open_font(client, Lib(element), flags, name, length, ServerFontFormat, FontLoadEverything,
                               fontId, &opened, alias, Lib(nonCachable));
  *font = Ours(opened);
  return status;
}

void FontElementCloseFont(FontPathEntry *element, FontRecord *font) {
  if (const xfont2_fpe_funcs_rec *type = TypeOf(element)) type->close_font(Lib(element), Lib(font));
}

int FontElementListFonts(ClientRecord *client, FontPathEntry *element, const char *pattern, int length, int maximum,
                         FontNameList *names) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  if (!type) return FontNoSuchName;
  return type->list_fonts(client, Lib(element), pattern, length, maximum, reinterpret_cast<FontNamesPtr>(names));
}

// Tells whether an element can be listed through the start and next pair below. Where it is false
// the start call answers FontNoSuchName, and FontElementListFonts is the way to get the names.
bool FontElementListsAliases(const FontPathEntry *element) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  return type && type->start_list_fonts_and_aliases;
}

int FontElementStartListFontsAndAliases(ClientRecord *client, FontPathEntry *element, const char *pattern,
                                        int length, int maximum, void **typePrivate) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  if (!type || !type->start_list_fonts_and_aliases) return FontNoSuchName;
  return type->start_list_fonts_and_aliases(client, Lib(element), pattern, length, maximum, typePrivate);
}

// Takes one step of a listing begun by FontElementStartListFontsAndAliases; typePrivate is the
// value that call stored and belongs to this element's listing alone.
int FontElementNextFontOrAlias(ClientRecord *client, FontPathEntry *element, char **name, int *length,
                               char **target, int *targetLength, void *typePrivate) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  if (!type || !type->list_next_font_or_alias) return FontNoSuchName;
  return type->list_next_font_or_alias(client, Lib(element), name, length, target, targetLength, typePrivate);
}

int FontElementStartListWithInfo(ClientRecord *client, FontPathEntry *element, const char *pattern, int length,
                                 int maximum, void **typePrivate) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  if (!type) return FontNoSuchName;
  return type->start_list_fonts_with_info(client, Lib(element), pattern, length, maximum, typePrivate);
}

// The record for the next font can end up in two places: the library either fills the slot's own
// storage or points info at a record it keeps itself. slot->info records which, and
// ReleaseFontInfoSlot depends on it.
int FontElementNextFontWithInfo(ClientRecord *client, FontPathEntry *element, char **name, int *length,
                                FontInfoSlot *slot, int *remaining, void *typePrivate) {
  auto *own = reinterpret_cast<FontInfoPtr>(slot->own);
  // Clearing makes the array pointers null, so releasing the slot is harmless if nothing gets
  // filled in. It also forgets arrays from an earlier call, so the slot has to be released before
  // it is used again.
  std::memset(own, 0, sizeof *own);
  FontInfoPtr info = own;
  // Set before the type is looked up, so that even the early return leaves a slot that
  // ReleaseFontInfoSlot can handle.
  slot->info = reinterpret_cast<FontInfoRecord *>(own);
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  if (!type) return FontNoSuchName;
  // The library receives the address of the local pointer and may redirect it, which is why
  // slot->info is assigned again afterwards.
  int status = type->list_next_font_with_info(client, Lib(element), name, length, &info, remaining, typePrivate);
  slot->info = reinterpret_cast<FontInfoRecord *>(info);
  return status;
}

void ReleaseFontInfoSlot(FontInfoSlot *slot) {
  auto *own = reinterpret_cast<FontInfoPtr>(slot->own);
  // When info points elsewhere the record and its arrays are the library's, and freeing them here
  // would pull them from under it.
  if (slot->info != reinterpret_cast<FontInfoRecord *>(own)) return;
  // The element filled the server's record: the arrays in it are its.
  free(own->props);
  free(own->isStringProp);
  // With both pointers null again, a second release of the same slot frees nothing.
  own->props = nullptr;
  own->isStringProp = nullptr;
}

void FontElementWakeup(FontPathEntry *element) {
  const xfont2_fpe_funcs_rec *type = TypeOf(element);
  if (type && type->wakeup_fpe) type->wakeup_fpe(Lib(element));
}

// The element may be null here, unlike in most calls of this group, and the handler is optional;
// in both cases there is nothing to tell the library.
void FontElementClientDied(ClientRecord *client, FontPathEntry *element) {
  const xfont2_fpe_funcs_rec *type = element ? TypeOf(element) : nullptr;
  if (type && type->client_died) type->client_died(client, Lib(element));
}

int FontElementLoadGlyphs(ClientRecord *client, FontRecord *font, bool range, unsigned count, int itemSize,
                          const uint8_t *data) {
  FontPathEntry *element = FontElementOf(font);
  const xfont2_fpe_funcs_rec *type = element ? TypeOf(element) : nullptr;
  // A font without an element, or of a type without this procedure, has no glyphs to fetch on
  // demand, so the request counts as done.
  if (!type || !type->load_glyphs) return FontSuccessful;
  return type->load_glyphs(client, Lib(font), range, count, itemSize, const_cast<uint8_t *>(data));
}

// --- Fonts -------------------------------------------------------------------

FontInfoRecord *FontInfoOf(FontRecord *font) { return reinterpret_cast<FontInfoRecord *>(&Lib(font)->info); }
FontPathEntry *FontElementOf(FontRecord *font) { return Ours(Lib(font)->fpe); }
void SetFontElement(FontRecord *font, FontPathEntry *element) { Lib(font)->fpe = Lib(element); }
bool FontIsCachable(const FontRecord *font) { return Lib(font)->info.cachable; }

FontCharRange FontCharRangeOf(const FontInfoRecord *record) {
  const FontInfoRec *info = Lib(record);
  return {info->firstCol, info->lastCol, info->firstRow, info->lastRow};
}

// Agreement of the smallest and largest ink bounds means that all glyphs share one ink box. The
// attributes field is left out of the comparison because it is not a measurement.
bool FontInkBoundsAgree(const FontInfoRecord *record) {
  const xCharInfo &a = Lib(record)->ink_maxbounds, &b = Lib(record)->ink_minbounds;
  return a.leftSideBearing == b.leftSideBearing && a.rightSideBearing == b.rightSideBearing &&
         a.characterWidth == b.characterWidth && a.ascent == b.ascent && a.descent == b.descent;
}

// The reply has 16 bits for this number, so 70000 properties are reported as 65535.
// WriteFontInfoFields loops up to the same value, so a buffer sized from this function fits what
// is written.
int FontPropertyCount(const FontInfoRecord *record) {
  int count = Lib(record)->nprops;
  if (count < 0 || !Lib(record)->props) return 0;
  return count > 0xFFFF ? 0xFFFF : count;
}

namespace {

// Copied bytewise, so the target needs no alignment; the value stays in the machine's own byte
// order.
void PutCard16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutCard32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutCharInfo(uint8_t *p, const xCharInfo &m) {
  // The conversion to unsigned keeps the 16-bit pattern, so a left bearing of -3 goes out as
  // 0xFFFD and reads back as -3.
  const uint16_t fields[6] = {uint16_t(m.leftSideBearing), uint16_t(m.rightSideBearing), uint16_t(m.characterWidth),
                              uint16_t(m.ascent),          uint16_t(m.descent),          m.attributes};
  std::memcpy(p, fields, sizeof fields);
}

}  // namespace

// Fills the part of a font reply from byte 8 on and needs 60 bytes plus 8 for each property: 3
// properties end at byte 84. Bytes 0 to 7, 56 to 59 and the gaps after the two bounds are not
// touched, so the caller has to set them.
void WriteFontInfoFields(const FontInfoRecord *record, uint8_t *reply) {
  const FontInfoRec *info = Lib(record);
  PutCharInfo(reply + 8, info->ink_minbounds);
  PutCharInfo(reply + 24, info->ink_maxbounds);
  PutCard16(reply + 40, info->firstCol);
  PutCard16(reply + 42, info->lastCol);
  PutCard16(reply + 44, info->defaultCh);
  int properties = FontPropertyCount(record);
  PutCard16(reply + 46, uint16_t(properties));
  reply[48] = uint8_t(info->drawDirection);
  reply[49] = uint8_t(info->firstRow);
  reply[50] = uint8_t(info->lastRow);
  reply[51] = info->allExist;
  PutCard16(reply + 52, uint16_t(info->fontAscent));
  PutCard16(reply + 54, uint16_t(info->fontDescent));
  for (int i = 0; i < properties; i++) {
    PutCard32(reply + 60 + 8 * i, uint32_t(info->props[i].name));
    PutCard32(reply + 64 + 8 * i, uint32_t(info->props[i].value));
  }
}

// The array needs room for count entries. The result can be smaller than count, and then the
// entries no longer line up with the characters. The encoding is passed by number, so
// GlyphEncoding has to keep the numbering of the library's FontEncoding.
unsigned long FontGlyphsOf(FontRecord *font, unsigned long count, const uint8_t *characters, GlyphEncoding encoding,
                           CharInfo **out) {
  unsigned long found = 0;
  Lib(font)->get_glyphs(Lib(font), count, const_cast<uint8_t *>(characters), static_cast<FontEncoding>(int(encoding)), &found,
                        reinterpret_cast<CharInfoPtr *>(out));
  return found > count ? count : found;
}

namespace {

// Five zero metrics mark a character the font does not have. A space still counts as present,
// since its width is not zero.
bool HasMetrics(const CharInfo *glyph) {
  const FontCharMetrics &m = glyph->metrics;
  return m.leftSideBearing || m.rightSideBearing || m.characterWidth || m.ascent || m.descent;
}

// The default character's glyph, or null when the font has none with metrics.
CharInfo *DefaultGlyphOf(FontRecord *font) {
  const unsigned character = Lib(font)->info.defaultCh;
  // The library expects 16-bit characters with the high byte first, whatever the machine's order:
  // a default character of 0x2122 becomes 0x21, 0x22.
  const uint8_t pair[2] = {uint8_t(character >> 8), uint8_t(character)};
  CharInfo *glyph = nullptr;
  if (FontGlyphsOf(font, 1, pair, FontEncodingOf16BitText(font), &glyph) != 1 || !glyph) return nullptr;
  return HasMetrics(glyph) ? glyph : nullptr;
}

}  // namespace

// Replaces missing glyphs by the default one, or drops them if there is none. For A, a missing
// character and B, the array ends as A, default, B with a result of 3, or as A, B with a result of
// 2.
unsigned long FontTextGlyphsOf(FontRecord *font, unsigned long count, const uint8_t *characters,
                               GlyphEncoding encoding, CharInfo **out) {
  // The library hands back the glyphs the font lacks inside its range as
  // glyphs without metrics; the text extents already stand the default in.
  const unsigned long found = FontGlyphsOf(font, count, characters, encoding, out);
  unsigned long kept = 0;
  // A flag of its own is needed because null is also a possible answer: it keeps a font without a
  // default glyph from being asked again for each missing character.
  bool defaultLooked = false;
  CharInfo *fallback = nullptr;
  for (unsigned long i = 0; i < found; i++) {
    CharInfo *glyph = out[i];
    if (!HasMetrics(glyph)) {
      if (!defaultLooked) fallback = DefaultGlyphOf(font);
      defaultLooked = true;
      glyph = fallback;
    }
    // Compacting in place works because kept never exceeds i, so no entry is overwritten before it
    // has been read.
    if (glyph) out[kept++] = glyph;
  }
  return kept;
}

// The array receives pointers to metrics and not copies, so they are of use only while the font
// stays open. Missing glyphs are not replaced as in FontTextGlyphsOf.
unsigned long FontMetricsOf(FontRecord *font, unsigned long count, const uint8_t *characters,
                            GlyphEncoding encoding, const FontCharMetrics **out) {
  unsigned long found = 0;
  Lib(font)->get_metrics(Lib(font), count, const_cast<uint8_t *>(characters), static_cast<FontEncoding>(int(encoding)), &found,
                         reinterpret_cast<xCharInfo **>(const_cast<FontCharMetrics **>(out)));
  return found > count ? count : found;
}

GlyphEncoding FontEncodingOf16BitText(FontRecord *font) {
  // With a last row of 0 the two bytes form one plain index; otherwise the first byte is the row
  // and the second the column.
  return Lib(font)->info.lastRow != 0 ? GlyphEncoding::Matrix16 : GlyphEncoding::Linear16;
}

bool FontTextExtents(FontRecord *font, unsigned long count, const uint8_t *characters, FontExtents *extents) {
  return xfont2_query_text_extents(Lib(font), count, const_cast<uint8_t *>(characters),
                                   reinterpret_cast<ExtentInfoRec *>(extents));
}

void FontGlyphExtents(FontRecord *font, CharInfo **glyphs, unsigned long count, FontExtents *extents) {
  // The library sets the overall values from the run's first glyph only when
  // that glyph has metrics (a character the font lacks has none) and adds
  // the later glyphs to them: they start from nothing.
  *extents = FontExtents{};
  xfont2_query_glyph_extents(Lib(font), reinterpret_cast<CharInfoPtr *>(glyphs), count,
                             reinterpret_cast<ExtentInfoRec *>(extents));
}

// Copies the values by member, so the result stays usable after the font is closed. For a null
// font it returns false and leaves *out unwritten.
bool ReadFontDrawingInfo(const FontRecord *font, FontDrawingInfo *out) {
  if (!font) return false;
  const FontInfoRec &info = Lib(font)->info;
  auto copy = [](const xCharInfo &m) {
    return FontCharMetrics{m.leftSideBearing, m.rightSideBearing, m.characterWidth,
                           m.ascent,          m.descent,          int16_t(m.attributes)};
  };
  out->maxBounds = copy(info.maxbounds);
  out->minBounds = copy(info.minbounds);
  out->fontAscent = info.fontAscent;
  out->fontDescent = info.fontDescent;
  // Both bounds must describe the same full cell, for example left 0, right 8 and width 8 with the
  // font's own ascent and descent. A single glyph reaching one pixel left of its origin makes the
  // minimum bearing -1 and clears the flag, as does a cell wider than 32 pixels.
  const xCharInfo &a = info.maxbounds, &b = info.minbounds;
  // The library's flag alone is the file's word; the bounds must agree.
  out->terminalFont = info.terminalFont && a.leftSideBearing == 0 && b.leftSideBearing == 0 && a.rightSideBearing == a.characterWidth &&
                      b.rightSideBearing == a.characterWidth && b.characterWidth == a.characterWidth &&
                      a.characterWidth > 0 && a.characterWidth <= 32 && a.ascent == info.fontAscent &&
                      b.ascent == info.fontAscent && a.descent == info.fontDescent && b.descent == info.fontDescent;
  return true;
}

// --- Name lists and the name cache -------------------------------------------

FontNameList *NewFontNameList(unsigned size) {
  return reinterpret_cast<FontNameList *>(xfont2_make_font_names_record(size));
}
void FreeFontNameList(FontNameList *list) {
  if (list) xfont2_free_font_names(reinterpret_cast<FontNamesPtr>(list));
}
int AddFontNameToList(FontNameList *list, const char *name, int length) {
  return xfont2_add_font_names_name(reinterpret_cast<FontNamesPtr>(list), const_cast<char *>(name), length);
}
int FontNameListCount(const FontNameList *list) { return reinterpret_cast<const FontNamesRec *>(list)->nnames; }
// The pointer leads into the list and ends with FreeFontNameList. The length is returned beside it
// and is what bounds the name.
const char *FontNameListEntry(const FontNameList *list, int index, int *length) {
  const auto *names = reinterpret_cast<const FontNamesRec *>(list);
  *length = names->length[index];
  return names->names[index];
}

FontNameCache *NewFontNameCache() { return reinterpret_cast<FontNameCache *>(xfont2_make_font_pattern_cache()); }
void FreeFontNameCache(FontNameCache *cache) {
  if (cache) xfont2_free_font_pattern_cache(reinterpret_cast<xfont2_pattern_cache_ptr>(cache));
}
// Null is accepted here and in FreeFontNameCache because PatternCache is null outside a
// generation. The three calls below pass the cache straight on and need a real one.
void EmptyFontNameCache(FontNameCache *cache) {
  if (cache) xfont2_empty_font_pattern_cache(reinterpret_cast<xfont2_pattern_cache_ptr>(cache));
}
void CacheFontName(FontNameCache *cache, const char *name, int length, FontRecord *font) {
  xfont2_cache_font_pattern(reinterpret_cast<xfont2_pattern_cache_ptr>(cache), name, length, Lib(font));
}
FontRecord *FindCachedFont(FontNameCache *cache, const char *name, int length) {
  return Ours(xfont2_find_cached_font_pattern(reinterpret_cast<xfont2_pattern_cache_ptr>(cache), name, length));
}
// The cache holds bare font pointers without a reference of its own, so a font has to be taken out
// before it is destroyed, or FindCachedFont would return a dangling pointer.
void UncacheFont(FontNameCache *cache, FontRecord *font) {
  xfont2_remove_cached_font_pattern(reinterpret_cast<xfont2_pattern_cache_ptr>(cache), Lib(font));
}

void ResetFontGlyphCaching() {
  // Writable arrays are used because the library takes a plain char pointer, to which C++ does not
  // convert a string literal.
  static char none[] = "none", sixteen[] = "16", all[] = "all";
  // Mode 2 selects "all", 1 selects "16" and any other value "none". This has to come before the
  // init call, which puts the mode parsed last into force.
  xfont2_parse_glyph_caching_mode(DeferGlyphsMode == 2 ? all : DeferGlyphsMode == 1 ? sixteen : none);
  xfont2_init_glyph_caching();
}
