// Packing a table and copying records. The source is read in full before the new table takes its place,
// so a read or write failure half-way leaves the table and any earlier destination as they were.
#include "dbf/f_dbf_compacta.h"

#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_taula_nova.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"

namespace {

// The header bytes and a stream positioned at the first record; false after message 20.
bool ObreTaulaCompacta(const BDXP *b, FILE **f, std::vector<char> *capcalera)
{
    *f = ObreFitxer(b->NomFitxer, "rb");
    if (!*f) return MostraMissatgeErrorId(3, b->NomFitxer), false;
    capcalera->resize(b->OffsetPrimerRegistre);
    if (fread(capcalera->data(), 1, capcalera->size(), *f) != capcalera->size())
        return MostraMissatgeErrorId(20, b->NomFitxer), false;
    setvbuf(*f, nullptr, _IOFBF, 1 << 16);
    return true;
}

struct TancaFlux {
    FILE *f = nullptr;
    ~TancaFlux()
    {
        if (f) fclose(f);
    }
};

} // namespace

int EliminaRegistresEsborratsDBF(const char *cami)
{
    BloqueigFitxer bloqueig; // held from the reading to the packed table's renaming
    if (!BloquejaTaulaASubstituir(bloqueig, cami)) return 1;
    BDXP *b = cami ? LlegeixCapcaleraBDXP(cami, 0) : nullptr;
    if (!b) return 1;
    struct Allibera {
        BDXP *b;
        ~Allibera() { AlliberaBDXPIBuffer(b, nullptr, 0); }
    } allibera{b};
    TancaFlux f;
    std::vector<char> capcalera, reg(b->BytesPerRegistre);
    if (!ObreTaulaCompacta(b, &f.f, &capcalera)) return 1;
    // One pass over the deletion marks first: a table without deleted records is not written at all.
    uint32_t vius = 0;
    for (uint32_t r = 0; r < b->nRegistres; r++) {
        if (_fseeki64(f.f, (int64_t)b->OffsetPrimerRegistre + (int64_t)r * b->BytesPerRegistre, SEEK_SET) != 0 ||
            fread(reg.data(), 1, 1, f.f) != 1)
            return MostraMissatgeErrorId(20, b->NomFitxer), 1;
        if (reg[0] != '*') vius++;
    }
    if (vius == b->nRegistres) return 0;
    TaulaNovaAlCostat nova;
    if (!nova.ObreAmbCapcalera(b->NomFitxer, capcalera.data(), (uint32_t)capcalera.size())) return 1;
    if (_fseeki64(f.f, b->OffsetPrimerRegistre, SEEK_SET) != 0) return MostraMissatgeErrorId(20, b->NomFitxer), 1;
    for (uint32_t r = 0; r < b->nRegistres; r++) {
        if (fread(reg.data(), 1, reg.size(), f.f) != reg.size()) return MostraMissatgeErrorId(20, b->NomFitxer), 1;
        if (reg[0] != '*' && !nova.Afegeix(reg.data(), reg.size())) return 1;
    }
    fclose(f.f);
    f.f = nullptr;
    // The packed table ends right after its last record.
    return nova.Acaba(false) ? 0 : 1;
}

bool CopiaRegistresDBF(const char *cami_origen, const char *cami_nou, uint32_t n, const uint32_t *registres)
{
    if (!registres || !cami_origen || !cami_nou) return MostraMissatgeErrorId(9060), false;
    if (n == 0) {
        MostraMissatgeErrorId(9140);
        return true;
    }
    int mateix = EsMateixFitxer(cami_origen, cami_nou, 0, nullptr);
    if (mateix == 1) MostraMissatgeErrorId(9142, cami_origen, cami_nou);
    if (mateix != 0) return false;
    BDXP *b = LlegeixBDXPAmbREL(cami_origen);
    if (!b) return false;
    struct Allibera {
        BDXP *b;
        ~Allibera() { AlliberaBDXPIBuffer(b, nullptr, 0); }
    } allibera{b};
    for (uint32_t k = 0; k < n; k++)
        if (registres[k] >= b->nRegistres) return MostraMissatgeErrorId(9144), false;
    TancaFlux f;
    std::vector<char> capcalera, reg(b->BytesPerRegistre);
    if (!ObreTaulaCompacta(b, &f.f, &capcalera)) return false;
    // Today's date is not put in: the copy keeps the source's header as it stands, with its own count.
    TaulaNovaAlCostat nova;
    if (!nova.ObreAmbCapcalera(cami_nou, capcalera.data(), (uint32_t)capcalera.size())) return false;
    for (uint32_t k = 0; k < n; k++) {
        if (_fseeki64(f.f, (int64_t)b->OffsetPrimerRegistre + (int64_t)registres[k] * b->BytesPerRegistre, SEEK_SET) != 0 ||
            fread(reg.data(), 1, reg.size(), f.f) != reg.size())
            return MostraMissatgeErrorId(20, b->NomFitxer), false;
        if (!nova.Afegeix(reg.data(), reg.size())) return false;
    }
    return nova.Acaba();
}
