// What the organisation dialogs share about their size: they can grow, never shrink below what they opened with.
#pragma once

#include <windows.h>

// Answers WM_GETMINMAXINFO for a dialog that opened with the rectangle `inicial` (none yet while it is empty).
inline void LimitaMidaMinimaOrganisme(const RECT &inicial, LPARAM lparam)
{
    if (!inicial.right) return;
    auto *mm = reinterpret_cast<MINMAXINFO *>(lparam);
    mm->ptMinTrackSize.x = inicial.right - inicial.left;
    mm->ptMinTrackSize.y = inicial.bottom - inicial.top;
}
