// The Windows subset that the product calls, implemented on Linux by the platform layer.
// Each sub-header holds one area; later work extends them rather than replacing them.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/gdi.h"
#include "win/commctrl.h"
#include "win/richedit.h"
#include "win/commdlg.h"
#include "win/nls.h"
#include "win/clipboard.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/browse.h"
#include "win/process.h"
#include "win/threads.h"
#include "win/library.h"
#include "win/fileop.h"
