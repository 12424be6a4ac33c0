// Progress texts of an Oracle Spatial import.
#pragma once

#include <windows.h>

#include <cstdint>

// Shows the text in the control of the dialog, with the wait cursor, dispatching the dialog's waiting
// messages; nothing without a dialog.
void MostraProgresSDO(HWND dialeg, uint32_t control, const char *text);
