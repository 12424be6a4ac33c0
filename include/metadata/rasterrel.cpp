// Raster layer helpers: band numbers, the bands of each file, and joining files into a multiband layer.
#include "metadata/rasterrel.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "general/unitats.h"
#include "metadata/bandesmd.h"
#include "metadata/bandesperdudes.h"
#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/metadata.h"
#include "rel/BDGneric.h"
#include "rel/e_rel_qx.h"
#include "rel/nomrel.h"
#include "dbf/relcomu.h"
#include "rel/versrel.h"

// ---- Bands of a raster layer and their files ----

namespace {

// A null name matches nothing, not even another null, so bands without a file count as belonging
// to different files. The plain comparison ignoring case comes first, and EsMateixFitxer is asked
// only when the spellings differ.
bool MateixFitxer(const char *a, const char *b)
{
    if (!a || !b) return false;
    return _stricmp(a, b) == 0 || EsMateixFitxer(a, b, 0, nullptr);
}

std::string SenseExtensioINom(const char *fitxer)
{
    std::string s = relcomu::SenseExtensio(fitxer);
    size_t p = s.find_last_of("\\/");
    return p == std::string::npos ? s : s.substr(p + 1);
}

// Removes the REL from the cache and from the disk.
void EsborraREL(const std::string &rel)
{
    OblidaFitxerINI(rel.c_str());
    if (relcomu::Existeix(rel.c_str())) EsborraFitxer(rel.c_str());
}

} // namespace

// Just the leading digits of the name are read, by atol. At position 2 the name "07_red" gives 7,
// while "B7" starts with a letter and gives 2 + 1 = 3. A name such as "0" gives 0, not the
// position.
int32_t DonaNumeroBanda(const DESCRIPCIO_BANDA *banda, uint32_t posicio)
{
    std::string nom = banda && banda->nom ? relcomu::SenseExtensio(banda->nom) : "";
    long n;
    if (!nom.empty() && isdigit((unsigned char)nom[0])) n = atol(nom.c_str());
    else n = long(posicio) + 1;
    return n < 1 ? 0 : int32_t(n);
}

int32_t DonaNumeroBandaDeCapa(const METADADES_CAPA *md, uint32_t i)
{
    const BD_GENERICA *bd = DonaBandesCapa(md);
    // An index past the bands, or a layer without bands, still gets its position plus 1, so the
    // result is a number in every case.
    if (!bd || i >= bd->nBandes) return int32_t(i) + 1;
    const DESCRIPCIO_BANDA *b = &bd->banda[i];
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    if (p) {
        std::string t = std::string(p->PlatformShortName) + ":" + p->PlatformSerialIdentifier + "_" + p->InstrumentShortName;
        std::string nom = b->nom ? relcomu::SenseExtensio(b->nom) : "";
        // DonaNumeroBanda would read "8A" as 8, the same number as band 8. This test must
        // therefore come before the general rule.
        if (_stricmp(t.c_str(), "Sentinel:2A_MSI") == 0 && CercaSubcadenaSenseMajuscules(nom.c_str(), "8a")) return 13;
    }
    return DonaNumeroBanda(b, i);
}

int RELDocumentaFitxer(const char *fitxer, const char *rel)
{
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    // A REL that cannot be read answers 0, the same as one that does not name the file, so callers
    // cannot tell the two apart.
    if (LlegeixFitxersBandesDeREL(&llista, &n, rel) == 2) return 0;
    int r = 0;
    for (uint32_t i = 0; i < n && !r; i++)
        if (MateixFitxer(llista[i], fitxer)) r = 1;
    free(llista);
    return r;
}

// A band counts when no earlier band has the same file, so files A, B, A give 2. Bands with a null
// file name count one by one, because MateixFitxer never matches null. A null table gives 0.
uint32_t CompteFitxersDiferents(const BD_GENERICA *bd)
{
    uint32_t n = 0;
    for (uint32_t i = 0; bd && i < bd->nBandes; i++) {
        bool nou = true;
        for (uint32_t j = 0; j < i && nou; j++)
            if (MateixFitxer(bd->banda[i].NomFitxer, bd->banda[j].NomFitxer)) nou = false;
        if (nou) n++;
    }
    return n;
}

