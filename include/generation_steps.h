// The set-up and tear-down steps of a server generation that belong to the
// subsystems around the generation sequence: root windows, input devices,
// the sprite, fonts and the connection set-up block.
#pragma once

struct ScreenRecord;
struct WindowRecord;
struct CursorRecord;

// Root windows (the window tree).
bool MakeRootWindow(ScreenRecord *screen);
void StartRootWindow(WindowRecord *root);

// Input devices: 0 when the core devices started.
int StartInputDevices();
void CloseAllInputDevices();
// Puts the sprite in the middle of the root window.
void CenterSpriteOnRoot(WindowRecord *root);

// Fonts.
void SetUpFonts();
// 0 when the path was set, else the X error (fonts.h).
int UseDefaultFontPath(const char *path);
// 1 when the font opened.
int OpenDefaultFont(const char *name);
// The root cursor from glyph 0 of the cursor font, or null.
CursorRecord *MakeRootCursor(const char *fontName, unsigned glyph);
void ResetFontPathTypes();

// The connection set-up block, built once per generation.
bool BuildConnectionSetupBlock();
void FreeConnectionSetupBlock();
