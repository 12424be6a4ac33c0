// The metadata of a raster mosaic: what the inputs that gave cells say, merged into the output's record,
// and the output's REL written (one per tile), with the first contributing input's palette.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/textcomu.h"
#include "metadata/Fmetadata.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "qxz/claus_mapa.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/nomrel.h"
#include "rel/relcomu.h"

namespace {

const unsigned kSenseMemoriaMosaic2Metadades = 264;
const double kIndefinitMosaic2Metadades = 2.9e301;
const char kColorTextMosaic2Metadades[] = "COLOR_TEXT";

BD_GENERICA *BandesMosaic2Metadades(const METADADES_CAPA *md)
{
    return md && md->taula.TipusBD == BD_BANDES ? static_cast<BD_GENERICA *>(md->taula.descriptor) : nullptr;
}

bool Valid(double v)
{
    return std::isfinite(v) && !SonIgualsDoubleIMG(v, kIndefinitMosaic2Metadades) && !SonIgualsDoubleIMG(v, -kIndefinitMosaic2Metadades);
}

bool IgualsTextos(const char *a, const char *b)
{
    return _stricmp(a ? a : "", b ? b : "") == 0;
}

bool EsAutomatic(const std::string &v)
{
    size_t a = v.find_first_not_of(" \t");
    return a != std::string::npos && v.compare(a, strlen(VALOR_AUTOMATIC), VALOR_AUTOMATIC) == 0;
}

// The palette named by the REL of an input's band file, as a full path ("<Automatic>" and empty values as
// they stand). False when the REL names none.
bool PaletaEntrada(const char *fitxer_banda, const char *descriptor, std::string *paleta)
{
    const std::string rel = DonaNomFitxerREL(fitxer_banda, nullptr, 0);
    if (rel.empty()) return false;
    std::vector<std::string> seccions;
    if (descriptor && descriptor[0]) seccions.push_back(std::string(kColorTextMosaic2Metadades) + ":" + descriptor);
    seccions.push_back(kColorTextMosaic2Metadades);
    for (const std::string &s : seccions)
        for (const char *clau : {"Color_Paleta", "Paleta"}) {
            if (!HiHaClauINI(s.c_str(), clau, rel.c_str())) continue;
            std::string v = relcomu::ValorRetallat(rel.c_str(), s.c_str(), clau);
            if (!v.empty() && !EsAutomatic(v)) {
                std::string absolut;
                if (relcomu::ComposaAmbDirectori(rel.c_str(), v, &absolut)) v = absolut;
            }
            *paleta = v;
            return true;
        }
    return false;
}

// The palette key of an output REL, its file name relative to the REL's folder.
void EscriuPaleta(const std::string &rel, const char *seccio, std::string paleta)
{
    if (!paleta.empty() && !EsAutomatic(paleta)) {
        char cami[MAX_PATH];
        CopiaCadenaAcotada(cami, paleta.c_str(), sizeof cami);
        const std::string carpeta = relcomu::Directori(rel.c_str());
        if (!carpeta.empty() && DonaCamiRelatiu(carpeta.c_str(), cami)) paleta = cami;
    }
    EscriuCadenaINI(seccio, "Paleta", paleta.c_str(), rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
}

}  // namespace

int FusionaMetadadesMosaic(PARAMETRES_MOSAIC *p)
{
    METADADES_CAPA *md = p->md_sortida;
    BD_GENERICA *bs = BandesMosaic2Metadades(md);
    if (!bs) return 1;
    const bool lleugera = p->flags.fusio_lleugera_metadades;
    // The inputs that gave cells, in input order.
    std::vector<const ENTRADA_MOSAIC *> contribueixen;
    for (uint32_t k = (uint32_t)std::max(p->primera_entrada, 0); k < p->n_entrades_acceptades; k++) {
        const ENTRADA_MOSAIC *e = &p->entrades[k];
        if ((e->estat & ENTRADA_MOSAIC_ACCEPTADA) && (e->estat & ENTRADA_MOSAIC_HI_CONTRIBUEIX) && BandesMosaic2Metadades(e->md))
            contribueixen.push_back(e);
    }
    // 1.
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], p->descripcio_sortida ? p->descripcio_sortida : "",
                       sizeof md->identificacio.DatasetTitle[0]);
    // 2. Band by band.
    std::vector<std::string> paletes(bs->nBandes);
    std::vector<bool> te_paleta(bs->nBandes, false);
    for (uint32_t b = 0; b < bs->nBandes; b++) {
        DESCRIPCIO_BANDA &bo = bs->banda[b];
        const uint32_t W = p->flags.multibanda ? b : 0;
        std::string nom, descriptor, descripcio;
        bool te_nom = false, te_descriptor = false, te_descripcio = false, tancada = false;
        for (size_t c = 0; c < contribueixen.size(); c++) {
            const BD_GENERICA *bi = BandesMosaic2Metadades(contribueixen[c]->md);
            if (W >= bi->nBandes) continue;
            const DESCRIPCIO_BANDA &be = bi->banda[W];
            if (p->flags.rangs_de_les_entrades) {
                if (be.estadistics.Minim < bo.estadistics.Minim) bo.estadistics.Minim = be.estadistics.Minim;
                if (be.estadistics.Maxim > bo.estadistics.Maxim) bo.estadistics.Maxim = be.estadistics.Maxim;
            }
            if (!lleugera) {
                if (Valid(be.resolucio) && (!Valid(bo.resolucio) || bo.resolucio < be.resolucio))
                    bo.resolucio = be.resolucio;
                if (Valid(be.resolucioY) && (!Valid(bo.resolucioY) || bo.resolucioY < be.resolucioY))
                    bo.resolucioY = be.resolucioY;
            }
            if (tancada) continue;
            if (c == 0) {
                te_nom = be.nom != nullptr;
                nom = be.nom ? be.nom : "";
                te_descriptor = be.descriptor != nullptr;
                descriptor = be.descriptor ? be.descriptor : "";
                te_descripcio = true;
                descripcio = be.descripcio[0];
                bo.TractamentVariable = be.TractamentVariable;
            } else {
                if (te_descriptor && !IgualsTextos(be.descriptor, descriptor.c_str())) {
                    // Bands of other meanings: no text describes them all, and no later input is merged.
                    te_descriptor = false;
                    tancada = true;
                }
                if (te_nom && !IgualsTextos(be.nom, nom.c_str())) te_nom = false;
                if (te_descripcio && !IgualsTextos(be.descripcio[0], descripcio.c_str())) te_descripcio = false;
                if (be.TractamentVariable != bo.TractamentVariable) bo.TractamentVariable = 3;
            }
        }
        if (!contribueixen.empty() && te_descriptor) {
            char *d = DuplicaText(descriptor);
            if (!d) {
                MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
                return 1;
            }
            free(bo.descriptor);
            bo.descriptor = d;
            if (te_nom) {
                char *n = DuplicaText(nom);
                if (!n) {
                    MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
                    return 1;
                }
                free(bo.nom);
                bo.nom = n;
            }
            if (te_descripcio) CopiaCadenaAcotada(bo.descripcio[0], descripcio.c_str(), sizeof bo.descripcio[0]);
        }
        // The palette of the first contributing input.
        if (p->format_sortida == FORMAT_MOSAIC_IMG && !contribueixen.empty()) {
            const BD_GENERICA *bi = BandesMosaic2Metadades(contribueixen[0]->md);
            const DESCRIPCIO_BANDA &be = bi->banda[W < bi->nBandes ? W : 0];
            te_paleta[b] = PaletaEntrada(bi->banda[0].NomFitxer ? bi->banda[0].NomFitxer : contribueixen[0]->nom,
                                         be.descriptor, &paletes[b]);
        }
    }
    // 3. The layer.
    if (!lleugera && !contribueixen.empty()) {
        const METADADES_CAPA *m0 = contribueixen[0]->md;
        if (!md->identificacio.DatasetTitle[0][0])
            CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], m0->identificacio.DatasetTitle[0],
                               sizeof md->identificacio.DatasetTitle[0]);
    }
    // 4. The process that made it.
    if (!lleugera && !p->flags.fusio_lleugera_metadades &&
        AfegeixProcesActualLlinatge(&md->llinatge, nullptr, nullptr, nullptr, nullptr, p->nom_sortida) != 0)
        return 1;
    // 5.
    ActualitzaMetadadesGlobalsDeBandes(md);
    md->DescEspacial.env = bs->banda[0].DescEspacial.env;
    ActualitzaExtensioGlobal(md);
    // 6. The REL, one per tile.
    std::string darrer;
    auto escriu = [&](const char *fitxer) -> int {
        const std::string rel = DonaNomFitxerREL(fitxer, nullptr, 0);
        if (rel.empty() || EscriuMetadades(rel.c_str(), md, (int)(p->flags_escriptura_metadades | 0x800)) != 0)
            return 1;
        for (uint32_t b = 0; b < bs->nBandes; b++) {
            if (!te_paleta[b]) continue;
            const std::string seccio = bs->nBandes > 1 && bs->banda[b].descriptor
                                           ? std::string(kColorTextMosaic2Metadades) + ":" + bs->banda[b].descriptor
                                           : std::string(kColorTextMosaic2Metadades);
            EscriuPaleta(rel, seccio.c_str(), paletes[b]);
        }
        darrer = rel;
        return 0;
    };
    const bool rajoles = p->noms_rajoles && p->n_rajoles_x && p->n_rajoles_y;
    if (!rajoles) {
        if (escriu(bs->banda[0].NomFitxer ? bs->banda[0].NomFitxer : "") != 0) return 1;
    } else {
        std::vector<ENVOLUPANT> envs(bs->nBandes);
        std::vector<int32_t> cols(bs->nBandes), files(bs->nBandes);
        std::vector<char *> noms(bs->nBandes);
        for (uint32_t b = 0; b < bs->nBandes; b++) {
            envs[b] = bs->banda[b].DescEspacial.env;
            cols[b] = bs->banda[b].columnes;
            files[b] = bs->banda[b].files;
            noms[b] = bs->banda[b].NomFitxer;
            bs->banda[b].NomFitxer = nullptr;
            bs->banda[b].columnes /= (int32_t)p->n_rajoles_x;
            bs->banda[b].files /= (int32_t)p->n_rajoles_y;
        }
        int ret = 0;
        for (uint32_t q = 0; q < p->n_rajoles_y && ret == 0; q++)
            for (uint32_t i = 0; i < p->n_rajoles_x && ret == 0; i++) {
                const char *tile = p->noms_rajoles[q * p->n_rajoles_x + i];
                for (uint32_t b = 0; b < bs->nBandes; b++) {
                    const ENVOLUPANT &s = envs[b];
                    const double w = (s.MaxX - s.MinX) / p->n_rajoles_x, h = (s.MaxY - s.MinY) / p->n_rajoles_y;
                    ENVOLUPANT &e = bs->banda[b].DescEspacial.env;
                    e.MinX = s.MinX + i * w;
                    e.MaxX = i + 1 == p->n_rajoles_x ? s.MaxX : s.MinX + (i + 1) * w;
                    e.MaxY = s.MaxY - q * h;
                    e.MinY = q + 1 == p->n_rajoles_y ? s.MinY : s.MaxY - (q + 1) * h;
                    free(bs->banda[b].NomFitxer);
                    bs->banda[b].NomFitxer = DuplicaText(tile ? tile : "");
                }
                md->DescEspacial.env = bs->banda[0].DescEspacial.env;
                ActualitzaExtensioGlobal(md);
                if (!tile || escriu(tile) != 0) ret = 1;
            }
        for (uint32_t b = 0; b < bs->nBandes; b++) {
            free(bs->banda[b].NomFitxer);
            bs->banda[b].NomFitxer = noms[b];
            bs->banda[b].DescEspacial.env = envs[b];
            bs->banda[b].columnes = cols[b];
            bs->banda[b].files = files[b];
        }
        md->DescEspacial.env = bs->banda[0].DescEspacial.env;
        ActualitzaMetadadesGlobalsDeBandes(md);
        ActualitzaExtensioGlobal(md);
        if (ret != 0) return 1;
    }
    // 7.
    if (p->flags.retorna_noms) {
        free(p->nom_rel);
        if (!(p->nom_rel = DuplicaText(darrer))) {
            MostraMissatgeErrorId(kSenseMemoriaMosaic2Metadades);
            return 1;
        }
    }
    return 0;
}
