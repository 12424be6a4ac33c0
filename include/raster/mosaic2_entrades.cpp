// The inputs of a raster mosaic: the output extent, the inputs that lie in it read and checked against the
// first one (cell size, units, reference system, band count, square cells), and the output's bands.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "dbf/palclrgb.h"
#include "dbf/relcomu.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "general/unitats.h"
#include "geometry/env.h"
#include "metadata/bandesmd.h"
#include "metadata/copiamd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/srsrel.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "raster/mosaic2_imatges.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/mides_cella.h"
#include "rel/tipusdada.h"
#include "vector/envfitxer.h"
#include "vector/envllista.h"

std::string NomLlegitEntradaMosaic(const char *nom)
{
    return relcomu::Extensio(nom).empty() ? std::string(nom) + ".img" : std::string(nom);
}

namespace {

const unsigned kNoObre = 3;
const unsigned kNoImplementatMosaic2Entrades = 508;
const unsigned kErrorMetadadesOriginalsMosaic2Entrades = 63;
const unsigned kNoPotContinuarMosaic2Entrades = 494;
const unsigned kBinari = 129;
const unsigned kSenseMemoriaMosaic2Entrades = 264;
const unsigned kCasNoPrevistMosaic2Entrades = 486;
const unsigned kCellaNoQuadrada = 570;
const unsigned kTipusNoSuportatMosaic2Entrades = 1009;
const unsigned kSrhIncoherent = 7056;
const unsigned kUnitatsIncoherents = 7057;
const unsigned kCellaIncoherent = 7541;
const unsigned kForaAmbit = 7551;
const unsigned kDescartadaMosaic2Entrades = 7554;
const unsigned kBandesDiferents = 7555;
const unsigned kCalibracioIncoherent = 7556;
const unsigned kJpegGrisColor = 7557;

const double kIndefinitMosaic2Entrades = 2.9e301;

// Set while the first input lies outside the extent and was taken in all the same.
uint8_t entrada_forcada = 0;

int32_t Tipus(const char *nom)
{
    std::string e = relcomu::Extensio(nom);
    for (char &c : e) c = (char)tolower((unsigned char)c);
    if (e == "jpg" || e == "jpeg") return FORMAT_MOSAIC_JPEG_GRIS;
    if (e == "png") return FORMAT_MOSAIC_PNG;
    if (e == "gif") return FORMAT_MOSAIC_GIF;
    return FORMAT_MOSAIC_IMG;
}

bool Indefinit(double v)
{
    return !std::isfinite(v) || SonIgualsDoubleIMG(v, kIndefinitMosaic2Entrades) || SonIgualsDoubleIMG(v, -kIndefinitMosaic2Entrades);
}

// The envelope of input i: the caller's, else its file's. False when none can be had.
bool Envolupant(const PARAMETRES_MOSAIC *p, uint32_t i, ENVOLUPANT *env)
{
    if (p->env_entrades) {
        *env = p->env_entrades[i];
        return true;
    }
    return CalculaEnvolupantRaster(env, NomLlegitEntradaMosaic(p->noms_entrades[i]).c_str()) == 0;
}

void Descarta(ENTRADA_MOSAIC *e)
{
    AlliberaMetadades(e->md);
    e->md = nullptr;
    e->estat &= (uint8_t)~ENTRADA_MOSAIC_ACCEPTADA;
}

int SenseMemoriaMosaic2Entrades()
{
    MostraMissatgeErrorId(kSenseMemoriaMosaic2Entrades);
    return 1;
}

}  // namespace

uint8_t DonaEntradaForcadaMosaic(void) { return entrada_forcada; }

void AlliberaEntradesMosaic(PARAMETRES_MOSAIC *p)
{
    if (!p->entrades) return;
    for (uint32_t i = 0; i < p->n_entrades; i++) {
        ENTRADA_MOSAIC *e = &p->entrades[i];
        if (e->f_img) fclose(e->f_img);
        if (e->f_imatge) fclose(e->f_imatge);
        AlliberaMetadades(e->md);
        free(e->fila);
        free(e->nom_paleta);
        free(e->nom);
        if (e->plans) {
            for (int k = 0; k < 3; k++) free(e->plans[k]);
            free(e->plans);
        }
        if (e->paleta) {
            AlliberaPaleta(e->paleta, PALETA_VALORS);
            free(e->paleta);
        }
    }
    free(p->entrades);
    p->entrades = nullptr;
    p->n_entrades_acceptades = 0;
}

