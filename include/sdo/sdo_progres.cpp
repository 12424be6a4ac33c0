// Progress texts of an Oracle Spatial import, shown in the caller's dialog while the dialog stays alive.
#include "sdo/sdo_progres.h"

#include "controls/ctrldlg.h"

void MostraProgresSDO(HWND dialeg, uint32_t control, const char *text)
{
    if (!dialeg) return;
    CursorEsperaSDO cursor;
    EnviaMissatgeDlgIProcessaCua(dialeg, (int)control, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}
