// The mosaic's output files: named, opened, written a row at a time, cut among tiles and ended.
//
// With C columns, R rows, A tiles across and D tiles down every tile has C / A columns and R / D rows;
// tile (q, i) is number q * A + i of the tile names, and one row of tiles is open at a time, tile i of it in
// slot i. Without tiles the one file of the band is slot 0. Rows and columns past whole tiles are not
// written.
//
// Every file is written beside its name; the pending list keeps each one until the whole mosaic is made
// (ConfirmaSortidesMosaic renames them all) or fails (DescartaSortidesMosaic removes them), so that a
// failed mosaic leaves neither a partial file nor a damaged one where an older output stood.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/relcomu.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/substfitx.h"
#include "general/textcomu.h"
#include "metadata/bandesmd.h"
#include "metadata/rasterrel.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "raster/mosaic2_imatges.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/tipusdada.h"

// Held through p->pendents, made by whichever of AfegeixSortidaPendentMosaic or EscripturaMosaic
// runs first, and deleted by ConfirmaSortidesMosaic or DescartaSortidesMosaic. A null p->pendents
// therefore means that nothing waits.
struct SORTIDES_PENDENTS_MOSAIC {
    struct Pendent {
        // temporal is where the data lies now and final the name it is to take; a null given for
        // either is kept as an empty string.
        std::string temporal, final;
        // Set for a finished output judged useless: on success neither its temporal nor the file
        // under its final name is kept.
        bool esborra;
    };
    std::vector<Pendent> v;
    // The outputs take their names as one under it; it notes the working files that are no working names.
    std::unique_ptr<EscripturaConjunta> escriptura;
};

namespace {

const unsigned kNoCreaMosaic2Sortides = 51;
const unsigned kEsborraraFitxerMosaic2Sortides = 55;
const unsigned kSenseMemoriaMosaic2Sortides = 264;
const unsigned kNomesNoData = 7552;
const unsigned kUnSolValor = 7553;

// Length of p->sortides as walked here. It looks only at the tiles across, and is 1 without tiles,
// so it never returns 0.
uint32_t Slots(const PARAMETRES_MOSAIC *p) { return p->noms_rajoles && p->n_rajoles_x ? p->n_rajoles_x : 1; }

bool AmbRajoles(const PARAMETRES_MOSAIC *p) { return p->noms_rajoles && p->n_rajoles_x && p->n_rajoles_y; }

DESCRIPCIO_BANDA *BandaSortida(const PARAMETRES_MOSAIC *p, uint32_t banda) { return DonaBandaMD(p->md_sortida, banda); }

std::string CanviaExtensio(const char *nom, const char *extensio)
{
    std::string s = relcomu::SenseExtensio(nom);
    return s + (extensio ? extensio : "");
}

// Frees the names and row offsets but not the open files, so those are closed first, and the
// temporal file is removed or listed before its name is lost here. The nulled pointers make a
// second call harmless.
void AlliberaSlot(SORTIDA_MOSAIC *s)
{
    free(s->desplacaments);
    free(s->nom_temporal);
    free(s->nom_final);
    s->desplacaments = nullptr;
    s->nom_temporal = s->nom_final = nullptr;
}

}  // namespace

// Both names are copied, so the caller may free its own at once. After a return of 1 the file is
// not in the list, and removing it remains the caller's task.
int AfegeixSortidaPendentMosaic(PARAMETRES_MOSAIC *p, const char *temporal, const char *final, int esborra)
{
    try {
        if (!p->pendents) p->pendents = new SORTIDES_PENDENTS_MOSAIC;
        p->pendents->v.push_back({temporal ? temporal : "", final ? final : "", esborra != 0});
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaMosaic2Sortides);
        return 1;
    }
    return 0;
}

namespace {

// One EscripturaConjunta serves the whole mosaic, made on first use, so that
// ConfirmaSortidesMosaic can exchange the names in a single call. It returns null once the memory
// message has been shown.
EscripturaConjunta *EscripturaMosaic(PARAMETRES_MOSAIC *p)
{
    try {
        if (!p->pendents) p->pendents = new SORTIDES_PENDENTS_MOSAIC;
        if (!p->pendents->escriptura)
            p->pendents->escriptura = std::make_unique<EscripturaConjunta>(p->nom_sortida ? p->nom_sortida : "");
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaMosaic2Sortides);
        return nullptr;
    }
    return p->pendents->escriptura.get();
}

}  // namespace