namespace {

// Whether an input of this kind may be joined into the output: pictures only into a mosaic of their own
// kind, and ".img" rasters into ".img" or JPEG (their values through a palette or as grey); the other
// mixtures would need a conversion of colours into values or into another palette.
bool EntradaAdmesaMosaic(const PARAMETRES_MOSAIC *p, int32_t tipus)
{
    const bool jpeg_sortida = p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    return tipus == FORMAT_MOSAIC_IMG         ? p->format_sortida == FORMAT_MOSAIC_IMG || jpeg_sortida
           : tipus == FORMAT_MOSAIC_JPEG_GRIS ? jpeg_sortida
                                              : tipus == (int32_t)p->format_sortida;
}

// A picture without documentation of its own takes the first input's, placed by its envelope and sized by
// its picture. 0, or 1 after its message.
int DocumentaImatgeComLaPrimera(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, uint32_t i, const std::string &llegit)
{
    const char *nom = p->noms_entrades[i];
    ENVOLUPANT env;
    if (!Envolupant(p, i, &env)) return 1;
    int32_t amplada = 0, alcada = 0;
    if (DonaMidesImatgeMosaic(e->tipus, llegit.c_str(), &amplada, &alcada) != 0) {
        MostraMissatgeErrorId(kNoObre, llegit.c_str());
        return 1;
    }
    const METADADES_CAPA *m0 = p->entrades[0].md;
    if (!m0 || !(e->md = CopiaMetadades(m0, 0))) return 1;
    e->md->DescEspacial.env = env;
    BD_GENERICA *bd = DonaBandesCapa(e->md);
    const std::string prefix = FormataText("\n(%s)", nom);
    for (uint32_t j = 0; bd && j < bd->nBandes; j++) {
        DESCRIPCIO_BANDA &b = bd->banda[j];
        b.DescEspacial.env = env;
        b.columnes = amplada;
        b.files = alcada;
        uint32_t marques = 0;
        CalculaMidaCellaIVerificaQuadrada(&b.AmpladaCella, &b.AlcadaCella, &env, amplada, alcada, e->md->SRH.unitats,
                                          &marques, prefix.c_str());
        free(b.NomFitxer);
        if (!(b.NomFitxer = DuplicaText(nom))) return SenseMemoriaMosaic2Entrades();
    }
    ActualitzaExtensioGlobal(e->md);
    return 0;
}

// The input's own documentation; bands placed at the origin take the envelope the caller gives the input.
// 0, or 1 (reported).
int LlegeixDocumentacioEntradaMosaic(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, uint32_t i, const std::string &llegit)
{
    if (LlegeixMetadades(llegit.c_str(), &e->md, nullptr, (int)p->parts_metadades) & MD_ERROR) {
        AlliberaMetadades(e->md);
        e->md = nullptr;
        return 1;
    }
    BD_GENERICA *bd = DonaBandesCapa(e->md);
    if (!p->env_entrades || !bd) return 0;
    bool canvi = false;
    for (uint32_t j = 0; j < bd->nBandes; j++) {
        DESCRIPCIO_BANDA &b = bd->banda[j];
        if (fabs(b.DescEspacial.env.MinX) <= 5.551115e-15 && fabs(b.DescEspacial.env.MinY) <= 5.551115e-15) {
            b.DescEspacial.env = p->env_entrades[i];
            if (b.columnes > 0) b.AmpladaCella = (b.DescEspacial.env.MaxX - b.DescEspacial.env.MinX) / b.columnes;
            if (b.files > 0) b.AlcadaCella = (b.DescEspacial.env.MaxY - b.DescEspacial.env.MinY) / b.files;
            canvi = true;
        }
    }
    if (canvi) {
        e->md->DescEspacial.env = p->env_entrades[i];
        ActualitzaExtensioGlobal(e->md);
    }
    return 0;
}

// The band stored in the input's own file first (for pictures, its three channels in order), and the
// output's colour from the first input: a grey and a colour picture do not join. 0, or 1 after its message.
int OrdenaBandesEntradaMosaic(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, BD_GENERICA *bd, const char *nom,
                              const std::string &llegit)
{
    const uint32_t n = p->n_entrades_acceptades;
    const std::string fitxer = e->tipus == FORMAT_MOSAIC_IMG ? relcomu::SenseExtensio(nom) + ".img" : llegit;
    const int32_t b = bd ? DonaBandaDeFitxer(bd, fitxer.c_str(), 0) : -1;
    if (b < 0) {
        MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(kErrorMetadadesOriginalsMosaic2Entrades).c_str(),
                                        FormataMissatge(kNoPotContinuarMosaic2Entrades).c_str())
                                .c_str());
        return 1;
    }
    if (b > 0) MouBanda(bd, (uint32_t)b, 0);
    const bool jpeg_sortida = p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    if (e->tipus == FORMAT_MOSAIC_PNG || e->tipus == FORMAT_MOSAIC_JPEG_GRIS) {
        const int32_t b1 = DonaBandaDeFitxer(bd, fitxer.c_str(), 1);
        if (b1 > 1) MouBanda(bd, (uint32_t)b1, 1);
        const int32_t b2 = DonaBandaDeFitxer(bd, fitxer.c_str(), 2);
        if (b2 > 2) MouBanda(bd, (uint32_t)b2, 2);
        const bool color = b1 >= 0 && b2 >= 0, gris = b1 < 0 && b2 < 0;
        if (n > 0 && ((color && p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS) ||
                      (gris && (p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR || p->format_sortida == FORMAT_MOSAIC_PNG)))) {
            MostraMissatgeErrorId(kJpegGrisColor);
            return 1;
        }
        if (e->tipus == FORMAT_MOSAIC_JPEG_GRIS) {
            if (color) e->tipus = FORMAT_MOSAIC_JPEG_COLOR;
            // A colour first input makes the whole mosaic colour.
            if (n == 0 && color) p->format_sortida = FORMAT_MOSAIC_JPEG_COLOR;
            if (!e->md->VisioGeneral.AspectesTecnics.QualitatJPEG) e->md->VisioGeneral.AspectesTecnics.QualitatJPEG = 75;
        }
    } else if (e->tipus == FORMAT_MOSAIC_IMG && jpeg_sortida) {
        // Values are turned into colours: a grey mosaic begun by a grey JPEG cannot take them.
        if (n > 0 && p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS) {
            MostraMissatgeErrorId(kJpegGrisColor);
            return 1;
        }
        p->format_sortida = FORMAT_MOSAIC_JPEG_COLOR;
    }
    return 0;
}

