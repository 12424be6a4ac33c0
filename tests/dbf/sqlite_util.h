// SQLite in memory as the peer of the table tests: a script run whole, the rows of its queries as lines
// of columns joined by '|' (NULL as "<null>"), an error as a line of its own.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace dbftest {

inline std::vector<std::string> FilesSqlite(const std::string &script)
{
    std::vector<std::string> linies;
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return {"sqlite3: cannot open a database"};
    char *error = nullptr;
    auto fila = [](void *dades, int n, char **valors, char **) {
        std::string l;
        for (int i = 0; i < n; i++) l += (i ? "|" : "") + std::string(valors[i] ? valors[i] : "<null>");
        static_cast<std::vector<std::string> *>(dades)->push_back(l);
        return 0;
    };
    if (sqlite3_exec(db, script.c_str(), fila, &linies, &error) != SQLITE_OK) {
        linies.push_back(std::string("sqlite3: ") + (error ? error : "error"));
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return linies;
}

} // namespace dbftest
