// DBF check and repair.
//
// The file is read once, record by record; in repair mode the mended records go to a new file beside the
// table, which takes the table's place only when the whole file was read and written. Every size taken
// from the header (record length, field widths, record count) is checked against the file before it
// decides an allocation or a position.
#include "dbf/f_dbf_repara.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/textcomu.h"

namespace {

#define AMPLADA_MAXIMA_N 21


// One cell examined (and, when mending, changed in place). The bits found go to *bits.
void ExaminaCella(char tipus, uint8_t decimals, char *c, uint32_t w, bool repara, uint32_t *bits)
{
    auto nul = [&](uint32_t bit) {
        char *z = (char *)memchr(c, '\0', w);
        if (!z) return;
        *bits |= bit;
        if (repara) memset(z, ' ', w - (z - c));
    };
    switch (tipus) {
    case 'C':
        nul(DBF_C_AMB_NUL);
        for (uint32_t i = 0; i < w; i++)
            if ((uint8_t)c[i] < 32) {
                *bits |= DBF_C_AMB_CONTROL;
                if (repara) c[i] = ' ';
            }
        break;
    case 'F':
        *bits |= DBF_CAMPS_F;
        if (repara && !EsCampDEspais(c, w)) {
            std::string t(c, w);
            char *fi;
            double v = strtod(t.c_str(), &fi);
            std::string f = FormataText("%*.*f", (int)w, (int)decimals, v);
            // Re-printed only where the text fits: never a different number.
            if (fi != t.c_str() && f.size() == w) memcpy(c, f.data(), w);
        }
        break;
    case 'N': {
        nul(DBF_N_AMB_NUL);
        for (uint32_t i = 0; i < w; i++) {
            if ((uint8_t)c[i] < 32) {
                *bits |= DBF_N_AMB_CONTROL;
                if (repara) c[i] = ' ';
            } else if (c[i] == ',') {
                *bits |= DBF_N_AMB_COMA;
                if (repara) c[i] = '.';
            }
        }
        if (EsCampDEspais(c, w)) break;
        if (c[w - 1] == ' ') {
            *bits |= DBF_N_NO_AJUSTAT;
            if (repara) {
                std::string t = RetallaEspais(std::string(c, w));
                memset(c, ' ', w);
                memcpy(c + (w - t.size()), t.data(), t.size());
            }
        }
        std::string t = RetallaEspais(std::string(c, w));
        int decimals_llegits = 0;
        if (ClassificaCadenaNumerica(t.data(), &decimals_llegits) == 0) {
            *bits |= DBF_N_NO_NUMERIC;
            if (repara) memset(c, ' ', w);
        }
        break;
    }
    case 'L':
        if (w == 0) break;
        if (c[0] == '0' || c[0] == '1') {
            *bits |= DBF_L_NUMERIC;
            if (repara) c[0] = c[0] == '1' ? 'T' : 'F';
        } else if (!c[0] || !strchr("FNSTYfnsty", c[0])) {
            *bits |= DBF_L_INVALID;
            if (repara) c[0] = ' ';
        }
        break;
    case 'D':
        if (EsCampDEspais(c, w)) break;
        for (uint32_t i = 0; i < w; i++)
            if (c[i] < '0' || c[i] > '9') {
                *bits |= DBF_D_INVALIDA;
                if (repara) memset(c, ' ', w);
                break;
            }
        break;
    default:
        break;
    }
}

// What the values of an N field wider than the system takes need: the longest integer part (sign included)
// and the most decimals that give the value back. Narrowing to AMPLADA_MAXIMA_N takes the field's own
// decimals, or fewer where the integer parts need the room, but never fewer than a value needs.
struct Estretament {
    bool ample = false;
    bool cap = false; // a value that no narrowed form holds
    uint32_t enters = 0;
    uint8_t decimals = 0;