// For files written outside the slots: the working name is listed straight away, before anything
// is known of its contents, so either ending of the mosaic deals with it. If only the listing
// fails, the result is 1 but *treball is already set and still belongs to the caller.
int NomTreballSortidaMosaic(PARAMETRES_MOSAIC *p, const char *final, char **treball)
{
    *treball = nullptr;
    EscripturaConjunta *e = EscripturaMosaic(p);
    if (!e) return 1;
    std::string nom;
    if (!e->NomTreball(final, true, &nom)) {
        MostraMissatgeErrorId(kNoCreaMosaic2Sortides, final);
        return 1;
    }
    if (!(*treball = DuplicaText(nom))) {
        MostraMissatgeErrorId(kSenseMemoriaMosaic2Sortides);
        return 1;
    }
    return AfegeixSortidaPendentMosaic(p, nom.c_str(), final, 0);
}

// Without a joint writer ret starts at 1, no name is exchanged and the loop below only clears the
// temporals away. The list is gone afterwards whatever the result.
int ConfirmaSortidesMosaic(PARAMETRES_MOSAIC *p)
{
    if (!p->pendents) return 0;
    EscripturaConjunta *e = EscripturaMosaic(p);
    int ret = e ? 0 : 1;
    for (auto &f : p->pendents->v)
        if (e && !f.esborra) e->Substituira(f.final.c_str(), f.temporal.c_str());
    std::string fallat;
    if (e && e->Substitueix(&fallat) != 0) {
        MostraMissatgeErrorId(kNoCreaMosaic2Sortides, fallat.c_str());
        ret = 1;
    }
    // Useless results are removed with what their names held, once the others are in place.
    for (auto &f : p->pendents->v) {
        // A temporal goes if it is useless or if the exchange failed; the presence test passes
        // over those no longer under their working name.
        if (!f.temporal.empty() && (f.esborra || ret != 0) && AccesFitxer(f.temporal.c_str(), 0) == 0)
            EsborraFitxer(f.temporal.c_str());
        // The older file under a useless output's name is removed only when the exchange
        // succeeded, so a failed mosaic leaves it standing.
        if (f.esborra && ret == 0) EsborraFitxer(f.final.c_str());
    }
    delete p->pendents;
    p->pendents = nullptr;
    return ret;
}

// Two sets are cleared: outputs still open in slots, which are not in the list until
// TancaSortidaMosaic puts them there, and then the listed ones. A file is closed before it is
// removed, since Windows does not normally delete an open one, and the picture writer is cancelled
// while its file is still open.
void DescartaSortidesMosaic(PARAMETRES_MOSAIC *p)
{
    if (p->sortides) {
        for (uint32_t i = 0, n = Slots(p); i < n; i++) {
            SORTIDA_MOSAIC *s = &p->sortides[i];
            if (s->f_img) fclose(s->f_img);
            AnullaEscriptorImatgeMosaic(s);
            if (s->f_imatge) fclose(s->f_imatge);
            s->f_img = s->f_imatge = nullptr;
            if (s->nom_temporal) EsborraFitxer(s->nom_temporal);
            AlliberaSlot(s);
        }
    }
    if (!p->pendents) return;
    for (auto &f : p->pendents->v)
        if (!f.temporal.empty()) EsborraFitxer(f.temporal.c_str());
    delete p->pendents;
    p->pendents = nullptr;
}