// A position beyond the bands leaves the layer untouched and still returns 0. The bands that stay
// are packed to the front in their order, and the others are released.
int RestringeixBandesAUnFitxer(METADADES_CAPA *md, const char *nou, uint32_t p)
{
    BD_GENERICA *bd = DonaBandesCapa(md);
    if (!bd || p >= bd->nBandes) return 0;
    // Tells whether the layer's identifier must be generated again. It stays as it is just when a
    // layer of a single band is given the file name it already has.
    bool identificador = true;
    if (bd->nBandes >= 2) {
        // Held as a copy, because the loop may release or overwrite slot p while the name is still
        // needed for comparing.
        std::string fitxer = bd->banda[p].NomFitxer ? bd->banda[p].NomFitxer : "";
        uint32_t k = 0;
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            if (MateixFitxer(bd->banda[i].NomFitxer, fitxer.c_str()) || (fitxer.empty() && !bd->banda[i].NomFitxer)) {
                // A plain struct assignment moves the band, strings included, to its new slot.
                // With files A, B, A and p = 2, band 0 stays, band 1 is released and band 2 moves
                // to slot 1. The old slot keeps the same pointers, so it must fall outside nBandes
                // and must not be released.
                if (k != i) bd->banda[k] = bd->banda[i];
                k++;
            } else {
                AlliberaContingutBanda(&bd->banda[i]);
            }
        }
        bd->nBandes = k;
    } else {
        identificador = !(nou && MateixFitxer(nou, bd->banda[0].NomFitxer));
    }
    if (nou) {
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            // Each band owns its file name and releases it separately, so one copy per band is
            // needed. The old name is freed after the copy succeeds, which leaves the band with a
            // valid name if memory runs out.
            char *c = strdup(nou);
            if (!c) {
                MostraMissatgeErrorId(264);
                return 1;
            }
            free(bd->banda[i].NomFitxer);
            bd->banda[i].NomFitxer = c;
        }
    }
    ActualitzaMetadadesGlobalsDeBandes(md);
    if (identificador && bd->nBandes && bd->banda[0].NomFitxer)
        CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(bd->banda[0].NomFitxer), sizeof md->FileIdentifier);
    return 0;
}

// The counterpart of RestringeixBandesAUnFitxer, with the same packing but the opposite choice.
// Callers apply one to a copy and the other to the original to split a layer in two.
int EliminaBandesDeFitxer(METADADES_CAPA *md, uint32_t p)
{
    BD_GENERICA *bd = DonaBandesCapa(md);
    if (!bd || p >= bd->nBandes) return 1;
    std::string fitxer = bd->banda[p].NomFitxer ? bd->banda[p].NomFitxer : "";
    uint32_t k = 0;
    for (uint32_t i = 0; i < bd->nBandes; i++) {
        // Band p goes even when it has no file name; in that case it goes alone, since an empty
        // name is not compared with the others.
        bool treu = i == p || (!fitxer.empty() && MateixFitxer(bd->banda[i].NomFitxer, fitxer.c_str()));
        if (treu) {
            AlliberaContingutBanda(&bd->banda[i]);
            continue;
        }
        if (k != i) bd->banda[k] = bd->banda[i];
        k++;
    }
    bd->nBandes = k;
    // Handled apart because realloc with size 0 may free the block and return null. Callers
    // recognise an emptied layer by nBandes being 0.
    if (k == 0) {
        free(bd->banda);
        bd->banda = nullptr;
        return 0;
    }
    // If shrinking fails, the old block is still valid and large enough, so the result is simply
    // ignored.
    if (DESCRIPCIO_BANDA *v = (DESCRIPCIO_BANDA *)realloc(bd->banda, k * sizeof(DESCRIPCIO_BANDA))) bd->banda = v;
    ActualitzaMetadadesGlobalsDeBandes(md);
    return 0;
}

// Judges by the extension alone and does not open the file. A REL gets a message of its own, and
// any extension other than img, jpg or jpeg gets the general one.
int EsFitxerBandaAcceptable(const char *fitxer, const char *titol)
{
    if (TeExtensio(fitxer, "rel")) {
        MostraMissatgeErrorAmbTitol(FormataMissatge(864, fitxer).c_str(), titol);
        return 0;
    }
    if (!TeExtensio(fitxer, "img") && !TeExtensio(fitxer, "jpg") && !TeExtensio(fitxer, "jpeg")) {
        MostraMissatgeErrorAmbTitol(relcomu::Text(614).c_str(), titol);
        return 0;
    }
    return 1;
}

