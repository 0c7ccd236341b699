// ServerMain: the program's start-up and its sequence of server
// generations.  Each generation builds the device-independent world in a
// fixed order, serves clients until a reset or terminate, and takes it all
// down again; only the client table, the server client, the listeners and
// the request vectors outlive a generation.
#include "allocator.h"
#include "atoms.h"
#include "client.h"
#include "connections.h"
#include "core_utilities.h"
#include "device_startup.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "event_writing.h"
#include "extension.h"
#include "font_library.h"
#include "generation.h"
#include "gc.h"
#include "generation_steps.h"
#include "options.h"
#include "os_layer.h"
#include "platform/dos/runtime.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver_settings.h"

namespace {

// The argument list after option-file expansion, kept for the set-up
// functions of every generation.
int KeptArgumentCount;
char **KeptArguments;

bool ServerMainEntered = false;
CursorRecord *RootCursor = nullptr;

// Input counts as pending until the input start-up installs its queue's
// pair of words.
volatile uint32_t InputCheckStartWords[2] = {0, 1};

void MakeClientTable() {
  ClientTable = static_cast<ClientRecord **>(ServerAllocZeroed(MaxClients * long(sizeof(ClientRecord *))));
  if (!ClientTable) FatalServerError("couldn't create client array");
  ServerClient = static_cast<ClientRecord *>(ServerAlloc(sizeof(ClientRecord)));
  if (!ServerClient) FatalServerError("couldn't create server client");
  InitClientRecord(ServerClient, 0, nullptr);
}

// Steps 1 to 8: counters, the OS layer, clients, resources, atoms, events
// and private indices.
void StartGeneration() {
  GenerationNumber++;
  SaverTimeout = DefaultSaverTimeout;
  SaverInterval = DefaultSaverInterval;
  SaverBlanking = DefaultSaverBlanking;
  SaverExposures = DefaultSaverExposures;
  ClearBlockWakeupHandlers();
  InitOsLayer();
  if (GenerationNumber == 1) {
    CreateListeningSockets();
    FillEmptyVectorSlots();
    MakeClientTable();
  } else {
    ResetListeningSockets();
  }
  ClientTable[0] = ServerClient;
  ClientTableEnd = 1;
  if (!InitClientResourceTable(ServerClient)) FatalServerError("couldn't init server resources");
  SetInputCheckPointers(&InputCheckStartWords[0], &InputCheckStartWords[1]);
  ScreenTable.arraySize = MaxScreens;
  ScreenTable.screenCount = 0;
  RootWindows = static_cast<WindowRecord **>(ServerAllocZeroed(MaxScreens * long(sizeof(WindowRecord *))));
  if (!RootWindows) FatalServerError("couldn't create root window table");
  PadInfo[1] = {31, 5, 2};
  SetUpAtoms();
  SetUpEventDelivery();
  ResetFontGlyphCaching();
  ForgetClientPrivates();
  ForgetScreenPrivates();
  ForgetWindowPrivates();
  ForgetGCPrivates();
  ForgetPixmapPrivates();
  // Nothing takes a font private index of the library (the frame buffers keep
  // no per-font state), so its counter stays at 0 from one generation to the
  // next.
  DestroyAllCallbackLists();
}

void SetUpScreenObjects(int index) {
  ScreenRecord *screen = ScreenTable.screens[index];
  if (!ResetScreenScratchPixmap(index)) FatalServerError("failed to create scratch pixmaps");
  if (screen->MakeScreenResources && !screen->MakeScreenResources(screen))
    FatalServerError("failed to create screen resources");
  if (!MakeScreenScratchGCs(index)) FatalServerError("failed to create scratch GCs");
  if (!MakeDefaultStipple(index)) FatalServerError("failed to create default stipple");
  if (!MakeRootWindow(screen)) FatalServerError("failed to create root window");
}

// Steps 9 to 16: screens, extensions, per-screen objects, input, fonts,
// root windows and the set-up block.
void BuildGeneration() {
  SetUpScreens(ScreenTable, KeptArgumentCount, KeptArguments);
  if (ScreenTable.screenCount <= 0) FatalServerError("no screens found");
  RegisterExtensions(KeptArgumentCount, KeptArguments);
  if (!SetUpClientPrivateArea(ServerClient)) FatalServerError("failed to allocate serverClient devprivates");
  for (int i = 0; i < ScreenTable.screenCount; i++) SetUpScreenObjects(i);
  SetUpInputDevices(KeptArgumentCount, KeptArguments);
  if (StartInputDevices() != 0) FatalServerError("failed to initialize core devices");
  SetUpFonts();
  if (UseDefaultFontPath(DefaultFontPath) != 0) PrintError("failed to set default font path '%s'", DefaultFontPath);
  if (!OpenDefaultFont(DefaultFontName)) FatalServerError("could not open default font '%s'", DefaultFontName);
  RootCursor = MakeRootCursor(DefaultCursorFontName, 0);
  if (!RootCursor) FatalServerError("could not open default cursor font '%s'", DefaultCursorFontName);
  for (int i = 0; i < ScreenTable.screenCount; i++) StartRootWindow(RootWindows[i]);
  CenterSpriteOnRoot(RootWindows[0]);
  if (!BuildConnectionSetupBlock()) FatalServerError("could not create connection block info");
}

// Steps 18 to 20, screens from the last to the first so that a teardown
// sees only the screens still standing.
void TearDownGeneration() {
  if (SaverState == ScreenSaverActivate) SetScreenSaverState(ScreenSaverDeactivate, 0);
  ShutDownExtensions();
  ReleaseAllResources();
  CloseAllInputDevices();
  for (int i = ScreenTable.screenCount - 1; i >= 0; i--) {
    ScreenRecord *screen = ScreenTable.screens[i];
    FreeScreenScratchPixmap(i);
    FreeScreenScratchGCs(i);
    DiscardDefaultStipple(i);
    screen->ScreenTeardown(i, screen);
    FreeScreenRecord(screen);
    ScreenTable.screens[i] = nullptr;
    ScreenTable.screenCount = i;
  }
  ServerFree(RootWindows);
  RootWindows = nullptr;
  ResetFontPathTypes();
  FreeServerClientPrivateArea();
}

}  // namespace

bool RunServerGeneration() {
  StartGeneration();
  BuildGeneration();
  RunDispatchLoop();
  TearDownGeneration();
  if (GenerationStopBits & GenerationStopTerminate) return false;
  FreeConnectionSetupBlock();
  return true;
}

int ServerMain(int argc, char **argv) {
  if (ServerMainEntered) FatalServerError("server restarted. Jumped through uninitialized pointer?\n");
  ServerMainEntered = true;
  SetAuditProgramName(argc > 0 ? argv[0] : nullptr);
  KeptArgumentCount = argc;
  KeptArguments = argv;
  ExpandConfigOptions(&KeptArgumentCount, &KeptArguments);
  ParseServerArguments(KeptArgumentCount, KeptArguments);
  while (RunServerGeneration()) {
  }
  CleanUpOsLayer();
  ShutDownDisplay();
  DosExit(0);
}
