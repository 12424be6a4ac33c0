// Opening and closing a table's file. A table's file is closed between operations; each operation opens
// it through ObreFitxerBDXP_Avis, which first compares the file with the snapshot taken when the table was
// last read or written, so that a file changed by another program is not used with a stale description.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/CapcaDBF_intern.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/diarirev.h"
#include "general/fitxer.h"
#include "general/fitxmem.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "dbf/odbc_dbf.h"

namespace {

void MostraErrorTancant(const std::string &detall)
{
    MostraMissatgeError((std::string(stb(0, 25, IDIOMA_ACTUAL)) + detall).c_str());
}

// Compares the file with its snapshot: true to go on opening.
bool ComprovaEstat(const char *nom, ESTAT_FITXER *desat, int avisa)
{
    ESTAT_FITXER fresc;
    if (!DonaEstatFitxer(nom, &fresc, 2)) return false;
    int diferencia = ComparaEstatFitxer(&fresc, desat);
    if (diferencia == 0) return true;
    if (diferencia == 4) {
        if (avisa) MostraMissatgeErrorId(97, nom);
        return false;
    }
    if (avisa) {
        std::string text = FormataMissatge(98, nom);
        int r = MostraCaixaMissatge(FinestraPrincipalPrograma, text.c_str(), DonaBannerPrograma(),
                                    MB_YESNO | MB_ICONWARNING, IDYES);
        if (r == IDYES) return false;
        *desat = fresc;
        return true;
    }
    if (ModeAvisosBD == 2) {
        *desat = fresc;
        return true;
    }
    return false;
}

} // namespace

bool EsFitxerBDXPObert(const BDXP *bd_xp) { return bd_xp->pfBD != nullptr || bd_xp->pfmBD != nullptr; }

int ObreFitxerBDXP_Avis(BDXP *bd_xp, int32_t camp, int avisa)
{
    if (camp >= 0) {
        if ((uint32_t)camp >= bd_xp->ncamps || bd_xp->Camp[camp].visible != CAMP_AMB_FITXER_ASSOCIAT) return 0;
        CAMP_BDXP *c = &bd_xp->Camp[camp];
        CAMP_BDXP *propietari = c;
        if (c->CampPropietariAssociat >= 0 && (uint32_t)c->CampPropietariAssociat < bd_xp->ncamps)
            propietari = &bd_xp->Camp[c->CampPropietariAssociat];
        if (propietari->FitxerAssociat) return 0;
        if (!propietari->NomFitxerAssociat) return 1;
        if (!ComprovaEstat(propietari->NomFitxerAssociat, &propietari->EstatFitxerAssociat, avisa)) return 1;
        propietari->FitxerAssociat = ObreFitxer(propietari->NomFitxerAssociat, "rb");
        if (!propietari->FitxerAssociat) {
            if (avisa) MostraMissatgeErrorId(3, propietari->NomFitxerAssociat);
            return 1;
        }
        return 0;
    }
    if (EsFitxerBDXPObert(bd_xp)) return 0;
    if (bd_xp->ModeLectura[0] == 'w') {
        bd_xp->EstatFitxer.trobat = 0;
    } else if (!ComprovaEstat(bd_xp->NomFitxer, &bd_xp->EstatFitxer, avisa)) {
        return 1;
    }
    // Every write of the engine goes to a position of its own: an append mode would put header counts
    // and records at the end of the file instead, so the file is opened for update.
    const char *mode = bd_xp->ModeLectura;
    if (mode[0] == 'a') mode = AccesFitxer(bd_xp->NomFitxer, 0) == 0 ? "r+b" : "w+b";
    // The memory mode holds the file to write it back whole; a file only read is read through a stream,
    // which costs no more at any size and holds no copy of the table.
    bool nomes_lectura = mode[0] == 'r' && !strchr(mode, '+');
    if (bd_xp->ModeAcces == MODE_ACCES_MEMORIA && !nomes_lectura) {
        bd_xp->pfmBD = ObreFitxerMemoria(bd_xp->NomFitxer, mode);
        if (!bd_xp->pfmBD) bd_xp->ModeAcces = MODE_ACCES_FLUX;
        bd_xp->pfBD = nullptr;
    }
    if (!bd_xp->pfmBD) {
        bd_xp->pfBD = ObreFitxer(bd_xp->NomFitxer, mode);
        if (!bd_xp->pfBD) {
            if (avisa) MostraMissatgeErrorId(3, bd_xp->NomFitxer);
            return 1;
        }
        // Records are read and written one after another: a larger buffer saves system calls.
        setvbuf(bd_xp->pfBD, nullptr, _IOFBF, 1 << 16);
        bd_xp->pfmBD = nullptr;
    }
    return 0;
}