// A later input against the first: the same band count for a multiband mosaic, and the same reference
// system (an input in another is dropped after its message).
enum class ComparacioEntrada { Coherent, Descartada, Fallada };

ComparacioEntrada ComparaAmbPrimeraEntrada(PARAMETRES_MOSAIC *p, ENTRADA_MOSAIC *e, const BD_GENERICA *bd, const char *nom)
{
    const BD_GENERICA *bs = DonaBandesCapa(p->md_sortida);
    if (p->flags.multibanda && bs && bs->nBandes != bd->nBandes) {
        MostraMissatgeErrorId(kBandesDiferents);
        return ComparacioEntrada::Fallada;
    }
    if (_stricmp(p->md_sortida->SRH.HorizontalSystemIdentifier, e->md->SRH.HorizontalSystemIdentifier) == 0)
        return ComparacioEntrada::Coherent;
    MostraMissatgeError(FormataText("%s\n", FormataMissatge(kSrhIncoherent, p->md_sortida->SRH.HorizontalSystemIdentifier,
                                                             e->md->SRH.HorizontalSystemIdentifier, p->entrades[0].nom, nom)
                                                .c_str())
                            .c_str());
    Descarta(e);
    return ComparacioEntrada::Descartada;
}

// The output's documentation from the first input: its bands (three for colour) and reference system.
// 0, or 1 (reported).
int CreaDocumentacioSortidaMosaic(PARAMETRES_MOSAIC *p, const ENTRADA_MOSAIC *e, const BD_GENERICA *bd)
{
    AlliberaMetadades(p->md_sortida);
    const bool color = p->format_sortida == FORMAT_MOSAIC_PNG || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR;
    const uint32_t nb = color ? 3 : p->flags.multibanda ? bd->nBandes : 1;
    const int8_t codi = bd->banda[0].TipusDada ? bd->banda[0].TipusDada->codi : TIPUS_IMG_BYTE;
    p->md_sortida = CreaMetadadesRaster(e->md->SRH.tipus, e->md->SRH.HorizontalSystemIdentifier, e->md->SRH.unitats, nb,
                                        nullptr, 1, 1, color ? 0 : 1, codi, nullptr);
    if (!p->md_sortida) return 1;
    p->md_sortida->SRH.tipus = e->md->SRH.tipus;
    CopiaCadenaAcotada(p->md_sortida->SRH.HorizontalSystemIdentifier, e->md->SRH.HorizontalSystemIdentifier,
                       sizeof p->md_sortida->SRH.HorizontalSystemIdentifier);
    CopiaCadenaAcotada(p->md_sortida->SRH.unitats, e->md->SRH.unitats, sizeof p->md_sortida->SRH.unitats);
    CopiaCadenaAcotada(p->md_sortida->SRH.unitatsY, e->md->SRH.unitatsY, sizeof p->md_sortida->SRH.unitatsY);
    return 0;
}

} // namespace

