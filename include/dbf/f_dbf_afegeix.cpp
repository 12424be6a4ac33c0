// Appending DBF tables. Every test of the two structures comes first; then the widenings that adapting
// asks for (the target's under a backup copy of it, the source's on a temporary copy); then the source's
// records go in one raw block after the target's last record, through the table rewriter, which cuts the
// target back when a write fails. A failure after a widening puts the backup copy back.
#include "dbf/f_dbf_afegeix.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "general/cadenes.h"
#include "general/copiafit.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"

namespace {

constexpr int kNoCrea = 51;
constexpr int kErrorLectura = 19;
constexpr int kEstructura = 9136;
constexpr int kSenseRegistres = 9137;
constexpr int kJocsCaracters = 9138;
constexpr int kIguals = 9142;

void MostraEstructura() { MostraMissatgeErrorId(kEstructura); }

// What the call holds, released on every way out.
struct Fusio {
    BDXP *origen = nullptr;
    BDXP *desti = nullptr;
    char *copia_origen = nullptr;   // the temporary copy of a widened source
    std::string desti_creat;        // a target made by the call, removed again on failure
    CopiaSeguretatTaula copia_desti; // the target before its first widening
    bool be = false;
    ~Fusio()
    {
        if (origen) AlliberaBDXP(origen);
        if (desti) AlliberaBDXP(desti);
        if (copia_origen) {
            EsborraFitxer(copia_origen);
            free(copia_origen);
        }
        if (!be) {
            copia_desti.Restaura();
            if (!desti_creat.empty()) EsborraFitxer(desti_creat.c_str());
        }
    }
};

bool RellegeixTaula(BDXP **b, const char *nom)
{
    if (*b) AlliberaBDXP(*b);
    *b = LlegeixBDXPAmbREL(nom);
    return *b != nullptr;
}

} // namespace

bool FusionaFitxersDBF(const char *nom_origen, const char *nom_desti, int adapta)
{
    // 1. Appending a table to itself is refused, whatever the spelling of the two names.
    std::string iguals = FormataMissatge(kIguals, nom_origen, nom_desti);
    if (EsMateixFitxer(nom_origen, nom_desti, 1, iguals.c_str()) != 0) return false;

    BloqueigFitxer bloqueig; // released after the call's own clean-up
    Fusio f;
    // 2-3. The source, and the target (made with the source's structure when it cannot be read).
    if (!(f.origen = LlegeixBDXPAmbREL(nom_origen))) return false;
    if (ComprovaFitxerLlegible(nom_desti, 0) != 0) {
        BDXP *nou = (BDXP *)calloc(1, sizeof(BDXP));
        if (!nou) {
            MostraErrorMancaMemoria();
            return false;
        }
        bool creat = CopiaBDXP(nou, f.origen) == 0;
        if (creat) {
            nou->nRegistres = 0;
            nou->EsTaulaTemporal = 0;
            f.desti_creat = nom_desti;
            creat = CreaDBFDeBDXP(nou, nom_desti, ModeAvisosBD == 1) == 1;
        }
        AlliberaBDXP(nou);
        if (!creat) {
            MostraMissatgeErrorId(kNoCrea, nom_desti);
            return false;
        }
    }
    // Programs appending to the target take turns from here: each reads the record count under the lock and
    // writes after it, so that none writes over the records of another.
    if (!bloqueig.Pren(nom_desti)) {
        MostraMissatgeErrorId(68, nom_desti);
        return false;
    }
    if (!RellegeixTaula(&f.desti, nom_desti)) return false;

    // 4-5. The structures, before anything changes.
    BDXP *o = f.origen, *d = f.desti;
    if (o->ncamps != d->ncamps || (!(adapta & FUSIONA_ADAPTA_AMPLADES) && o->BytesPerRegistre != d->BytesPerRegistre)) {
        MostraEstructura();
        return false;
    }
    if (o->CharSet != d->CharSet) {
        MostraMissatgeError((FormataMissatge(kEstructura) + " " + FormataMissatge(kJocsCaracters)).c_str());
        return false;
    }
    std::vector<uint32_t> amples;
    for (uint32_t i = 0; i < o->ncamps; i++) {
        const CAMP_BDXP &a = o->Camp[i], &b = d->Camp[i];
        if (_stricmp(a.NomCamp, b.NomCamp) != 0 || a.tipus != b.tipus) {
            MostraEstructura();
            return false;
        }
        if (a.BytesPerCamp != b.BytesPerCamp) {
            if (!(adapta & FUSIONA_ADAPTA_AMPLADES)) {
                MostraEstructura();
                return false;
            }
            amples.push_back(i);
        } else if (a.tipus == 'N' && a.decimals != b.decimals) {
            MostraEstructura();
            return false;
        }
    }
    // 6. Nothing to append: the target stays as it is.
    if (o->nRegistres == 0) {
        MostraMissatgeInformacio(stb(0, kSenseRegistres, IDIOMA_ACTUAL));
        f.be = true;
        return true;
    }

    // The widenings: the narrower side takes the wider field's width and decimals.
    const char *font = nom_origen;
    for (uint32_t i : amples) {
        const CAMP_BDXP a = f.origen->Camp[i], b = f.desti->Camp[i];
        if (a.BytesPerCamp > b.BytesPerCamp) {
            if (f.desti_creat.empty() && !f.copia_desti.Fes(nom_desti)) return false;
            if (!CanviaAmpladaCampFitxerDBF(nom_desti, i, a.BytesPerCamp, a.decimals, 0, 0, 2)) return false;
            // The widened target replaced the locked file: the lock goes to the new one.
            if (!bloqueig.Pren(nom_desti)) {
                MostraMissatgeErrorId(68, nom_desti);
                return false;
            }
            if (!RellegeixTaula(&f.desti, nom_desti)) return false;
        } else {
            if (!f.copia_origen) {
                f.copia_origen = DonaNomFitxerTemporal("FUS", ".dbf");
                if (!f.copia_origen || CopiaFitxer(nom_origen, f.copia_origen, 1) != 0) return false;
                font = f.copia_origen;
            }
            if (!CanviaAmpladaCampFitxerDBF(font, i, b.BytesPerCamp, b.decimals, 0, 0, 2)) return false;
            if (!RellegeixTaula(&f.origen, font)) return false;
        }
    }
    o = f.origen;
    d = f.desti;
    if (o->BytesPerRegistre != d->BytesPerRegistre) {
        MostraEstructura();
        return false;
    }

    // 7-11. The records, raw, after the target's last one; count and date in the header.
    FILE *flux = ObreFitxer(font, "rb");
    if (!flux) {
        MostraMissatgeErrorId(68, font);
        return false;
    }
    if ((uint64_t)o->nRegistres + d->nRegistres > UINT32_MAX) {
        fclose(flux);
        MostraMissatgeErrorId(kErrorLectura);
        return false;
    }
    strcpy(d->ModeLectura, "r+b");
    EstableixModeAccesBDXP(d);
    std::vector<TROS_REGISTRES> trossos{{TROS_REGISTRES::ANTICS, 0, d->nRegistres, nullptr, nullptr, 0},
                                        {TROS_REGISTRES::FLUX, 0, o->nRegistres, nullptr, flux, o->OffsetPrimerRegistre}};
    CANVI_CAPCALERA_REGISTRES canvi{true, 0, 0, 0, kErrorLectura};
    DonaDataAvui(&canvi.dia, &canvi.mes, &canvi.any);
    int r = RecomposaRegistresBDXP(d, trossos, canvi);
    fclose(flux);
    if (r != 0) return false;
    f.copia_desti.Descarta();
    f.be = true;
    return true;
}