// rajola picks the name and slot the place in p->sortides. Failures from the creation of the file
// onwards leave the slot empty and the temporal removed; the output joins the pending list only
// when it is closed.
int ObreSortidaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t amplada, int32_t alcada, uint32_t rajola,
                      uint32_t slot)
{
    DESCRIPCIO_BANDA *b = BandaSortida(p, banda);
    if (!b) return 1;
    const bool imatge = p->format_sortida != FORMAT_MOSAIC_IMG;
    // 1. The name.
    std::string nom;
    if (AmbRajoles(p)) {
        nom = p->noms_rajoles[rajola] ? p->noms_rajoles[rajola] : "";
    } else if (p->nom_base_bandes && p->nom_base_bandes[0]) {
        const ENTRADA_MOSAIC *primera = p->entrades && p->primera_entrada >= 0 ? &p->entrades[p->primera_entrada]
                                                                               : nullptr;
        // Band number taken from the first input's metadata; 0, also used when there is no such
        // input, sends the naming to the band's position instead.
        const int32_t n = primera && primera->md ? DonaNumeroBandaDeCapa(primera->md, banda) : 0;
        const std::string ext = p->extensio_sortida ? p->extensio_sortida : "";
        std::string relatiu;
        // With base name "B" and extension ".img", n = 4 gives "B_4.img"; n = 0 with banda = 0
        // gives "B_1.img". If the second form would be too long, relatiu stays empty and the
        // band's own NomFitxer is used with the output extension.
        if (n != 0)
            relatiu = FormataText("%s_%d%s", p->nom_base_bandes, n, ext.c_str());
        else if (strlen(p->nom_base_bandes) + strlen(p->nom_sortida) + 16 < MAX_PATH)
            relatiu = FormataText("%s_%u%s", p->nom_base_bandes, banda + 1, ext.c_str());
        if (relatiu.empty()) {
            nom = CanviaExtensio(b->NomFitxer ? b->NomFitxer : "", p->extensio_sortida);
        } else {
            if (!relcomu::ComposaAmbDirectori(p->nom_sortida, relatiu, &nom)) nom = relatiu;
            // The band's metadata must name the file really written. The copy is made before the
            // old name is freed, so running out of memory leaves NomFitxer valid.
            char *copia = DuplicaText(nom);
            if (!copia) {
                MostraMissatgeErrorId(kSenseMemoriaMosaic2Sortides);
                return 1;
            }
            free(b->NomFitxer);
            b->NomFitxer = copia;
        }
    } else {
        nom = CanviaExtensio(b->NomFitxer ? b->NomFitxer : "", p->extensio_sortida);
    }
    if (nom.empty()) {
        MostraMissatgeErrorId(kNoCreaMosaic2Sortides, "");
        return 1;
    }
    // An output that names an input would destroy the input it is made from.
    for (uint32_t k = 0; k < p->n_entrades_acceptades; k++) {
        const ENTRADA_MOSAIC *e = &p->entrades[k];
        // Only a BD_BANDES table has a descriptor that may be read as BD_GENERICA; for other
        // inputs bd is null and just the entry's own name is compared.
        const BD_GENERICA *bd = e->md && e->md->taula.TipusBD == BD_BANDES
                                    ? static_cast<const BD_GENERICA *>(e->md->taula.descriptor)
                                    : nullptr;
        for (uint32_t j = 0; bd && j < bd->nBandes; j++)
            if (bd->banda[j].NomFitxer && EsMateixFitxer(nom.c_str(), bd->banda[j].NomFitxer, 1, nullptr) != 0)
                return 1;
        if (e->nom && EsMateixFitxer(nom.c_str(), e->nom, 1, nullptr) != 0) return 1;
    }
    // 2.
    if (!p->flags.sobreescriu_sense_preguntar && !ConfirmaSobreescriure(nom.c_str(), 0)) return 1;
    // 3. Created beside its name.
    SORTIDA_MOSAIC *s = &p->sortides[slot];
    // Drops whatever names and offsets an earlier output left in this slot before new ones are
    // stored.
    AlliberaSlot(s);
    char temporal[MAX_PATH + 64];
    FILE *f = ObreFitxerAlCostat(nom.c_str(), temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(kNoCreaMosaic2Sortides, nom.c_str());
        return 1;
    }
    // Exactly one of the two handles is set, and TancaSortidaMosaic chooses its path by which one
    // it finds.
    s->f_img = imatge ? nullptr : f;
    s->f_imatge = imatge ? f : nullptr;
    s->nom_temporal = DuplicaText(temporal);
    s->nom_final = DuplicaText(nom);
    // 4. Running range: pictures hold 0 to 255, ".img" output starts empty.
    s->minim = imatge ? 0 : 2.9e301;
    // A minim above maxim is what TancaSortidaMosaic later reads as "no value seen", so the
    // starting limits must stay crossed.
    s->maxim = imatge ? 255 : -2.9e301;
    if (imatge) {
        if (!s->nom_temporal || !s->nom_final) {
            fclose(f);
            s->f_imatge = nullptr;
            EsborraFitxer(temporal);
            AlliberaSlot(s);
            MostraMissatgeErrorId(kSenseMemoriaMosaic2Sortides);
            return 1;
        }
        if (ObreEscriptorImatgeMosaic(p, s, f, nom.c_str(), amplada, alcada) != 0) {
            s->f_imatge = nullptr;  // closed by the writer
            EsborraFitxer(temporal);
            AlliberaSlot(s);
            return 1;
        }
        return 0;
    }
    // 5. Row offsets for packed rows.
    if (!s->nom_temporal || !s->nom_final ||
        (b->TipusDada && EsTipusDadaRLE(b->TipusDada->codi) &&
         !(s->desplacaments = (int32_t *)calloc((size_t)alcada + 1, sizeof(int32_t))))) {
        // One exit for three failures: either name not copied, or no memory for the offsets, which
        // are asked for only when the data type is run-length packed.
        fclose(f);
        s->f_img = nullptr;
        EsborraFitxer(temporal);
        AlliberaSlot(s);
        MostraMissatgeErrorId(kSenseMemoriaMosaic2Sortides);
        return 1;
    }
    return 0;
}