// Bands are appended one at a time, and one that cannot be copied is skipped. The result can thus
// be lower than the source's count, which is why callers compare the two before they treat a file
// as joined.
int32_t AfegeixBandesAMetadades(METADADES_CAPA *desti, const METADADES_CAPA *origen, const char *titol, uint32_t *n)
{
    BD_GENERICA *bd = DonaBandesCapa(desti);
    const BD_GENERICA *font = DonaBandesCapa(origen);
    if (!bd || !font) return -1;
    // Room for the whole source is made at once, so the band pointers taken in the loop stay
    // valid. Pointers to the target's bands taken before this call may not.
    DESCRIPCIO_BANDA *v =
        (DESCRIPCIO_BANDA *)realloc(bd->banda, size_t(bd->nBandes + font->nBandes) * sizeof(DESCRIPCIO_BANDA));
    if (!v) {
        MostraMissatgeErrorAmbTitol(relcomu::Text(264).c_str(), titol);
        return -1;
    }
    bd->banda = v;
    int32_t afegides = 0;
    for (uint32_t i = 0; i < font->nBandes; i++) {
        // The new band is built in the slot just past the count. It becomes part of the layer when
        // nBandes grows at the end of the loop, so a band dropped halfway needs nothing but its
        // contents released.
        DESCRIPCIO_BANDA *b = &bd->banda[bd->nBandes];
        if (CopiaBanda(b, &font->banda[i])) {
            AlliberaContingutBanda(b);
            continue;
        }
        const int32_t pos = int32_t(bd->nBandes);
        if (!EsClauBandaLliure(bd, b->descriptor, pos)) {
            char k[16];
            // The starting point for a new key is the band's place counted from 1: the first band
            // added to a layer of three starts from "4".
            snprintf(k, sizeof k, "%u", unsigned(pos + 1));
            const char *u = DonaClauBandaUnica(bd, k);
            char *c = u ? strdup(u) : nullptr;
            if (!c) {
                MostraMissatgeErrorId(264);
                AlliberaContingutBanda(b);
                return 1;
            }
            free(b->descriptor);
            b->descriptor = c;
        }
        if (!EsNomBandaLliure(bd, b->nom, pos)) {
            std::string nom = SenseExtensioINom(b->NomFitxer ? b->NomFitxer : "");
            // A JPEG's channels share one file, so the file name alone would repeat. Channel 1 of
            // orto.jpg starts from "orto_2", as canal counts from 0.
            if (b->NomFitxer && (TeExtensio(b->NomFitxer, "jpg") || TeExtensio(b->NomFitxer, "jpeg")))
                nom += "_" + std::to_string(b->canal + 1);
            const char *u = DonaNomBandaUnic(bd, nom.c_str());
            char *c = u ? strdup(u) : nullptr;
            if (!c) {
                MostraMissatgeErrorId(264);
                AlliberaContingutBanda(b);
                return 1;
            }
            free(b->nom);
            b->nom = c;
        }
        bd->nBandes++;
        afegides++;
        // The caller's counter is added to, not set, so it must be initialised before the call.
        if (n) (*n)++;
    }
    return afegides;
}

// The letter before the extension is set aside while a new name is sought and then put back: for
// orthoI.rel the search starts from "ortho", and the result ends again in "I.rel". The path stays
// unchanged when it is empty or no name can be made.
void FaNomRELUnic(char *rel)
{
    std::string sense = relcomu::SenseExtensio(rel), ext = relcomu::Extensio(rel);
    if (sense.empty()) return;
    char lletra = sense.back();
    sense.pop_back();
    std::string carpeta = relcomu::Directori(rel), nom = sense.substr(carpeta.size());
    char *u = CreaNomFitxerUnic(carpeta.c_str(), nom.c_str(), "", 4, 0);
    if (!u) return;
    std::string r = std::string(u) + lletra + "." + ext;
    free(u);
    CopiaCadenaAcotada(rel, r.c_str(), MAX_PATH);
}

