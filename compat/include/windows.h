// The Windows subset that the product calls, implemented on Linux by the platform layer.
// Each sub-header holds one area; later work extends them rather than replacing them.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/user.h"