// fila is a row of the whole mosaic. With files = 1003, D = 4 and A = 3, h is 250: row 250 gives q
// = 1 and opens tiles 3, 4 and 5 in slots 0 to 2, while row 1000 gives q = 4 and opens nothing,
// which counts as success. On failure the slots already opened stay open for
// DescartaSortidesMosaic.
int ObreSortidesBanda(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files, int32_t fila)
{
    if (!AmbRajoles(p)) return ObreSortidaMosaic(p, banda, columnes, files, 0, 0);
    const int32_t A = (int32_t)p->n_rajoles_x, D = (int32_t)p->n_rajoles_y;
    const int32_t h = files / D;
    if (h < 1 || columnes / A < 1) return 0;
    const int32_t q = fila / h;
    if (q >= D) return 0;
    for (int32_t i = 0; i < A; i++)
        if (ObreSortidaMosaic(p, banda, columnes / A, h, (uint32_t)(q * A + i), (uint32_t)i) != 0) return 1;
    return 0;
}

namespace {

// A raster output's row begins: its offset noted for the row index, and its length in bytes.
int ComencaFilaIMGSortida(SORTIDA_MOSAIC *s, const DESCRIPCIO_BANDA *b, int32_t fila, int32_t amplada, uint32_t *bytes)
{
    if (!s->f_img || !b || !b->TipusDada) return 1;
    if (s->desplacaments) {
        // Must be read before the row is written: packed rows differ in length, so their starts
        // cannot be worked out later.
        const long long pos = _ftelli64(s->f_img);
        if (pos < 0) {
            MostraMissatgeErrorId(kNoCreaMosaic2Sortides, s->nom_final);
            return 1;
        }
        // The index holds 32-bit entries; a position of 3000000000 keeps its bits but reads as
        // -1294967296 when taken as signed.
        s->desplacaments[fila] = (int32_t)(uint32_t)pos;
    }
    if (!DonaBytesPerFila(bytes, b->TipusDada->codi, amplada)) *bytes = 0;
    return 0;
}

}  // namespace