// Files are read and joined in memory first, and the disk changes after that. A file counts as
// joined when all its bands came in; otherwise its bands are taken out again and it is listed for
// the user, while the rest go on.
int AfegeixFitxersARELMultibanda(METADADES_CAPA *md, const char *rel, uint32_t n, const char *const *fitxers,
                                 int versio, int pregunta, const char *titol)
{
    // 1.
    if (versio == 0) versio = DonaVersioRELACrear();
    // Version 1 is refused before anything is read or asked. A caller passing 0 gets the version
    // from DonaVersioRELACrear, so this test has to follow that replacement.
    if (versio == 1) {
        MostraMissatgeErrorAmbTitol((relcomu::Text(618) + " " + relcomu::Text(494)).c_str(), titol);
        return 1;
    }
    // 2.
    if (pregunta) {
        int r = MostraCaixaMissatge(nullptr, relcomu::Text(1777).c_str(), titol, MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL);
        if (r != IDOK) return 0;
    }
    // This pointer serves the whole function: joining may move the band array, but the table that
    // holds it stays where it is.
    BD_GENERICA *bd = DonaBandesCapa(md);
    if (!bd) return 1;
    // 3. What the join changes on disk waits until the layer is written: the files' own RELs to delete,
    // and the other layers that lose bands, to rewrite.
    std::vector<std::string> a_esborrar;
    // These descriptions belong to this function from the moment they are put here, so each later
    // way out must call Allibera.
    std::vector<METADADES_CAPA *> a_reescriure;
    auto Allibera = [&]() {
        for (METADADES_CAPA *m : a_reescriure) AlliberaMetadades(m);
    };
    std::vector<std::string> no_afegits;
    uint32_t demanats = 0, afegits = 0;
    for (uint32_t f = 0; f < n; f++) {
        const char *fitxer = fitxers[f];
        if (!EsFitxerBandaAcceptable(fitxer, titol)) {
            demanats++;
            no_afegits.push_back(fitxer);
            continue;
        }
        // A file already in the layer is passed over without a message and does not count as
        // requested. A name given twice ends here too, once its first mention has been joined.
        bool ja = false;
        for (uint32_t i = 0; i < bd->nBandes && !ja; i++)
            if (MateixFitxer(bd->banda[i].NomFitxer, fitxer)) ja = true;
        if (ja) continue;
        demanats++;
        METADADES_CAPA *altre = nullptr;
        int r = LlegeixMetadades(fitxer, &altre, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA);
        if ((r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) || !altre || !DonaBandesCapa(altre)) {
            MostraMissatgeErrorAmbTitol(FormataMissatge(3, fitxer).c_str(), titol);
            AlliberaMetadades(altre);
            no_afegits.push_back(fitxer);
            continue;
        }
        // Bands of one layer share a single horizontal system, so a file with another identifier
        // is left out. The comparison ignores case.
        if (_stricmp(md->SRH.HorizontalSystemIdentifier, altre->SRH.HorizontalSystemIdentifier) != 0) {
            MostraMissatgeErrorId(7056, md->SRH.HorizontalSystemIdentifier, altre->SRH.HorizontalSystemIdentifier,
                                  rel ? rel : "", fitxer);
            AlliberaMetadades(altre);
            no_afegits.push_back(fitxer);
            continue;
        }
        // The count before this file marks where its bands begin. Desfes releases what lies beyond
        // it and restores the count, so a file is not left half joined.
        const uint32_t abans = bd->nBandes;
        auto Desfes = [&]() {
            for (uint32_t i = abans; i < bd->nBandes; i++) AlliberaContingutBanda(&bd->banda[i]);
            bd->nBandes = abans;
        };
        bool fet = false;
        if (CompteFitxersDiferents(DonaBandesCapa(altre)) <= 1) {
            uint32_t compte = 0;
            int32_t a = AfegeixBandesAMetadades(md, altre, titol, &compte);
            if (a < 0) {
                AlliberaMetadades(altre);
                Allibera();
                return 1;
            }
            // All or nothing: if the source has 3 bands and 2 were added, those 2 are undone and
            // the file's own REL is not marked for deletion.
            if (uint32_t(a) == DonaBandesCapa(altre)->nBandes) {
                const char *primer = DonaBandesCapa(altre)->banda[0].NomFitxer;
                std::string propi = primer ? DonaNomFitxerREL(primer, nullptr, 0) : "";
                if (!propi.empty()) a_esborrar.push_back(propi);
                fet = true;
            } else {
                Desfes();
            }
            AlliberaMetadades(altre);
        } else {
            // Only this file's bands come; the other layer keeps the rest, rewritten once this one is.
            BD_GENERICA *ba = DonaBandesCapa(altre);
            uint32_t p = 0;
            while (p < ba->nBandes && !(ba->banda[p].NomFitxer && _stricmp(ba->banda[p].NomFitxer, fitxer) == 0)) p++;
            METADADES_CAPA *copia = CreaMetadades();
            BD_TAULA *t = copia ? &copia->taula : nullptr;
            // The order matters, as each step runs only if the one before succeeded. The copy is
            // cut down to this file's bands, so the original stays complete until they have been
            // joined.
            bool ok = p < ba->nBandes && copia && CopiaBD(t, &altre->taula) == 0 &&
                      RestringeixBandesAUnFitxer(copia, nullptr, p) == 0;
            int32_t a = ok ? AfegeixBandesAMetadades(md, copia, titol, nullptr) : -1;
            // The original loses the bands last. From then on it belongs to a_reescriure, so it is
            // not released here; on failure it is.
            if (ok && a >= 0 && uint32_t(a) == DonaBandesCapa(copia)->nBandes && EliminaBandesDeFitxer(altre, p) == 0) {
                a_reescriure.push_back(altre);
                fet = true;
            } else {
                Desfes();
                AlliberaMetadades(altre);
            }
            AlliberaMetadades(copia);
        }
        if (fet) afegits++;
        else no_afegits.push_back(fitxer);
    }
    // 4.
    if (afegits < demanats) {
        // When the files were all in the layer already, both counts are 0. This block is then
        // skipped, nothing is written and the result is 0.
        if (afegits == 0) {
            MostraMissatgeErrorAmbTitol(relcomu::Text(615).c_str(), titol);
            Allibera();
            return 1;
        }
        if (no_afegits.size() == 1) {
            MostraMissatgeErrorAmbTitol(FormataMissatge(616, no_afegits[0].c_str()).c_str(), titol);
        } else {
            std::string llista = "\n";
            for (const std::string &f : no_afegits) llista += FormataText("\n%s- %s", "", f.c_str());
            MostraMissatgeErrorAmbTitol(FormataMissatge(617, llista.c_str()).c_str(), titol);
        }
    }
    // 5. The layer is written; only then do the bands leave their own RELs.
    if (afegits) {
        // Without a REL path the layer is written through its first band's file, and the REL's
        // name follows from that file.
        const char *desti = rel ? rel : bd->banda[0].NomFitxer;
        int flags = rel ? 0x404 : 0x4;
        if (EscriuMetadades(desti, md, flags) & ESCRIU_MD_ERROR_ESCRIPTURA ||
            (versio == 3 && (EscriuMetadades(desti, md, flags | 0x8) & ESCRIU_MD_ERROR_ESCRIPTURA))) {
            Allibera();
            return 1;
        }
        // A joined file's own REL may be the very one just written, for instance when the layer is
        // written through its first band's file. It is compared with this path so that the new REL
        // is not deleted.
        std::string escrit = rel ? rel : DonaNomFitxerREL(bd->banda[0].NomFitxer, nullptr, 0);
        for (const std::string &r : a_esborrar)
            if (!MateixFitxer(r.c_str(), escrit.c_str())) EsborraREL(r);
        for (METADADES_CAPA *m : a_reescriure) {
            const BD_GENERICA *b = DonaBandesCapa(m);
            if (b && b->nBandes && b->banda[0].NomFitxer) {
                EscriuMetadades(b->banda[0].NomFitxer, m, 0x484);
                if (versio == 3) EscriuMetadades(b->banda[0].NomFitxer, m, 0x488);
            }
        }
    }
    Allibera();
    // 6.
    ActualitzaMetadadesGlobalsDeBandes(md);
    return 0;
}

