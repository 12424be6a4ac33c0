// The topology validator run as a program of its own (programes/valida_topologia.cpp, built optimised), for
// layers of a million arcs: the same checks as ValidaTopologia, in seconds rather than a minute. Linux only.
#pragma once

#include <string>

#include "validador_topologia.h"

namespace tvtest {

// As ValidaTopologia; errors also says when the program could not be run or ended without its answer.
ResultatValidacio ValidaTopologiaAPart(const std::string &base_arcs, const std::string &base_pol);

} // namespace tvtest
