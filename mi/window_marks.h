// The windows that carry a validation record during a tree change, kept so
// that revalidation and exposure find the marked children of a parent
// without walking all of its children.
#pragma once

struct WindowRecord;

// The most marked children handed out at once.
constexpr int MarkedChildrenLimit = 64;

// Called as a window's record is made and as it is freed.
void miNoteValidationRecord(WindowRecord *window);
void miForgetValidationRecord(WindowRecord *window);

// The children of parent that carry a record, from `from` (a child of
// parent, or null for all of them) to the bottom in stacking order, with
// `from` itself when it carries the unmap code's flag.  Returns their
// number, or -1 when the marks are not all known (too many at once) and the
// caller must look at the children themselves.
int miMarkedChildren(WindowRecord *parent, WindowRecord *from, WindowRecord **out);