int AfegeixEntradaMosaic(PARAMETRES_MOSAIC *p, uint32_t i)
{
    const uint32_t n = p->n_entrades_acceptades;
    ENTRADA_MOSAIC *e = &p->entrades[n];
    const char *nom = p->noms_entrades[i];
    // 1.
    if (e->md && !(e->nom && strcmp(e->nom, nom) == 0)) {
        AlliberaMetadades(e->md);
        e->md = nullptr;
    }
    // 2.
    free(e->nom);
    free(e->nom_paleta);
    e->nom = DuplicaText(nom);
    e->nom_paleta = p->paletes_entrades && p->paletes_entrades[i] ? DuplicaText(p->paletes_entrades[i]) : nullptr;
    if (!e->nom || (p->paletes_entrades && p->paletes_entrades[i] && !e->nom_paleta)) return SenseMemoriaMosaic2Entrades();
    e->tipus = Tipus(nom);
    const std::string llegit = NomLlegitEntradaMosaic(nom);
    if (!EntradaAdmesaMosaic(p, e->tipus)) {
        MostraMissatgeError(FormataText("%s --> %s", FormataMissatge(kNoImplementatMosaic2Entrades).c_str(), nom).c_str());
        return 1;
    }
    // 3.
    const bool imatge_sortida = p->format_sortida != FORMAT_MOSAIC_IMG;
    if (p->flags.imatges_sense_metadades && n > 0 && imatge_sortida && e->tipus != FORMAT_MOSAIC_IMG && !e->md &&
        DocumentaImatgeComLaPrimera(p, e, i, llegit))
        return 1;
    // 4.
    if (!e->md && LlegeixDocumentacioEntradaMosaic(p, e, i, llegit)) return 1;
    e->estat |= ENTRADA_MOSAIC_ACCEPTADA;
    BD_GENERICA *bd = DonaBandesCapa(e->md);
    // 5.
    if (!p->flags.multibanda && e->tipus != FORMAT_MOSAIC_GIF && OrdenaBandesEntradaMosaic(p, e, bd, nom, llegit)) return 1;
    if (!bd || bd->nBandes == 0) {
        MostraMissatgeError(FormataText("%s -> %s", FormataMissatge(kBinari).c_str(), llegit.c_str()).c_str());
        return 1;
    }
    // 6.
    if (n > 0 && p->md_sortida) {
        const ComparacioEntrada c = ComparaAmbPrimeraEntrada(p, e, bd, nom);
        if (c == ComparacioEntrada::Fallada) return 1;
        if (c == ComparacioEntrada::Descartada) return 0;
    }
    // 7.
    if ((n == 0 || !p->md_sortida) && CreaDocumentacioSortidaMosaic(p, e, bd)) return 1;
    // 8.
    p->n_entrades_acceptades++;
    return 0;
}

