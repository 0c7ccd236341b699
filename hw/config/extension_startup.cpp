// The built-in extensions, started in every server generation in one fixed
// order so that each keeps its major opcode across generations; an option
// such as -tst leaves its extension out.
#include "builtin_extensions.h"
#include "device_startup.h"
#include "lbx.h"
#include "options.h"

namespace {

struct BuiltInExtension {
  void (*init)();
  const bool *disabled;  // null: always started
};

// In start-up order: SHAPE, X3D-PEX, Multi-Buffering, XTEST,
// MIT-SUNDRY-NONSTANDARD, MIT-SCREEN-SAVER, XIE, SYNC, XC-MISC, LBX,
// Tessary-VidModeExtension (each row as its extension is built).
const BuiltInExtension BuiltInExtensions[] = {
    {shapeInit, nullptr},
    {PEXExtensionInit, nullptr},
    {mbufInit, nullptr},
    {xtestInit, &XTestDisabled},
    {sundryInit, nullptr},
    {saverInit, nullptr},
    {XieExtensionInit, nullptr},
    {syncInit, nullptr},
    {xcmiscInit, nullptr},
    {lbxInit, nullptr},
    {vidModeInit, nullptr},
};

}  // namespace

void RegisterExtensions(int, char **) {
  for (const BuiltInExtension &extension : BuiltInExtensions)
    if (!extension.disabled || !*extension.disabled) extension.init();
}
