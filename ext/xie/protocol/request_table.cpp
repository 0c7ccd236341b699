// The XIE requests by minor opcode, each with the layout of the fields a
// byte-swapped client's request has swapped before its handler runs (the
// elements of a photoflo definition are swapped element by element as the
// graph is built).
#include "ext/extension_requests.h"
#include "ext/xie/protocol/xie.h"

// Dispatches by position: the row at index n serves minor opcode n, as the numbers at the row ends
// show, so a row may not be moved, and a new one needs XieRequestCount raised with it. In a layout
// string s stands for two bytes, l for four and b for one, counted from the end of the four-byte
// request header. PutClientData's "llsbbl" thus covers 4 + 4 + 2 + 1 + 1 + 4 = 16 bytes. A b keeps
// the following fields at their right offsets although a single byte has no order to swap.
// QueryTechniques reads a one-byte selector, so its layout can stay empty.
const ExtensionRequest XieRequests[XieRequestCount] = {
    {XieBadRequest, "", TrailingValues::None, nullptr},                   // 0
    {XieHandleQueryImageExtension, "ss", TrailingValues::None, nullptr},  // 1
    {XieHandleQueryTechniques, "", TrailingValues::None, nullptr},        // 2
    {XieHandleCreateColorList, "l", TrailingValues::None, nullptr},       // 3
    {XieHandleDestroyColorList, "l", TrailingValues::None, nullptr},      // 4
    {XieHandlePurgeColorList, "l", TrailingValues::None, nullptr},        // 5
    {XieHandleQueryColorList, "l", TrailingValues::None, nullptr},        // 6
    {XieHandleCreateLUT, "l", TrailingValues::None, nullptr},             // 7
    {XieHandleDestroyLUT, "l", TrailingValues::None, nullptr},            // 8
    {XieHandleCreatePhotomap, "l", TrailingValues::None, nullptr},        // 9
    {XieHandleDestroyPhotomap, "l", TrailingValues::None, nullptr},       // 10
    {XieHandleQueryPhotomap, "l", TrailingValues::None, nullptr},         // 11
    {XieHandleCreateROI, "l", TrailingValues::None, nullptr},             // 12
    {XieHandleDestroyROI, "l", TrailingValues::None, nullptr},            // 13
    {XieHandleCreatePhotospace, "l", TrailingValues::None, nullptr},      // 14
    {XieHandleDestroyPhotospace, "l", TrailingValues::None, nullptr},     // 15
    {XieHandleExecuteImmediate, "lls", TrailingValues::None, nullptr},    // 16
    {XieHandleCreatePhotoflo, "ls", TrailingValues::None, nullptr},       // 17
    {XieHandleDestroyPhotoflo, "l", TrailingValues::None, nullptr},       // 18
    {XieHandleExecutePhotoflo, "l", TrailingValues::None, nullptr},       // 19
    {XieHandleModifyPhotoflo, "lss", TrailingValues::None, nullptr},      // 20
    {XieHandleRedefinePhotoflo, "ls", TrailingValues::None, nullptr},     // 21
    {XieHandlePutClientData, "llsbbl", TrailingValues::None, nullptr},    // 22
    {XieHandleGetClientData, "lllsbb", TrailingValues::None, nullptr},    // 23
    {XieHandleQueryPhotoflo, "ll", TrailingValues::None, nullptr},        // 24
    {XieHandleAwait, "ll", TrailingValues::None, nullptr},                // 25
    {XieHandleAbort, "ll", TrailingValues::None, nullptr},                // 26
};