namespace {

bool EnvolupantIndefinit(const ENVOLUPANT &e)
{
    return Indefinit(e.MinX) || Indefinit(e.MaxX) || Indefinit(e.MinY) || Indefinit(e.MaxY);
}

// The output envelope: the union of the inputs' (those with a defined one), or the one asked for.
void CalculaEnvolupantSortidaMosaic(PARAMETRES_MOSAIC *p)
{
    if (p->mode_ambit != AMBIT_MOSAIC_UNIO) {
        p->env_sortida = p->env_demanat;
        return;
    }
    ENVOLUPANT u = {kIndefinitMosaic2Entrades, -kIndefinitMosaic2Entrades, kIndefinitMosaic2Entrades, -kIndefinitMosaic2Entrades};
    for (uint32_t i = 0; i < p->n_entrades; i++) {
        ENVOLUPANT e;
        if (!Envolupant(p, i, &e) || EnvolupantIndefinit(e)) continue;
        UneixEnvolupants(&u, &e);
    }
    p->env_sortida = u;
}

// Whether an input of envelope e lies in the output's envelope o (t, the tolerance): overlapping it, or by
// its centre without containing it when the inputs are taken by their centre.
bool EntradaDinsAmbit(const PARAMETRES_MOSAIC *p, const ENVOLUPANT &e, const ENVOLUPANT &o, double t)
{
    if (!p->flags.entrades_pel_centre)
        return o.MaxX - t > e.MinX && e.MaxX - t > o.MinX && o.MaxY - t > e.MinY && e.MaxY - t > o.MinY;
    const double mx = (e.MaxX - e.MinX) / 2, my = (e.MaxY - e.MinY) / 2;
    const bool no_conte = e.MaxX <= o.MaxX + t || o.MinX - t <= e.MinX || e.MaxY <= o.MaxY + t || o.MinY - t <= e.MinY;
    const bool centre = e.MinX + mx < o.MaxX && o.MinX < e.MaxX - mx && e.MinY + my < o.MaxY && o.MinY < e.MaxY - my;
    return no_conte && centre;
}

// Accepts the inputs that lie in the output's envelope (every one for the union): 0, or 1 after its message.
int AcceptaEntradesAmbit(PARAMETRES_MOSAIC *p)
{
    const ENVOLUPANT &o = p->env_sortida;
    const double t = (o.MaxY - o.MinY) * 0.001 * 0.00001;
    p->n_entrades_acceptades = 0;
    for (uint32_t i = 0; i < p->n_entrades; i++) {
        if (p->mode_ambit != AMBIT_MOSAIC_UNIO) {
            ENVOLUPANT e;
            if (!Envolupant(p, i, &e) || EnvolupantIndefinit(e) || !EntradaDinsAmbit(p, e, o, t)) continue;
        }
        if (AfegeixEntradaMosaic(p, i) != 0) return 1;
    }
    return 0;
}

// What is left when no input lies in the envelope: go on (the first input taken all the same), stop after
// the user was told (a success), or stop after an error.
enum class SenseEntrades { Continua, Avisat, Fallat };

SenseEntrades ForcaEntradaSiNoHiHaCap(PARAMETRES_MOSAIC *p)
{
    entrada_forcada = 0;
    if (p->n_entrades_acceptades != 0) return SenseEntrades::Continua;
    if (p->flags.avisa_sense_entrades) {
        MostraMissatgeInformacio(FormataText("%s\n%s", FormataMissatge(kForaAmbit).c_str(),
                                             FormataMissatge(kNoPotContinuarMosaic2Entrades).c_str())
                                     .c_str());
        return SenseEntrades::Avisat;
    }
    entrada_forcada = 1;
    if (p->n_entrades > 0 && AfegeixEntradaMosaic(p, 0) != 0) return SenseEntrades::Fallat;
    if (p->n_entrades_acceptades == 0) {
        MostraMissatgeErrorId(kCasNoPrevistMosaic2Entrades, 5439L, "mosaic2");
        return SenseEntrades::Fallat;
    }
    return SenseEntrades::Continua;
}

// The accepted inputs must be binary rasters; one whose cells are not square is dropped if the user says
// so, or stops the mosaic. 0, or 1 (after its message, or the user's no).
int ComprovaEntradesBinariesQuadrades(PARAMETRES_MOSAIC *p)
{
    for (uint32_t k = 0; k < p->n_entrades_acceptades; k++) {
        ENTRADA_MOSAIC *e = &p->entrades[k];
        if (!(e->estat & ENTRADA_MOSAIC_ACCEPTADA)) continue;
        const std::string llegit = NomLlegitEntradaMosaic(e->nom);
        BD_GENERICA *bd = DonaBandesCapa(e->md);
        bool binari = bd != nullptr;
        for (uint32_t j = 0; bd && j < bd->nBandes; j++)
            if (!bd->banda[j].TipusDada || bd->banda[j].TipusDada->codi == TIPUS_DADA_TEXT) binari = false;
        if (!binari) {
            MostraMissatgeError(FormataText("%s -> %s", FormataMissatge(kBinari).c_str(), llegit.c_str()).c_str());
            return 1;
        }
        for (uint32_t j = 0; j < bd->nBandes; j++) {
            const DESCRIPCIO_BANDA &b = bd->banda[j];
            if (SonIgualsMidesCella(b.AmpladaCella, b.AlcadaCella, e->md->SRH.unitats)) continue;
            // The question is asked, and its answer decides: yes goes on without this input, no stops.
            const std::string text =
                FormataMissatge(kCellaNoQuadrada, b.AmpladaCella, b.AlcadaCella) + FormataText("\n%s\n", e->nom) +
                FormataMissatge(kDescartadaMosaic2Entrades, e->nom);
            if (MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONWARNING, IDYES) !=
                IDYES)
                return 1;
            Descarta(e);
            break;
        }
    }
    return 0;
}