namespace {

// The REL suffix of a separated band by its file's extension ("" when none).
const char *SufixRELBanda(const char *fitxer)
{
    std::string e = relcomu::Extensio(fitxer);
    // The suffix replaces the extension: orto.img gives ortoI.rel and orto.jpg gives ortoJ.rel, so
    // files of different formats can share a base name. Extensions are compared without case, and
    // an unlisted one gives an empty suffix.
    static const struct {
        const char *ext, *sufix;
    } taula[] = {{"img", "I.rel"}, {"jpg", "J.rel"}, {"jpeg", "J.rel"}, {"jp2", "2.rel"}, {"j2c", "C.rel"},
                 {"jpc", "C.rel"}, {"png", "G.rel"}, {"sid", "S.rel"}, {"tif", "F.rel"}, {"tiff", "F.rel"}};
    for (const auto &t : taula)
        if (_stricmp(e.c_str(), t.ext) == 0) return t.sufix;
    return "";
}

bool FallaEscriptura(int r) { return (r & ESCRIU_MD_ERROR_ESCRIPTURA) != 0; }

} // namespace

// Bands leave the layer one file at a time, each after its own REL has been written. A file that
// fails is reported and stays in the layer, and the loop goes on with the others.
int SeparaBandesDeRELMultibanda(METADADES_CAPA *md, const char *rel, uint32_t n, const uint32_t *posicions, int versio,
                                const char *titol)
{
    BD_GENERICA *bd = DonaBandesCapa(md);
    // 1.
    if (!bd || bd->nBandes <= 1) return 0;
    if (n > bd->nBandes) return 1;
    if (versio == 0) versio = DonaVersioRELACrear();
    // 2.
    const uint32_t m = CompteFitxersDiferents(bd);
    std::vector<uint32_t> llista;
    int32_t queda = -1;
    // With 5 files, 2 positions separate just those two, while 4 or 5 positions mean the whole
    // layer is to be split up.
    const bool nomes_donades = n != m && n + 1 != m;
    if (nomes_donades) {
        llista.assign(posicions, posicions + n);
    } else {
        uint32_t mm = bd->nBandes == n + 1 ? n + 1 : n;
        // Positions may repeat a file, because removing a file takes its bands together. With two
        // files of 3 bands, the list is 0 and 1: position 1 takes the first file out, the second
        // moves to the front, and position 0 takes it.
        for (uint32_t i = 0; i < mm; i++) llista.push_back(i);
        if (bd->nBandes == n + 1) {
            // The band that stays is the first one not given. With 3 bands in files of their own
            // and positions 0 and 2, the list is 0, 1, 2 and queda becomes 1.
            queda = 0;
            for (uint32_t i = 0; i <= n; i++) {
                bool donada = false;
                for (uint32_t j = 0; j < n; j++)
                    if (posicions && posicions[j] == i) donada = true;
                if (!donada) {
                    queda = int32_t(i);
                    break;
                }
            }
        }
    }
    // 3.
    METADADES_CAPA *inicial = CopiaMetadades(md, 0);
    if (!inicial) return 1;
    // Walked from the end, because removing a band moves down those behind it. With one band per
    // file and positions in rising order, the entries still to come keep pointing at the same
    // bands.
    for (size_t e = llista.size(); e-- > 0;) {
        const uint32_t p = llista[e];
        bd = DonaBandesCapa(md);
        // Earlier removals may have shortened the layer below this position, so the limit is
        // checked again on each turn.
        if (p >= bd->nBandes || int32_t(p) == queda) continue;
        const std::string fitxer = bd->banda[p].NomFitxer ? bd->banda[p].NomFitxer : "";
        METADADES_CAPA *copia = CopiaMetadades(md, 0);
        bool ok = copia && RestringeixBandesAUnFitxer(copia, nullptr, p) == 0;
        if (ok && versio == 1) {
            ok = !FallaEscriptura(EscriuMetadades(fitxer.c_str(), copia, 0x408));
        } else if (ok) {
            char nou[MAX_PATH];
            CopiaCadenaAcotada(nou, (relcomu::SenseExtensio(fitxer.c_str()) + SufixRELBanda(fitxer.c_str())).c_str(), sizeof nou);
            // The band file's REL can have the same name as the multiband REL, which still
            // describes the other bands. A new name keeps it from being overwritten.
            if (_stricmp(nou, rel) == 0) FaNomRELUnic(nou);
            // A band file named by the multiband REL leads no write outside that REL's folder.
            if (!DinsCarpetaDeREL(rel, nou)) {
                ok = false;
            } else {
                if (relcomu::Existeix(nou) && !ConfirmaSobreescriure(nou, 0)) {
                    AlliberaMetadades(copia);
                    AlliberaMetadades(inicial);
                    return 0;
                }
                ok = !FallaEscriptura(EscriuMetadades(nou, copia, 0x404));
                // Version 3 needs both writes. If the second fails, the REL from the first is
                // deleted so that no half-written description remains.
                if (ok && versio == 3 && FallaEscriptura(EscriuMetadades(nou, copia, 0x488))) {
                    EsborraREL(nou);
                    ok = false;
                }
            }
        }
        // The bands leave the layer after their own REL is written, so at no point are they
        // without a description.
        if (ok) ok = EliminaBandesDeFitxer(md, p) == 0;
        if (!ok) MostraMissatgeErrorAmbTitol(FormataMissatge(620, fitxer.c_str()).c_str(), titol);
        AlliberaMetadades(copia);
    }
    // 4. Every band gone to a REL of its own: only the multiband REL is left to remove.
    bd = DonaBandesCapa(md);
    if (bd && bd->nBandes == 0) {
        AlliberaMetadades(inicial);
        EsborraREL(rel);
        return 0;
    }
    std::string desti = rel;
    // When the layer was to be split up, what remains takes the name that fits its first band's
    // file. When just some bands were given, it keeps the multiband REL.
    if (!nomes_donades && bd && bd->nBandes && bd->banda[0].NomFitxer)
        desti = relcomu::SenseExtensio(bd->banda[0].NomFitxer) + SufixRELBanda(bd->banda[0].NomFitxer);
    // Nor does the REL of what remains leave that folder: the multiband REL keeps it instead.
    if (!DinsCarpetaDeREL(rel, desti.c_str())) desti = rel;
    // Must be asked before writing: on failure, the REL is deleted only if this call created it.
    const bool existia = relcomu::Existeix(desti.c_str());
    bool ok = bd && bd->nBandes;
    if (ok && versio == 1) ok = !FallaEscriptura(EscriuMetadades(desti.c_str(), md, 0x488));
    else if (ok) {
        ok = !FallaEscriptura(EscriuMetadades(desti.c_str(), md, 0x484));
        if (ok && versio == 3) ok = !FallaEscriptura(EscriuMetadades(desti.c_str(), md, 0x488));
    }
    if (!ok) {
        if (versio != 1 && !existia && _stricmp(desti.c_str(), rel) != 0) EsborraREL(desti);
        // The layer goes back to what it was.
        BuidaMetadades(md, 0);
        METADADES_CAPA *c = CopiaMetadades(inicial, 0);
        if (c) {
            // The copy's contents are moved into the caller's structure, so md keeps its address.
            // After that just the outer block of c is freed, since what it points to now belongs
            // to md.
            memcpy(md, c, sizeof *md);
            free(c);
        }
        AlliberaMetadades(inicial);
        return 1;
    }
    AlliberaMetadades(inicial);
    // 5. The multiband REL goes only once the remaining layer is written elsewhere.
    if (_stricmp(desti.c_str(), rel) != 0) EsborraREL(rel);
    ActualitzaMetadadesGlobalsDeBandes(md);
    return 0;
}