    void Mesura(const char *c, uint32_t w, uint8_t decimals_camp)
    {
        if (cap || EsCampDEspais(c, w)) return;
        std::string t = RetallaEspais(std::string(c, w));
        char *fi = nullptr;
        const double v = strtod(t.c_str(), &fi);
        if (fi == t.c_str() || !std::isfinite(v)) {
            cap = true;
            return;
        }
        for (uint8_t d = 0; d <= decimals_camp; d++) {
            std::string f = FormataText("%.*f", (int)d, v);
            if (strtod(f.c_str(), nullptr) != v) continue;
            enters = std::max<uint32_t>(enters, (uint32_t)(d ? f.size() - d - 1 : f.size()));
            decimals = std::max(decimals, d);
            return;
        }
        cap = true;
    }
    // The decimals of the narrowed field; false when it cannot be narrowed.
    bool Decimals(uint8_t decimals_camp, uint8_t *d) const
    {
        if (cap || enters > AMPLADA_MAXIMA_N) return false;
        const uint32_t lloc = enters >= AMPLADA_MAXIMA_N - 1 ? 0 : AMPLADA_MAXIMA_N - 1 - enters;
        uint32_t nous = std::min<uint32_t>({decimals_camp, lloc, AMPLADA_MAXIMA_N - 2});
        if (nous < decimals) return false;
        *d = (uint8_t)nous;
        return true;
    }
};

} // namespace

