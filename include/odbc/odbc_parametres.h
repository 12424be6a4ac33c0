// Statements whose values travel as bound parameters: the statement holds a '?' for each value, so no
// value, whatever it holds, can change what the statement does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "odbc/odbc_c.h"

// Runs sql on connection i of bd with valors bound in order to its markers, as text (the server converts
// them to the type of what they are compared with), and gives every row with each column as text (NULL
// gives an empty text). The driver's errors are shown; false when the statement fails.
bool ExecutaConsultaAmbParametresODBC(BDODBC *bd, uint16_t i, const std::string &sql,
                                      const std::vector<std::string> &valors,
                                      std::vector<std::vector<std::string>> *files);

// The value that a stored SQL literal stands for: a text between single quotes loses them and has its
// doubled inner quotes made single; anything else (a number) is the value as it stands.
std::string ValorDeLiteralSQL(const char *literal);