// Turns file names into band positions and leaves the work to SeparaBandesDeRELMultibanda. It
// reads the description itself and releases it at the end.
int SeparaFitxersDeRELMultibanda(const char *rel, int32_t n, const char *const *fitxers)
{
    if (n == 0) return 0;
    if (!fitxers && n != -1) {
        relcomu::ErrorIntern(__LINE__, "BDGneric");
        return 1;
    }
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel, &md, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA);
    const BD_GENERICA *bd = DonaBandesCapa(md);
    if ((r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) || !bd) {
        MostraMissatgeErrorId(3, rel);
        AlliberaMetadades(md);
        return 1;
    }
    std::vector<uint32_t> posicions;
    if (n == -1) {
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            // One position per distinct file, the first where it appears. Their number then equals
            // the count of files, which the separation takes as a request to split the whole
            // layer.
            bool primera = true;
            for (uint32_t j = 0; j < i && primera; j++)
                if (MateixFitxer(bd->banda[i].NomFitxer, bd->banda[j].NomFitxer)) primera = false;
            if (primera) posicions.push_back(i);
        }
    } else {
        for (int32_t f = 0; f < n; f++) {
            // A JPEG file can appear once per channel, so the band of channel 0 stands for it.
            bool jpeg = TeExtensio(fitxers[f], "jpg") || TeExtensio(fitxers[f], "jpeg");
            uint32_t i = 0;
            while (i < bd->nBandes && !(MateixFitxer(bd->banda[i].NomFitxer, fitxers[f]) && (!jpeg || bd->banda[i].canal == 0))) i++;
            // A file that the REL does not name gets an information message, and the remaining
            // files are still separated.
            if (i < bd->nBandes) posicions.push_back(i);
            else MostraMissatgeInformacio(FormataMissatge(1701, fitxers[f], rel).c_str());
        }
    }
    int resultat = 0;
    if (!posicions.empty())
        resultat = SeparaBandesDeRELMultibanda(md, rel, uint32_t(posicions.size()), posicions.data(), 0, nullptr);
    AlliberaMetadades(md);
    return resultat;
}