int ObreFitxerBDXP(BDXP *bd_xp, int32_t camp) { return ObreFitxerBDXP_Avis(bd_xp, camp, ModeAvisosBD == 1); }

int ReobreBDXP(BDXP **bd_xp, int32_t camp)
{
    if (!*bd_xp) return 1;
    if (ObreFitxerBDXP_Avis(*bd_xp, camp, 0) == 0) return 0;
    char *nom = strdup((*bd_xp)->NomFitxer);
    if (!nom) {
        MostraErrorMancaMemoria();
        return 1;
    }
    char mode[4];
    CopiaCadenaAcotada(mode, (*bd_xp)->ModeLectura, sizeof mode);
    bool rel1 = false;
    for (uint32_t i = 0; i < (*bd_xp)->ncamps; i++)
        if ((*bd_xp)->Camp[i].visible == CAMP_AMB_FITXER_ASSOCIAT) rel1 = true;
    if (rel1)
        TancaIAlliberaBDXP(*bd_xp);
    else
        AlliberaBDXP(*bd_xp);
    *bd_xp = LlegeixBDXPAmbREL(nom);
    free(nom);
    if (!*bd_xp) return 1;
    if (rel1 && LlegeixEnllacosREL1(*bd_xp) != 0) return 1;
    strcpy((*bd_xp)->ModeLectura, mode);
    return ObreFitxerBDXP_Avis(*bd_xp, camp, ModeAvisosBD == 1) == 0 ? 0 : 1;
}

int TancaFitxerBDXP(BDXP *bd_xp, int32_t camp)
{
    if (camp < 0) {
        if (bd_xp->pfmBD) {
            if (TancaFitxerMemoria(bd_xp->pfmBD) != 0) MostraErrorTancant(" BDPr");
            bd_xp->pfmBD = nullptr;
        }
        if (bd_xp->pfBD) {
            if (fclose(bd_xp->pfBD) != 0) MostraErrorTancant(" BDPr");
            bd_xp->pfBD = nullptr;
        }
    } else if ((uint32_t)camp < bd_xp->ncamps && bd_xp->Camp[camp].visible == CAMP_AMB_FITXER_ASSOCIAT) {
        CAMP_BDXP *c = &bd_xp->Camp[camp];
        if (c->CampPropietariAssociat >= 0 && (uint32_t)c->CampPropietariAssociat < bd_xp->ncamps)
            c = &bd_xp->Camp[c->CampPropietariAssociat];
        if (c->FitxerAssociat) {
            if (fclose(c->FitxerAssociat) != 0) MostraErrorTancant(FormataText(" BDAs in field %ld", (long)camp));
            c->FitxerAssociat = nullptr;
        }
    }
    return DonaEstatFitxer(bd_xp->NomFitxer, &bd_xp->EstatFitxer, 2);
}

void TancaFitxersAssociatsBDXP(BDXP *bd_xp)
{
    // Owners close their stream; the fields that share it only forget it.
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        if (c->visible != CAMP_AMB_FITXER_ASSOCIAT || c->CampPropietariAssociat != -1 || !c->FitxerAssociat) continue;
        if (fclose(c->FitxerAssociat) != 0) MostraErrorTancant(FormataText(" BDAs: %s %u", stb(0, 374, IDIOMA_ACTUAL), i));
        c->FitxerAssociat = nullptr;
    }
    for (uint32_t i = 0; i < bd_xp->ncamps; i++)
        if (bd_xp->Camp[i].visible == CAMP_AMB_FITXER_ASSOCIAT) bd_xp->Camp[i].FitxerAssociat = nullptr;
}

void TancaFitxersBDXP(BDXP *bd_xp)
{
    if (bd_xp->pfmBD) {
        if (TancaFitxerMemoria(bd_xp->pfmBD) != 0) MostraErrorTancant(" BDPr");
        bd_xp->pfmBD = nullptr;
    }
    if (bd_xp->pfBD) {
        if (fclose(bd_xp->pfBD) != 0) MostraErrorTancant(" BDPr");
        bd_xp->pfBD = nullptr;
    }
    TancaFitxersAssociatsBDXP(bd_xp);
}