// fila counts from the top of the open file, not of the mosaic. Picture formats take plans and
// ignore fila_double; ".img" output does the reverse.
int EscriuFilaSortida(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t amplada, unsigned char **plans,
                      const double *fila_double, uint32_t slot)
{
    SORTIDA_MOSAIC *s = &p->sortides[slot];
    if (p->format_sortida != FORMAT_MOSAIC_IMG) {
        return EscriuFilaImatgeMosaic(s, plans);
    }
    DESCRIPCIO_BANDA *b = BandaSortida(p, banda);
    uint32_t bytes = 0;
    // This also checks that the band and its data type exist, which the next line relies on when
    // it reads the type's code.
    if (ComencaFilaIMGSortida(s, b, fila, amplada, &bytes) != 0) return 1;
    return EscriuFilaIMGDesDeDouble(s->f_img, fila_double, MODE_RLE_AMB_LITERALS, amplada, b->TipusDada->codi, bytes);
}

// For rows already in the band's own data type, written without passing through double. Picture
// formats are refused with 1, and the row goes whole to one slot, with no cutting among tiles.
int EscriuFilaCruaSortida(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t amplada, const void *fila_crua,
                          uint32_t slot)
{
    SORTIDA_MOSAIC *s = &p->sortides[slot];
    DESCRIPCIO_BANDA *b = BandaSortida(p, banda);
    uint32_t bytes = 0;
    if (p->format_sortida != FORMAT_MOSAIC_IMG || ComencaFilaIMGSortida(s, b, fila, amplada, &bytes) != 0) return 1;
    return EscriuFilaIMG(s->f_img, fila_crua, MODE_RLE_AMB_LITERALS, amplada, b->TipusDada->codi, bytes, 0);
}

// The right row of tiles must already be open, which CanviaFranjaSortides sees to. With columnes =
// 1000 and A = 3, w is 333: tile 2 starts at cell 666, byte 2664 of a PNG row, and column 999 is
// dropped. With h = 250, row 260 becomes row 10 of its tile.
int EscriuFilaMosaic(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t fila, int32_t columnes, int32_t files,
                     unsigned char **plans, const double *fila_double)
{
    if (!AmbRajoles(p)) return EscriuFilaSortida(p, banda, fila, columnes, plans, fila_double, 0);
    const int32_t A = (int32_t)p->n_rajoles_x, D = (int32_t)p->n_rajoles_y;
    const int32_t w = columnes / A, h = files / D;
    if (w < 1 || h < 1 || fila / h >= D) return 0;
    // PNG rows hold 4 bytes a cell, the other planes one; a colour JPEG moves its three planes.
    const size_t bytes_cella = p->format_sortida == FORMAT_MOSAIC_PNG ? 4 : 1;
    const int n_plans = p->format_sortida == FORMAT_MOSAIC_JPEG_COLOR ? 3 : 1;
    for (int32_t i = 0; i < A; i++) {
        // Pointers into the caller's planes, not copies; a plane that is null stays null for the
        // writer.
        unsigned char *tros[3] = {nullptr, nullptr, nullptr};
        for (int k = 0; plans && k < n_plans; k++)
            if (plans[k]) tros[k] = plans[k] + (size_t)i * (size_t)w * bytes_cella;
        if (EscriuFilaSortida(p, banda, fila % h, w, plans ? tros : nullptr,
                              fila_double ? fila_double + (size_t)i * w : nullptr, (uint32_t)i) != 0)
            return 1;
    }
    return 0;
}