uint32_t ComprovaIReparaDBF(const char *cami, int repara)
{
    uint32_t bits = 0;
    TaulaAmbFlux t;
    if (!cami || !(t.b = LlegeixBDXPAmbREL(cami))) return DBF_NO_COMPROVADA;
    const BDXP *b = t.b;
    t.f = ObreFitxer(cami, "rb");
    if (!t.f) return MostraMissatgeErrorId(20, cami), bits | DBF_NO_COMPROVADA;
    const int64_t mida = DonaMidaFitxerObert(t.f);
    const uint64_t off = b->OffsetPrimerRegistre, l = b->BytesPerRegistre, n = b->nRegistres;
    std::vector<char> capcalera;
    if (mida < 0 || off < 32 + 32ull * b->ncamps || (uint64_t)mida < off) return MostraMissatgeErrorId(20, cami), bits | DBF_NO_COMPROVADA;
    capcalera.resize((size_t)off);
    if (fread(capcalera.data(), 1, capcalera.size(), t.f) != capcalera.size()) return MostraMissatgeErrorId(20, cami), bits | DBF_NO_COMPROVADA;

    // The type letters as the file has them: the reader takes F fields for N.
    std::vector<char> tipus(b->ncamps);
    for (uint32_t i = 0; i < b->ncamps; i++) {
        char d = capcalera[32 + 32 * (size_t)i + 11];
        tipus[i] = d == 'F' && b->Camp[i].tipus == 'N' ? 'F' : b->Camp[i].tipus;
    }

    // Field widths and the record length. An N field wider than the system takes is narrowed only as far as
    // its values allow: pass 1 finds the digits each value needs (see Estretament).
    std::vector<uint32_t> amplades(b->ncamps);
    std::vector<uint8_t> decimals(b->ncamps);
    std::vector<Estretament> estrets(b->ncamps);
    uint64_t suma = 1;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        const CAMP_BDXP &c = b->Camp[i];
        amplades[i] = c.BytesPerCamp;
        decimals[i] = c.decimals;
        if (tipus[i] == 'N' && c.BytesPerCamp > AMPLADA_MAXIMA_N) {
            bits |= DBF_N_MASSA_AMPLE;
            estrets[i].ample = true;
        }
        suma += c.BytesPerCamp;
    }
    if (suma != l) {
        bits |= DBF_LONGITUD_REGISTRE;
        // Cells that would reach beyond their record cannot be found.
        if (suma > l) {
            if (repara)
                MostraMissatgeError((FormataText("%s. ", FormataMissatge(9091).c_str()) + FormataMissatge(9289, cami)).c_str());
            return bits | DBF_NO_COMPROVADA;
        }
    }
    // Every record must be in the file before a buffer of its length is made.
    const uint64_t fi_registres = off + n * l;
    if (n && (uint64_t)mida < fi_registres) return MostraMissatgeErrorId(20, cami), bits | DBF_NO_COMPROVADA;

    if ((uint64_t)mida > fi_registres + 1 || (uint64_t)mida < fi_registres) bits |= DBF_FINAL_INCORRECTE;

    // Pass 1 finds the problems; in repair mode, when something is to mend, pass 2 writes the new table.
    std::vector<char> reg(n ? (size_t)l : 0), nou;
    TaulaNovaAlCostat nova;
    bool canvis = false;
    auto recorre = [&](bool escriu) {
        if (_fseeki64(t.f, (int64_t)off, SEEK_SET) != 0) return MostraMissatgeErrorId(20, cami), false;
        bool canvia = false;
        for (uint64_t r = 0; r < n; r++) {
            if (fread(reg.data(), 1, reg.size(), t.f) != reg.size()) return MostraMissatgeErrorId(20, cami), false;
            if (escriu) nou[0] = reg[0];
            size_t p = 1;
            for (uint32_t i = 0; i < b->ncamps; i++) {
                const CAMP_BDXP &c = b->Camp[i];
                if (c.BytesAcumulats + (uint64_t)c.BytesPerCamp > l) return false;
                char *cella = reg.data() + c.BytesAcumulats;
                std::string original = repara ? std::string(cella, c.BytesPerCamp) : std::string();
                ExaminaCella(tipus[i], c.decimals, cella, c.BytesPerCamp, repara != 0, &bits);
                if (!repara) continue;
                canvia = canvia || memcmp(original.data(), cella, c.BytesPerCamp) != 0;
                if (!escriu) {
                    if (estrets[i].ample) estrets[i].Mesura(cella, c.BytesPerCamp, c.decimals);
                    continue;
                }
                if (amplades[i] != c.BytesPerCamp) {
                    // Narrowed: every value was found to fit the new width and decimals.
                    std::string v = RetallaEspais(std::string(cella, c.BytesPerCamp));
                    if (!v.empty() && (decimals[i] != c.decimals || v.size() > amplades[i]))
                        v = FormataText("%.*f", (int)decimals[i], strtod(v.c_str(), nullptr));
                    if (v.size() > amplades[i]) {
                        MostraMissatgeErrorId(486, (long)__LINE__, "f_dbf_repara");
                        return false;
                    }
                    memset(&nou[p], ' ', amplades[i]);
                    memcpy(&nou[p + amplades[i] - v.size()], v.data(), v.size());
                } else memcpy(&nou[p], cella, c.BytesPerCamp);
                p += amplades[i];
            }
            if (escriu && !nova.Afegeix(nou.data(), nou.size())) return false;
        }
        if (!escriu) canvis = canvia;
        return true;
    };
    if (!recorre(false)) return bits | DBF_NO_COMPROVADA;
    if (!repara) return bits;
    const bool te_f = std::find(tipus.begin(), tipus.end(), 'F') != tipus.end();

    // The widths and decimals the wide fields can take without changing a value; a field whose values do
    // not all fit keeps its width.
    uint64_t suma_nova = 1;
    bool estreta = false;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        uint8_t d = 0;
        if (estrets[i].ample && estrets[i].Decimals(b->Camp[i].decimals, &d)) {
            amplades[i] = AMPLADA_MAXIMA_N;
            decimals[i] = d;
            estreta = true;
        }
        suma_nova += amplades[i];
    }
    if (!canvis && !te_f && !estreta && !(bits & (DBF_FINAL_INCORRECTE | DBF_LONGITUD_REGISTRE))) return bits;

    // The header of the mended table: narrowed N fields, F fields become N, the new record length.
    if (suma_nova != l && suma_nova > UINT16_MAX && b->versio != VERSIO_DBF_ESTESA) return bits | DBF_NO_COMPROVADA;
    for (uint32_t i = 0; i < b->ncamps; i++) {
        char *d = capcalera.data() + 32 + 32 * (size_t)i;
        if (d[11] != tipus[i]) return bits | DBF_NO_COMPROVADA; // descriptors not where the reader found them
        if (d[11] == 'F') d[11] = 'N';
        if (amplades[i] != b->Camp[i].BytesPerCamp) {
            d[16] = (char)amplades[i];
            d[17] = (char)decimals[i];
        }
    }
    if (suma_nova != l) {
        capcalera[10] = (char)(suma_nova & 0xFF);
        capcalera[11] = (char)((suma_nova >> 8) & 0xFF);
        if (b->versio == VERSIO_DBF_ESTESA) {
            capcalera[12] = (char)((suma_nova >> 16) & 0xFF);
            capcalera[13] = (char)((suma_nova >> 24) & 0xFF);
        }
    }
    nou.assign(n ? (size_t)suma_nova : 0, ' ');
    uint32_t trobats = bits;
    if (!nova.ObreAmbCapcalera(cami, capcalera.data(), (uint32_t)capcalera.size()) || !recorre(true))
        return bits | DBF_NO_COMPROVADA;
    fclose(t.f);
    t.f = nullptr;
    if (!nova.Acaba()) return bits | DBF_NO_COMPROVADA;
    return trobats;
}
