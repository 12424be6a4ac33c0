// Progress texts of an Oracle Spatial import, and the wait cursor of the spatial-database modules.
#pragma once

#include <windows.h>

#include <cstdint>

// The wait cursor while it lives; the cursor before it comes back at the end of the scope.
struct CursorEsperaSDO {
    HCURSOR anterior = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    CursorEsperaSDO() = default;
    CursorEsperaSDO(const CursorEsperaSDO &) = delete;
    CursorEsperaSDO &operator=(const CursorEsperaSDO &) = delete;
    ~CursorEsperaSDO() { SetCursor(anterior); }
};

// Shows the text in the control of the dialog, with the wait cursor, dispatching the dialog's waiting
// messages; nothing without a dialog.
void MostraProgresSDO(HWND dialeg, uint32_t control, const char *text);
