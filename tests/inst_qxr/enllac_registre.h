// Helpers of the association tests: the registry read whole into a map, the differences between two
// readings, and a clean start.
#pragma once

#include <map>
#include <string>

#include <windows.h>

// The program folder the association tests install into.
inline constexpr const char *kCarpeta = "C:\\Program Files\\Talvera";

// "HIVE\key\path" -> value name -> type and bytes.
using Registre = std::map<std::string, std::map<std::string, std::string>>;

Registre LlegeixRegistre();
// One line per key or value added, removed or changed; empty when both are the same.
std::string DiferenciesRegistre(const Registre &abans, const Registre &despres);
// Empties both hives and removes the profiles the associations touch (WIN.INI, iexplore.ini). On Windows
// the hives are keys of the test process's own until the test ends, when the profiles come back as they were.
void BuidaRegistreProva();

void PosaText(HKEY arrel, const std::string &clau, const char *valor, const std::string &text);
// The text of a value, or "<absent>".
std::string DonaText(HKEY arrel, const std::string &clau, const char *valor);
bool ExisteixClauProva(HKEY arrel, const std::string &clau);