void TancaEstructuresAssociadesBDXP(BDXP *bd_xp)
{
    if (!bd_xp->Camp) return;
    // Owners go last so that the fields sharing their stream and index only forget them.
    for (int propietaris = 0; propietaris < 2; propietaris++) {
        for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
            CAMP_BDXP *c = &bd_xp->Camp[i];
            if (c->visible != CAMP_AMB_FITXER_ASSOCIAT) continue;
            if ((c->CampPropietariAssociat == -1) != (propietaris == 1)) continue;
            AlliberaEnllacREL1Camp(c);
            c->visible = CAMP_VISIBLE;
        }
    }
}

void AlliberaSeparadorsBDXP(BDXP *bd_xp)
{
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        AlliberaText4Llengues(&c->separador);
        if (c->visible == CAMP_AMB_FITXER_ASSOCIAT && c->SubCamp)
            for (uint32_t k = 0; k < c->NSubCamps; k++) AlliberaText4Llengues(&c->SubCamp[k].separador);
    }
}

void EstableixModeAccesBDXP(BDXP *bd_xp)
{
    struct stat dades;
    EstableixModeAccesBDXPDeMida(bd_xp, DonaDadesFitxer(bd_xp->NomFitxer, &dades) == 0 ? int64_t(dades.st_size) : -1);
}

void EstableixModeAccesBDXPDeMida(BDXP *bd_xp, int64_t mida)
{
    bool petit = mida >= 0 && mida < 0x7FFFFFFF;
    bd_xp->ModeAcces = petit && DonaModeGestioMemoriaTaules() == 1 ? MODE_ACCES_MEMORIA : MODE_ACCES_FLUX;
}

// ---- Byte access in either access mode ---------------------------------------------------------------------

namespace {

// A stream may not turn from reading to writing or back without a positioning call in between; the
// stream and direction of the last transfer tell when one is due (the engine runs on one thread).
FILE *g_darrer_flux = nullptr;
bool g_darrer_escriptura = false;

void CanviDireccio(FILE *f, bool escriptura)
{
    if (f == g_darrer_flux && escriptura != g_darrer_escriptura) _fseeki64(f, 0, SEEK_CUR);
    g_darrer_flux = f;
    g_darrer_escriptura = escriptura;
}

} // namespace

int PosicionaFitxerBDXP(BDXP *bd_xp, uint64_t posicio)
{
    if (bd_xp->pfmBD) {
        if (posicio > 0x7FFFFFFF) return 1;
        return PosicionaFitxerMemoria(bd_xp->pfmBD, (int32_t)posicio, SEEK_SET) == 0 ? 0 : 1;
    }
    if (bd_xp->pfBD) {
        // A seek flushes or drops the stream's buffer: reads and writes that follow one another skip it.
        if (_ftelli64(bd_xp->pfBD) == (int64_t)posicio) return 0;
        g_darrer_flux = nullptr;
        return _fseeki64(bd_xp->pfBD, (int64_t)posicio, SEEK_SET) == 0 ? 0 : 1;
    }
    return 1;
}


size_t LlegeixFitxerBDXP(BDXP *bd_xp, void *buffer, size_t n)
{
    if (bd_xp->pfmBD) return LlegeixFitxerMemoria(buffer, 1, n, bd_xp->pfmBD);
    if (!bd_xp->pfBD) return 0;
    CanviDireccio(bd_xp->pfBD, false);
    return fread(buffer, 1, n, bd_xp->pfBD);
}

size_t EscriuFitxerBDXP(BDXP *bd_xp, const void *buffer, size_t n)
{
    if (bd_xp->pfmBD) return EscriuFitxerMemoria(buffer, 1, n, bd_xp->pfmBD);
    if (!bd_xp->pfBD) return 0;
    CanviDireccio(bd_xp->pfBD, true);
    // A table of an edit in progress: its original bytes go to the edit's journal first, and the write
    // reaches the file at once (a stream left open after a failed edit holds nothing to be written later).
    if (DiariReversio *d = DiariReversioActiu(); d && d->EsDelDiari(bd_xp->NomFitxer)) {
        const int64_t on = _ftelli64(bd_xp->pfBD);
        if (on < 0 || !d->AbansDEscriure(bd_xp->NomFitxer, uint64_t(on), n)) return 0;
        const size_t fet = fwrite(buffer, 1, n, bd_xp->pfBD);
        return fflush(bd_xp->pfBD) == 0 ? fet : 0;
    }
    return fwrite(buffer, 1, n, bd_xp->pfBD);
}