namespace {

// The files of a REL's bands that are not among the files given.
bool RELEscrivibleMultibanda(const std::string &rel)
{
    if (ComprovaFitxerEscrivible(rel.c_str(), 0) == 0) return true;
    MostraMissatgeErrorId(68, rel.c_str());
    return false;
}

// The caller owns the description returned and must release it. Null means that the error has been
// shown and whatever was read has been released.
METADADES_CAPA *LlegeixDescripcio(const char *fitxer)
{
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(fitxer, &md, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA);
    if ((r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) || !DonaBandesCapa(md)) {
        MostraMissatgeErrorId(3, fitxer);
        AlliberaMetadades(md);
        return nullptr;
    }
    return md;
}

} // namespace

// Settles the REL's path first, then the layer to start from, and hands the remaining files to
// AfegeixFitxersARELMultibanda. The old descriptions of the first file are changed last, after the
// result is known to be good.
int CreaRELMultibanda(const char *rel_donat, uint32_t n, const char *const *fitxers, int flags)
{
    // 1.
    const int versio = DonaVersioRELACrear();
    if (versio == 1) {
        MostraMissatgeError((relcomu::Text(618) + " " + relcomu::Text(494)).c_str());
        return 1;
    }
    if (n == 0 || !fitxers) return 1;
    char rel[MAX_PATH];
    METADADES_CAPA *md = nullptr;
    bool de_nou = true;
    if (!rel_donat) {
        // 2. Named after the files: their longest common beginning, with the first file's suffix.
        char sufix[16] = "";
        std::string propi = DonaNomFitxerREL(fitxers[0], sufix, 1);
        if (propi.empty() || !sufix[0]) return 1;
        std::string primer = fitxers[0], carpeta = relcomu::Directori(fitxers[0]);
        std::string comu = primer.substr(carpeta.size());
        // The common beginning shrinks with each file, ignoring case and folders: b01.img and
        // b02.img leave "b0". The folder and the letter case come from the first file.
        for (uint32_t i = 1; i < n; i++) {
            std::string nom = std::string(fitxers[i]).substr(relcomu::Directori(fitxers[i]).size());
            size_t k = 0;
            while (k < comu.size() && k < nom.size() && toupper((unsigned char)comu[k]) == toupper((unsigned char)nom[k])) k++;
            comu.resize(k);
        }
        // With a single file the common part is its whole name, extension included, so the
        // extension has to come off. With nothing in common, the first file's own REL name is
        // used.
        std::string nom = comu.empty() ? propi : carpeta + relcomu::SenseExtensio(comu.c_str()) + sufix;
        CopiaCadenaAcotada(rel, nom.c_str(), sizeof rel);
        if (!relcomu::Existeix(rel)) {
            if (!RELEscrivibleMultibanda(rel)) return 1;
        } else {
            METADADES_CAPA *vell = nullptr;
            int r = LlegeixMetadades(rel, &vell, nullptr, 0);
            AlliberaMetadades(vell);
            // An existing REL is reused if it can be read and the check for lost bands gives 0.
            // Otherwise it is left alone and a new name is made.
            if ((r & (MD_NO_LLEGIT | MD_ERROR)) || ComprovaBandesPerdudesREL(rel, 2, fitxers, n, 0) != 0) {
                FaNomRELUnic(rel);
                if (!RELEscrivibleMultibanda(rel)) return 1;
            }
        }
    } else {
        // 3.
        CopiaCadenaAcotada(rel, rel_donat, sizeof rel);
        if (!(flags & 3)) {
            MostraMissatgeError(FormataText("%s: flags=%ld. %s ", relcomu::Text(1106).c_str(), (long)flags,
                                            relcomu::Text(487).c_str())
                                    .c_str());
            return 1;
        }
        METADADES_CAPA *vell = nullptr;
        int r = relcomu::Existeix(rel) ? LlegeixMetadades(rel, &vell, nullptr, LLEGEIX_MD_AMB_SISTEMA_REFERENCIA) : MD_NO_LLEGIT;
        bool llegible = !(r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) && DonaBandesCapa(vell);
        // Flag 1 wins when both flags are set and the REL can be read. If it cannot be read, the
        // layer is built anew even with flag 1.
        if (llegible && (flags & 1)) {
            md = vell;
            de_nou = false;
        } else {
            AlliberaMetadades(vell);
            // Bands of the REL whose files are not among the given ones would be lost: the user decides.
            if (llegible && ComprovaBandesPerdudesREL(rel, 2, fitxers, n, 1) != 0) return 1;
        }
    }
    // 4. Built anew: the layer starts from the first file, whose own description changes only once the
    // multiband REL is written.
    std::string a_esborrar;
    METADADES_CAPA *altre = nullptr;
    uint32_t primer = 0;
    if (de_nou) {
        md = LlegeixDescripcio(fitxers[0]);
        if (!md) return 1;
        BD_GENERICA *bd = DonaBandesCapa(md);
        // Finds the first file in its own description, which may cover several files. In that case
        // md keeps this file's bands and altre the rest; otherwise the file's own REL is marked
        // for deletion.
        uint32_t p = 0;
        while (p < bd->nBandes && !MateixFitxer(bd->banda[p].NomFitxer, fitxers[0])) p++;
        if (CompteFitxersDiferents(bd) > 1 && p < bd->nBandes) {
            altre = CopiaMetadades(md, 0);
            if (!altre || RestringeixBandesAUnFitxer(md, nullptr, p) || EliminaBandesDeFitxer(altre, p)) {
                AlliberaMetadades(altre);
                AlliberaMetadades(md);
                return 1;
            }
        } else {
            a_esborrar = DonaNomFitxerREL(fitxers[0], nullptr, 0);
        }
        // The first file's bands are already in md, so joining starts from the second. When a REL
        // is extended this stays 0 and the files are all joined.
        primer = 1;
    }
    // 5.
    int r = AfegeixFitxersARELMultibanda(md, rel, n - primer, fitxers + primer, versio, 0, nullptr);
    // Joining writes the layer when it has added some band. A layer made from one file adds
    // nothing there, so a REL that does not exist yet is written here.
    if (r == 0 && !relcomu::Existeix(rel) && (EscriuMetadades(rel, md, 0x404) & ESCRIU_MD_ERROR_ESCRIPTURA)) r = 1;
    if (r == 0) {
        if (!a_esborrar.empty() && !MateixFitxer(a_esborrar.c_str(), rel)) EsborraREL(a_esborrar);
        const BD_GENERICA *ba = DonaBandesCapa(altre);
        std::string r_altre = altre ? DonaNomFitxerREL(fitxers[0], nullptr, 0) : "";
        // The rest of the first file's old layer is written back under that file's REL name,
        // unless this is the multiband REL just written, which would be overwritten.
        if (ba && ba->nBandes && !r_altre.empty() && !MateixFitxer(r_altre.c_str(), rel)) {
            EscriuMetadades(r_altre.c_str(), altre, 0x404);
            if (versio == 3) EscriuMetadades(r_altre.c_str(), altre, 0x408);
        }
    }
    AlliberaMetadades(altre);
    AlliberaMetadades(md);
    return r;
}