// The first accepted input, or -1.
int32_t PrimeraEntradaAcceptada(const PARAMETRES_MOSAIC *p)
{
    for (uint32_t k = 0; k < p->n_entrades_acceptades; k++)
        if (p->entrades[k].estat & ENTRADA_MOSAIC_ACCEPTADA) return (int32_t)k;
    return -1;
}

// The file name of output band W (b0, the first input's band it comes from).
std::string NomBandaSortidaMosaic(const PARAMETRES_MOSAIC *p, const DESCRIPCIO_BANDA &b0, uint32_t W)
{
    std::string nom;
    if (p->flags.multibanda) {
        const std::string N = relcomu::SenseExtensio(b0.NomFitxer ? b0.NomFitxer : "");
        const size_t barra = N.find_last_of("\\/");
        std::string curt = barra == std::string::npos ? N : N.substr(barra + 1);
        if (p->nom_base_bandes && p->nom_base_bandes[0]) {
            size_t d = curt.size();
            while (d > 0 && isdigit((unsigned char)curt[d - 1])) d--;
            curt = d < curt.size() ? FormataText("%s_%s%s", p->nom_base_bandes, curt.c_str() + d, p->extensio_sortida)
                                   : FormataText("%s_%u%s", p->nom_base_bandes, W + 1, p->extensio_sortida);
        } else {
            curt += p->extensio_sortida;
        }
        if (!relcomu::ComposaAmbDirectori(p->nom_sortida, curt, &nom)) nom = curt;
    } else if (p->flags.nomes_comprova) {
        nom.clear();
    } else if (p->noms_rajoles && p->n_rajoles_x && p->n_rajoles_y) {
        nom = p->noms_rajoles[0] ? p->noms_rajoles[0] : "";
    } else if (p->nom_sortida) {
        nom = relcomu::SenseExtensio(p->nom_sortida) + (p->extensio_sortida ? p->extensio_sortida : "");
    }
    return nom;
}

// The output band's cell, units and NODATA from the first input's band b0 (a JPEG has no cell without value).
void CopiaDescripcioBandaSortida(const PARAMETRES_MOSAIC *p, DESCRIPCIO_BANDA &bo, const DESCRIPCIO_BANDA &b0)
{
    bo.AmpladaCella = bo.AlcadaCella = b0.AmpladaCella;
    CopiaCadenaAcotada(bo.unitats, b0.unitats, sizeof bo.unitats);
    bo.MostrarUnitats = b0.MostrarUnitats;
    if (b0.HiHaNoData && p->format_sortida != FORMAT_MOSAIC_JPEG_GRIS && p->format_sortida != FORMAT_MOSAIC_JPEG_COLOR) {
        bo.HiHaNoData = 1;
        bo.NoData = b0.NoData;
        free(bo.TextNoData);
        bo.TextNoData = b0.TextNoData ? DuplicaText(b0.TextNoData) : nullptr;
        CopiaCadenaAcotada(bo.DefinicioNoData, b0.DefinicioNoData, sizeof bo.DefinicioNoData);
    }
}

