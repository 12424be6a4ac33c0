// The quality trees and their labels live with the tables, whose fields carry them.
#pragma once

#include "dbf/qualitat_parametres.h"