// files is the height of this one file, not of the mosaic. Until the output is listed the slot is
// the only holder of its temporal name, so a failure on the way removes the file here.
int TancaSortidaMosaic(PARAMETRES_MOSAIC *p, int32_t files, uint32_t rajola, uint32_t slot)
{
    (void)rajola;
    SORTIDA_MOSAIC *s = &p->sortides[slot];
    if (s->f_imatge) {
        int r = 0;
        r = TancaEscriptorImatgeMosaic(s);
        // Buffered data may fail only when flushed, so this comes after the writer has ended and
        // before the file can be listed as good. The message is skipped if the writer had already
        // failed.
        if (fflush(s->f_imatge) != 0 || ferror(s->f_imatge)) {
            if (r == 0) MostraMissatgeErrorId(kNoCreaMosaic2Sortides, s->nom_final);
            r = 1;
        }
        fclose(s->f_imatge);
        s->f_imatge = nullptr;
        if (r == 0) r = AfegeixSortidaPendentMosaic(p, s->nom_temporal, s->nom_final, 0);
        if (r != 0) EsborraFitxer(s->nom_temporal);
        AlliberaSlot(s);
        return r;
    }
    // An empty slot closes with success, which lets callers close tile rows that were never
    // opened.
    if (!s->f_img) return 0;
    int ret = 0;
    // 1. The row index of packed rows.
    if (s->desplacaments && DesaIndexFilesIMG(0, s->f_img, nullptr, files, 0, s->desplacaments) != 0) ret = 1;
    // 2.
    if (fflush(s->f_img) != 0 || ferror(s->f_img)) {
        if (ret == 0) MostraMissatgeErrorId(kNoCreaMosaic2Sortides, s->nom_final);
        ret = 1;
    }
    fclose(s->f_img);
    s->f_img = nullptr;
    if (ret != 0) {
        EsborraFitxer(s->nom_temporal);
        AlliberaSlot(s);
        return 1;
    }
    // 3. Useless results are not kept, nor what their names held.
    bool esborra = false;
    // Only ".img" outputs get this far, pictures having returned above. The starting limits are
    // still crossed if no value widened the range.
    if (p->flags.esborra_nomes_nodata && s->minim > s->maxim) {
        MostraMissatgeInformacio(FormataText("%s\n%s", FormataMissatge(kNomesNoData, s->nom_final).c_str(),
                                             FormataMissatge(kEsborraraFitxerMosaic2Sortides).c_str())
                                     .c_str());
        esborra = true;
    } else if (p->flags.esborra_un_sol_valor && s->minim <= s->maxim && SonIgualsDoubleIMG(s->minim, s->maxim)) {
        const std::string valor = FormataText("%.16g", s->minim);
        MostraMissatgeInformacio(FormataText("%s\n%s",
                                             FormataMissatge(kUnSolValor, s->nom_final, valor.c_str()).c_str(),
                                             FormataMissatge(kEsborraraFitxerMosaic2Sortides).c_str())
                                     .c_str());
        esborra = true;
    }
    // From here the list answers for the file, and the slot can be emptied for the next output. If
    // it cannot be listed, nothing else would remember the temporal, so it is removed at once.
    ret = AfegeixSortidaPendentMosaic(p, s->nom_temporal, s->nom_final, esborra);
    if (ret != 0) EsborraFitxer(s->nom_temporal);
    AlliberaSlot(s);
    return ret;
}

// Ends the band's last row of tiles, each tile's row index being given h rows. The tile number
// passed is just the slot, as TancaSortidaMosaic does not use it. A failure stops the loop and
// leaves the remaining slots for DescartaSortidesMosaic.
int TancaSortidesBanda(PARAMETRES_MOSAIC *p, int32_t files)
{
    if (!AmbRajoles(p)) return TancaSortidaMosaic(p, files, 0, 0);
    const int32_t D = (int32_t)p->n_rajoles_y;
    const int32_t h = files / D;
    for (uint32_t i = 0; i < Slots(p); i++)
        if (TancaSortidaMosaic(p, h, i, i) != 0) return 1;
    return 0;
}

// To be called before row fila is written. With files = 1003 and D = 4, h is 250: row 0 does
// nothing, since ObreSortidesBanda has opened the first tiles; row 250 closes those and opens the
// next; row 1000 closes the last and opens none.
int CanviaFranjaSortides(PARAMETRES_MOSAIC *p, uint32_t banda, int32_t columnes, int32_t files, int32_t fila)
{
    if (!AmbRajoles(p)) return 0;
    const int32_t A = (int32_t)p->n_rajoles_x, D = (int32_t)p->n_rajoles_y;
    const int32_t h = files / D;
    if (h < 1 || fila <= 0 || fila % h != 0) return 0;
    for (int32_t i = 0; i < A; i++)
        if (TancaSortidaMosaic(p, h, (uint32_t)((fila / h - 1) * A + i), (uint32_t)i) != 0) return 1;
    if (fila / h >= D) return 0;
    return ObreSortidesBanda(p, banda, columnes, files, fila);
}