// The data type of the output band bo: the widest of the inputs' band X, packed when asked. Inputs after
// the first whose cell, or whose units, differ from the output's are dropped (after their message).
int8_t CodiTipusBandaSortidaMosaic(PARAMETRES_MOSAIC *p, int32_t primera, uint32_t X, const DESCRIPCIO_BANDA &bo,
                                  const DESCRIPCIO_BANDA &b0)
{
    int8_t codi = b0.TipusDada ? b0.TipusDada->codi : TIPUS_IMG_BYTE;
    int magnitud = abs(codi);
    for (uint32_t k = (uint32_t)primera + 1; k < p->n_entrades_acceptades; k++) {
        ENTRADA_MOSAIC *e = &p->entrades[k];
        if (!(e->estat & ENTRADA_MOSAIC_ACCEPTADA)) continue;
        BD_GENERICA *bd = DonaBandesCapa(e->md);
        if (!bd || X >= bd->nBandes) continue;
        const DESCRIPCIO_BANDA &b = bd->banda[X];
        if (!SonIgualsCoordenades(b.AmpladaCella, bo.AmpladaCella, e->md->SRH.unitats)) {
            MostraMissatgeError((FormataMissatge(kCellaIncoherent, e->nom, b.AmpladaCella, bo.AmpladaCella) + "\n").c_str());
            Descarta(e);
            continue;
        }
        if (b.radiometria && b0.radiometria && b.radiometria->CalibRadiom != b0.radiometria->CalibRadiom)
            MostraMissatgeErrorId(kCalibracioIncoherent);
        char uo[MIDA_UNITATS_MD], ui[MIDA_UNITATS_MD];
        DonaUnitatsSRHMetadades(uo, p->md_sortida, nullptr);
        DonaUnitatsSRHMetadades(ui, e->md, nullptr);
        if (!SonUnitatsEquivalents(uo, ui)) {
            MostraMissatgeError((FormataMissatge(kUnitatsIncoherents, uo, ui, p->noms_entrades[0], e->nom) + "\n" +
                                 FormataMissatge(kDescartadaMosaic2Entrades, e->nom))
                                    .c_str());
            Descarta(e);
            continue;
        }
        if (b.TipusDada && abs(b.TipusDada->codi) > magnitud) magnitud = abs(b.TipusDada->codi);
    }
    if (p->format_sortida == FORMAT_MOSAIC_IMG) {
        codi = (int8_t)magnitud;
        if (p->flags.sortida_rle) codi = (int8_t)-codi;
    }
    return codi;
}

// Describes output band W from the first input's and the others': 0, or 1 after its message.
int DescriuBandaSortidaMosaic(PARAMETRES_MOSAIC *p, BD_GENERICA *bs, uint32_t W, int32_t primera)
{
    DESCRIPCIO_BANDA &bo = bs->banda[W];
    const uint32_t X = p->flags.multibanda ? W : 0;
    const ENTRADA_MOSAIC *e0 = &p->entrades[primera];
    const DESCRIPCIO_BANDA &b0 = DonaBandesCapa(e0->md)->banda[X];
    if (W == 0 && (p->format_sortida == FORMAT_MOSAIC_JPEG_GRIS || p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR)) {
        const bool jpeg0 = e0->tipus == FORMAT_MOSAIC_JPEG_GRIS || e0->tipus == FORMAT_MOSAIC_JPEG_COLOR;
        const uint16_t q0 = jpeg0 ? e0->md->VisioGeneral.AspectesTecnics.QualitatJPEG : 0;
        p->md_sortida->VisioGeneral.AspectesTecnics.QualitatJPEG =
            p->qualitat_jpeg > 0 ? (uint16_t)p->qualitat_jpeg : q0 ? q0 : 75;
    }
    const std::string nom = NomBandaSortidaMosaic(p, b0, W);
    free(bo.NomFitxer);
    bo.NomFitxer = DuplicaText(nom);
    if (!bo.NomFitxer) return SenseMemoriaMosaic2Entrades();
    if (p->flags.retorna_noms && !(p->noms_bandes_sortida[W] = DuplicaText(nom))) return SenseMemoriaMosaic2Entrades();
    CopiaDescripcioBandaSortida(p, bo, b0);
    const int8_t codi = CodiTipusBandaSortidaMosaic(p, primera, X, bo, b0);
    const TIPUS_DADA *tipus = nullptr;
    if (!DonaTipusDada(&tipus, codi) || !tipus) {
        MostraMissatgeErrorId(kTipusNoSuportatMosaic2Entrades, (int)codi);
        return 1;
    }
    bo.TipusDada = tipus;
    if (W == 0) bs->TipusDada = tipus;
    return 0;
}

} // namespace

