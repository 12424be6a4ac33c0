// Writes a small dBASE III table from a text description, for the sample medium's tables.
//
//   fes_taula_dbf OUTPUT.dbf FIELD:TYPE:LENGTH[,...] RECORD... 
// TYPE is C (text) or N (number, no decimals); each RECORD holds the field values separated by '|'.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "us_eina.h"

namespace {

// Turns the command line into a table held in one string, and opens the output only when that is
// complete, so a bad field leaves an existing file alone. The field list becomes Camp entries,
// whose widths fix the record size in the header and the padding of each value later. Talla does
// the cutting at every level: commas between fields, colons within a field, bars within a record.
struct Camp {
    std::string nom;
    char tipus;
    int llargada;
};

// Empty pieces are kept, so "a||b" gives "a", "", "b" and values stay in step with their fields;
// an empty text gives one empty piece.
std::vector<std::string> Talla(const std::string &s, char sep)
{
    std::vector<std::string> v;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(sep, i);
        v.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) return v;
        i = j + 1;
    }
}

void U16(std::string &v, uint32_t x) { v += char(x & 0xFF), v += char((x >> 8) & 0xFF); }
void U32(std::string &v, uint32_t x) { U16(v, x & 0xFFFF), U16(v, x >> 16); }

} // namespace

int main(int argc, char **argv)
{
    const char us[] = "usage: fes_taula_dbf OUTPUT.dbf FIELD:TYPE:LENGTH[,...] RECORD...\n";
    if (einaus::DemanaUs(argc, argv, us, 2)) return 2;
    if (argc < 3) {
        std::fputs(us, stderr);
        return 2;
    }
    std::vector<Camp> camps;
    for (const std::string &c : Talla(argv[2], ',')) {
        std::vector<std::string> p = Talla(c, ':');
        if (p.size() != 3 || p[0].empty() || p[0].size() > 10 || (p[1] != "C" && p[1] != "N")) {
            std::fprintf(stderr, "fes_taula_dbf: bad field '%s'\n", c.c_str());
            return 2;
        }
        int n = std::stoi(p[2]);
        if (n < 1 || n > 254) return 2;
        camps.push_back({p[0], p[1][0], n});
    }
    // Starts at 1 for the deletion mark that opens each record: widths 10 and 5 give 16.
    int mida_registre = 1;
    for (auto &c : camps) mida_registre += c.llargada;
    std::string v;
    v += char(3);
    v += char(101), v += char(1), v += char(1); // a fixed date keeps the build reproducible
    U32(v, uint32_t(argc - 3));
    // The header's size: 32 bytes, 32 more per field and the closing 0x0D, so 97 for two fields.
    U16(v, uint32_t(32 + 32 * camps.size() + 1));
    U16(v, uint32_t(mida_registre));
    v.append(20, '\0');
    for (auto &c : camps) {
        std::string nom = c.nom;
        // Names have at most 10 characters, so padding to 11 leaves a closing zero; the appends
        // below complete the 32-byte descriptor.
        nom.resize(11, '\0');
        v += nom;
        v += c.tipus;
        v.append(4, '\0');
        v += char(c.llargada);
        v += char(0);
        v.append(14, '\0');
    }
    v += char(0x0D);
    for (int r = 3; r < argc; r++) {
        std::vector<std::string> valors = Talla(argv[r], '|');
        // A space marks the record as not deleted.
        v += ' ';
        for (size_t i = 0; i < camps.size(); i++) {
            // Missing values become blanks, and values beyond the last field are ignored.
            std::string x = i < valors.size() ? valors[i] : "";
            x.resize(size_t(camps[i].llargada) < x.size() ? size_t(camps[i].llargada) : x.size());
            std::string pad(size_t(camps[i].llargada) - x.size(), ' ');
            // Numbers go to the right and text to the left: "42" in width 5 gets three spaces
            // before it as N, after it as C.
            v += camps[i].tipus == 'N' ? pad + x : x + pad;
        }
    }
    v += char(0x1A);
    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(v.data(), 1, v.size(), f) != v.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fes_taula_dbf: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