int ComprovaEntradesMosaic(PARAMETRES_MOSAIC *p)
{
    CalculaEnvolupantSortidaMosaic(p);
    if (AcceptaEntradesAmbit(p)) return 1;
    switch (ForcaEntradaSiNoHiHaCap(p)) {
    case SenseEntrades::Fallat: return 1;
    case SenseEntrades::Avisat: return 0;
    case SenseEntrades::Continua: break;
    }
    if (ComprovaEntradesBinariesQuadrades(p)) return 1;
    BD_GENERICA *bs = DonaBandesCapa(p->md_sortida);
    if (!bs) return SenseMemoriaMosaic2Entrades();
    if (p->flags.retorna_noms) {
        p->noms_bandes_sortida = (char **)calloc(bs->nBandes, sizeof(char *));
        if (!p->noms_bandes_sortida) return SenseMemoriaMosaic2Entrades();
        p->n_bandes_sortida = bs->nBandes;
    }
    const int32_t primera = PrimeraEntradaAcceptada(p);
    p->primera_entrada = primera < 0 ? 0 : primera;
    if (primera < 0) {
        // Every input was dropped: nothing can be pasted.
        MostraMissatgeErrorId(kCasNoPrevistMosaic2Entrades, 5439L, "mosaic2");
        return 1;
    }
    for (uint32_t W = 0; W < bs->nBandes; W++)
        if (DescriuBandaSortidaMosaic(p, bs, W, primera)) return 1;
    return 0;
}

int LlegeixLlistaEntradesMosaic(char ***llista, uint32_t *n, const char *fitxer, ENVOLUPANT **envolupants,
                                const ENVOLUPANT *consulta, int construeix, double amplada_cella, double alcada_cella)
{
    *llista = nullptr;
    *n = 0;
    if (envolupants) {
        *envolupants = nullptr;
        // The list's envelope index answers when it is current; with construeix a missing or stale one is
        // built anew (a point layer gives its symbol extents instead).
        char **noms = nullptr;
        uint32_t m = 0;
        ENVOLUPANT *e = construeix
                            ? DonaEnvolupantsLlistaFitxers(fitxer, &noms, &m, consulta, amplada_cella, alcada_cella)
                            : LlegeixIndexEnv(fitxer, &noms, &m, consulta);
        if (e && noms && m) {
            *llista = noms;
            *n = m;
            *envolupants = e;
            return 1;
        }
        free(e);
        if (noms) free(noms[0]);
        free(noms);
    }
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(128, fitxer);
        return 0;
    }
    std::string linia;
    int c;
    auto afegeix = [&]() {
        size_t a = linia.find_first_not_of(" \t\r");
        size_t b = linia.find_last_not_of(" \t\r");
        if (a != std::string::npos) {
            char **nova = (char **)realloc(*llista, (*n + 1) * sizeof(char *));
            if (!nova) return false;
            *llista = nova;
            if (!((*llista)[*n] = DuplicaText(linia.substr(a, b - a + 1)))) return false;
            (*n)++;
        }
        linia.clear();
        return true;
    };
    bool ok = true;
    while (ok && (c = fgetc(f)) != EOF) {
        if (c == '\n') ok = afegeix();
        else linia.push_back((char)c);
    }
    if (ok) ok = afegeix();
    fclose(f);
    if (!ok) {
        AlliberaLlistaEntradesMosaic(*llista, *n, nullptr, 0);
        *llista = nullptr;
        *n = 0;
        return SenseMemoriaMosaic2Entrades();
    }
    return 0;
}

void AlliberaLlistaEntradesMosaic(char **llista, uint32_t n, ENVOLUPANT *envolupants, int de_index)
{
    // A list from the index holds every name in one block behind its first pointer.
    if (de_index) {
        if (llista && n) free(llista[0]);
    } else {
        for (uint32_t i = 0; llista && i < n; i++) free(llista[i]);
    }
    free(llista);
    free(envolupants);
}
