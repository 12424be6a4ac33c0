// Writing a table's description into its REL (module "e_rel_qx").
#include "rel/e_rel_qx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <climits>
#include "compat/paths.h"
#endif

#include "general/camins.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/formtext.h"
#include "general/htmltext.h"
#include "general/ini.h"
#include "general/textcomu.h"
#include "general/missatge.h"
#include "dbf/qualitat_parametres.h"
#include "rel/BDGneric_rel.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_taula.h"
#include "rel/L_REL_qx.h"
#include "rel/origen_bd_espacial.h"
#include "rel/metadades_capa.h"
#include "rel/geotopo.h"
#include "rel/rel1.h"
#include "dbf/relcomu.h"
#include "rel/taulesassoc.h"
#include "rel/versrel.h"
#include "jpeg/indeximg.h"
#include "rel/BDGneric.h"
#include "general/fitxer.h"

using relcomu::Directori;
using relcomu::Existeix;
using relcomu::Text;

namespace {

const char kModulERelQx[] = "e_rel_qx";

bool EsSeccio(const char *a, const char *b) { return _stricmp(a, b) == 0; }

// Message 68, ". " and message 865: the REL cannot be written.
bool RELEscrivible(const char *rel)
{
    if (ComprovaFitxerEscrivible(rel, 0) == 0) return true;
    MostraMissatgeError((FormataMissatge(68, rel) + ". " + Text(865)).c_str());
    return false;
}

// A path written relative to the folder of the REL that names it.
std::string RelatiuERelQx(const char *rel, const char *cami)
{
    char buffer[MAX_PATH * 4];
    CopiaCadenaAcotada(buffer, cami, sizeof buffer);
    std::string carpeta = Directori(rel);
    // Without a folder in the REL's path there is nothing to be relative to, so the path goes back
    // as it came.
    if (carpeta.empty()) return buffer;
    // The conversion works in place on the buffer; when it fails, the caller's own text is
    // returned instead of what the buffer may hold.
    if (!DonaCamiRelatiu(carpeta.c_str(), buffer)) return cami;
    return buffer;
}

// The real folder of a path (links followed), with a final separator; "" when it cannot be known.
std::string CarpetaReal(const char *cami)
{
    std::string carpeta = Directori(cami);
    // A bare file name lies in the current folder.
    if (carpeta.empty()) carpeta = ".\\";
#ifdef _WIN32
    char abs[MAX_PATH * 4];
    // A result of 0 is a failure, and one as large as the buffer or larger is the size that would
    // have been needed; neither leaves a usable path.
    DWORD n = GetFullPathNameA(carpeta.c_str(), sizeof abs, abs, nullptr);
    if (n == 0 || n >= sizeof abs) return "";
    std::string r = abs;
    // The final separator matters to DinsCarpetaDeREL, which compares prefixes: without it
    // "C:\dades" would also match "C:\dades2".
    if (!r.empty() && r.back() != '\\') r += '\\';
    return r;
#else
    char real[PATH_MAX];
    // realpath needs the folder to exist. The empty answer for a missing one makes
    // DinsCarpetaDeREL refuse the path.
    if (!realpath(compat::LinuxPath(carpeta).c_str(), real)) return "";
    std::string r = real;
    if (r.back() != '/') r += '/';
    return r;
#endif
}

// The series level of a metadata record: its joins are not rewritten whole.
bool EsNivellSerie(const METADADES_CAPA *md)
{
    // 3 is the row index of the series level (MD_SCOPE_SERIES), not its ISO code, which is 6. The
    // level name must agree too, since a record can hold another name at the same level.
    return md && md->hierarchyLevel == 3 && md->hierarchyLevelName == NIVELL_SERIE;
}

bool EsCapaDeGeoDatabase(const METADADES_CAPA *md)
{
    return md && md->hierarchyLevelName == NIVELL_CAPA_FULL_DE_GEODATABASE;
}

// Indexed by the treatment less 1, so the order must follow the values 1 to 3.
const char *const kTractamentsERelQx[] = {"Categoric", "Ordinal", "QuantitatiuContinu"};

// A heap text made for an item of an indexed list without key or name: "%u_%s" with ':' turned into '_'.
char *TextElementFet(uint32_t n, const char *seccio)
{
    // Item 2 of section "TAULA_X:CODI" gives "2_TAULA_X_CODI". A ':' left in would read as the
    // mark between a table section and its field sections. The text comes from strdup, and the
    // caller stores it in the item.
    std::string t = std::to_string(n) + "_" + seccio;
    for (char &c : t)
        if (c == ':') c = '_';
    return strdup(t.c_str());
}

// The offset counts bytes from the start of the element, which lets the list writer reach the key
// and name of a structure whose type it does not know.
char **Membre(void *element, ptrdiff_t offset) { return (char **)((char *)element + offset); }

// The question on a character field declared as a hyperlink or embedded content whose treatment is not
// categorical: Yes (categorical) or No (the flag goes).
int PreguntaCampNoCategoric(const BD_TAULA *bd, const CAMP_BDXP *c, uint8_t tractament_camp, int pregunta,
                            int explicacio)
{
    // The description in the first language names the field to the user, and the field's own name
    // stands in when that is empty.
    std::string nom = c->DescripcioCamp[0][0] ? c->DescripcioCamp[0] : c->NomCamp;
    std::string font = bd && bd->descriptor ? DonaTextConnexioBD(bd) : "";
    auto Prepara = [](std::string t) {
        // Long names are cut to 508 characters, and the copy leaves two bytes of the buffer unused
        // so that the quotes put round a name with spaces still fit.
        if (t.size() > 508) t.resize(508);
        char buffer[520];
        CopiaCadenaAcotada(buffer, t.c_str(), sizeof buffer - 2);
        PosaCometesSiTeEspais(buffer);
        return std::string(buffer);
    };
    // The caller asks only about treatments that are not categorical, so what is not ordinal takes
    // the text for the continuous one.
    std::string tractament = Text(tractament_camp == TRACTAMENT_VARIABLE_ORDINAL ? 1155 : 1154);
    std::string text = FormataMissatge(pregunta, Prepara(nom).c_str(), Prepara(font).c_str(), tractament.c_str()) +
                       "\n\n" + Text(explicacio);
    // The second button, No, is the default, so pressing Enter drops the flag instead of changing
    // the treatment of the field.
    return MostraCaixaMissatge(GetActiveWindow(), text.c_str(), DonaBannerPrograma(),
                               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO);
}

// The common exit of EscriuTaulaAREL: the message when there is one, then the result.
int AcabaEscriuTaula(int resultat, const std::string &missatge)
{
    // An empty message passes the result on in silence, which serves callers whose failure has
    // already been told.
    if (!missatge.empty()) MostraMissatgeError(missatge.c_str());
    return resultat;
}

} // namespace

bool DesaIOblidaREL(const char *rel)
{
    FITXER_INI *f = DonaFitxerINIMemoria(rel, 1);
    // Only a failed save gives false. The copy in memory is dropped then, so later reads do not
    // find changes that did not reach the disk. A REL for which no copy is obtained goes on to the
    // flush and counts as done.
    if (f && DesaFitxerINIMemoria(f) != 0) {
        OblidaFitxerINI(rel);
        return false;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    return true;
}

// Whether a REL named by another REL lies in the folder of that REL or below it: only there may writing
// the layer's description write into it.
bool DinsCarpetaDeREL(const char *rel, const char *altre)
{
    // Only the folders are resolved, so the other REL itself need not exist yet. For a base of
    // "/d/a/", "/d/a/b/" is inside and "/d/ab/" is not. A folder that cannot be known counts as
    // outside.
    std::string base = CarpetaReal(rel), cami = CarpetaReal(altre);
    if (base.empty() || cami.empty() || cami.size() < base.size()) return false;
#ifdef _WIN32
    return _strnicmp(base.c_str(), cami.c_str(), base.size()) == 0;
#else
    return cami.compare(0, base.size(), base) == 0;
#endif
}

int EscriuTractamentVariable(const char *seccio, const char *clau, const char *rel, uint8_t per_defecte,
                             uint8_t tractament, int forca)
{
    // The default treatment is expressed by the absence of the key, so an old value is removed
    // instead of being overwritten. A non-zero forca writes the key even then. The result is 1
    // when the REL was changed as wanted and 0 when that failed.
    if (tractament == per_defecte && !forca) return relcomu::EsborraValor(seccio, clau, rel) ? 1 : 0;
    // The range check also guards the index into the name table. A wrong value is reported and its
    // key removed, and the result still tells whether the removal worked, so the caller can go on
    // with the rest of the field.
    if (tractament < 1 || tractament > 3) {
        MostraErrorTractamentVariable(clau, rel);
        return relcomu::EsborraValor(seccio, clau, rel) ? 1 : 0;
    }
    return relcomu::EscriuValor(seccio, clau, kTractamentsERelQx[tractament - 1], rel) ? 1 : 0;
}

char *PreparaTextSeparadorREL(const char *text)
{
    // The result belongs to the caller, who must free it. Null comes back for a null text and,
    // after a message, when memory runs out.
    if (!text) return nullptr;
    // The escapes are made in place and lengthen the text, so the block holds twice its length and
    // a little more; the same size is given to the escaping functions as their limit.
    size_t n = strlen(text), mida = 2 * n + 3;
    char *t = (char *)malloc(mida);
    if (!t) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    memcpy(t, text, n + 1);
    // One line end at the very end is dropped: "Rius\r\n" becomes "Rius", and a text that was just
    // a line end becomes empty. Earlier line ends stay and are turned into LF below, before the
    // escaping.
    if (n >= 2 && t[n - 2] == '\r' && t[n - 1] == '\n') t[n - 2] = 0;
    if (!t[0]) return t;
    ConverteixCRLFaLF(t);
    // HTML text is told by its opening tag, in either case, and has an escaping of its own.
    if (_strnicmp(t, "<html>", 6) == 0) EscapaTextREL(t, mida);
    else EscapaCaractersControl(t, mida);
    return t;
}

int EscriuSeparadorsCampAREL(const char *seccio, const char *rel, const METADADES_CAPA *md,
                             const TEXT_4_LLENGUES *separadors, int flags)
{
    // The keys of all the suffixes go first, with the bare one among them. Otherwise a language
    // that has lost its text, or whose suffix has changed, would keep its old separator. The
    // result is 0 on success and 1 on failure, the opposite of the field and table writers.
    static const char *const sufixos[] = {"", "_cat", "_spa", "_eng", "_alt"};
    for (const char *s : sufixos)
        if (!relcomu::EsborraValor(seccio, (std::string("-SEPARA-") + s).c_str(), rel)) {
            MostraMissatgeErrorId(40, rel);
            return 1;
        }
    // Null separators ask for the removal alone.
    if (!separadors) return 0;
    for (int l = 0; l < N_LLENGUES_TEXT; l++) {
        const char *sufix = DonaSufixIdiomaREL(md, l, flags & ESCRIU_REL_SUFIX_PRIMERA_LLENGUA);
        // A language without a suffix in this record, or without a text, is skipped; its key was
        // already removed above.
        if (!sufix || !separadors->text[l]) continue;
        char *t = PreparaTextSeparadorREL(separadors->text[l]);
        // The text is not null here, so a null answer means that memory ran out, which has already
        // been reported.
        if (!t) return 1;
        bool be = relcomu::EscriuValor(seccio, (std::string("-SEPARA-") + sufix).c_str(), t, rel);
        free(t);
        if (!be) {
            MostraMissatgeErrorId(40, rel);
            return 1;
        }
    }
    return 0;
}

int EscriuGeometriaITopologiaAREL(const void *descriptor, uint8_t tipus, const char *rel)
{
    // The section is rebuilt from nothing, so a field that has lost its role leaves no key behind.
    // With a null descriptor the work ends after this removal. The result is 0 on success.
    if (!relcomu::EsborraValor(SECCIO_GEOMETRIA_I_TOPOLOGIA, nullptr, rel)) return 1;
    if (!descriptor) return 0;
    // The roles and names of the fields: a DBF's fields, or the columns of an ODBC table's query.
    std::vector<std::pair<uint8_t, const char *>> camps;
    if (tipus == BD_DBF) {
        const BDXP *b = (const BDXP *)descriptor;
        for (uint32_t i = 0; i < b->ncamps; i++) camps.push_back({b->Camp[i].TipusCampGeoTopo, b->Camp[i].NomCamp});
    } else if (tipus == BD_ODBC) {
        const BDODBC *o = (const BDODBC *)descriptor;
        // Only the first query of the ODBC table describes its columns; without it the list stays
        // empty and so does the section.
        const TAULA_ODBC *t = o->NConsultesSQL && o->consultes ? o->consultes[0].descripcio : nullptr;
        for (int32_t i = 0; t && i < t->ncamps; i++) camps.push_back({t->camp[i].TipusCampGeoTopo, t->camp[i].NomCamp});
    }
    for (const auto &[codi, nom] : camps) {
        // Codes 0 and 1 get no key here, nor does a field without a name.
        if (codi == 0 || codi == 1 || !nom) continue;
        int fila = DonaIndexRolGeoTopo(codi);
        if (fila < 0 || !TaulaRolsGeoTopo[fila].clau) continue;
        // The key comes from the role and the value is the field's name, so when two fields share
        // a role the later one replaces the earlier.
        if (!relcomu::EscriuValor(SECCIO_GEOMETRIA_I_TOPOLOGIA, TaulaRolsGeoTopo[fila].clau, nom, rel)) return 1;
    }
    return 0;
}

int EsborraLlistaIndexadaDeREL(const char *seccio, const char *clau_index, const char *prefix_clau, const char *rel,
                               const char *prefix_seccio)
{
    uint32_t n = 0;
    // The items are found by the prefix of their keys and not through the index key, so an item
    // that the index no longer lists is removed too.
    char **claus = DonaLlistaClausINI(rel, seccio, &n);
    std::vector<std::string> noms;
    for (uint32_t k = 0; claus && k < n; k++)
        if (strncmp(claus[k], prefix_clau, strlen(prefix_clau)) == 0) noms.push_back(claus[k]);
    AlliberaLlistaClausINI(claus);
    if (!noms.empty()) {
        uint32_t ns = 0;
        char **seccions = DonaLlistaSeccionsINI(rel, &ns);
        std::vector<std::string> totes;
        // The names are copied before anything is erased, because the loop below removes sections
        // from the very REL that was listed.
        for (uint32_t k = 0; seccions && k < ns; k++) totes.push_back(seccions[k]);
        AlliberaLlistaSeccionsINI(seccions);
        for (const std::string &clau : noms) {
            std::string valor = relcomu::Valor(rel, seccio, clau.c_str());
            if (valor.size() > 511) valor.resize(511);
            if (!valor.empty()) {
                std::string s = std::string(prefix_seccio) + valor;
                for (const std::string &nom : totes) {
                    // An item named "A" with prefix "TAULA_" takes the section "TAULA_A" and its
                    // parts such as "TAULA_A:CODI", but not "TAULA_AB": the character after the
                    // match must be ':'.
                    bool es = _stricmp(nom.c_str(), s.c_str()) == 0 ||
                              (nom.size() > s.size() && _strnicmp(nom.c_str(), s.c_str(), s.size()) == 0 &&
                               nom[s.size()] == ':');
                    // The list of names was taken beforehand, so a section in it may already have
                    // gone with a nested join.
                    if (!es || !HiHaSeccioINI(nom.c_str(), rel)) continue;
                    // A field section can hold joins of its own. They are removed before the
                    // section, since their keys are what leads to the sections of the joined
                    // tables.
                    if (EsborraLlistaIndexadaDeREL(nom.c_str(), "IndexsJoinTaula", "JoinTaula_", rel, "TAULA_")) return 1;
                    relcomu::EsborraValor(nom.c_str(), nullptr, rel);
                }
            }
            relcomu::EsborraValor(seccio, clau.c_str(), rel);
        }
    }
    // The index goes even when no item was found, so that an index without items is not left.
    relcomu::EsborraValor(seccio, clau_index, rel);
    return 0;
}

int EscriuLlistaIndexadaAREL(const char *seccio, const char *clau_index, const char *prefix_clau, const char *rel,
                             uint32_t n, void *llista, size_t mida, ptrdiff_t offset_clau, ptrdiff_t offset_nom,
                             ptrdiff_t offset_salt, METADADES_CAPA *md, int flags, const char *prefix_seccio,
                             FUNCIO_ESCRIU_ELEMENT_REL funcio)
{
    // Elements that take part are gathered first, so that checking, erasing and writing work on
    // the same set. For instance, key "K" with name "Rius" and the join prefixes gives
    // "IndexsJoinTaula=K", "JoinTaula_K=Rius" and the section "TAULA_Rius". The result is 0 on
    // success.
    std::vector<void *> elements;
    for (uint32_t k = 0; llista && k < n; k++) {
        void *e = (char *)llista + k * mida;
        // A non-zero byte at this offset leaves the element out of the REL. Joins use it for
        // tables that carry a hierarchy level.
        if (offset_salt != SENSE_OFFSET_SALT && *((uint8_t *)e + offset_salt)) continue;
        for (ptrdiff_t offset : {offset_clau, offset_nom}) {
            char **t = Membre(e, offset);
            // A missing key or name is made up and left in the caller's element, so the next write
            // finds the same one. The number is the place in the whole list, counting skipped
            // elements: the third gets 3 even when the second was left out.
            if (*t) continue;
            *t = TextElementFet(k + 1, seccio);
            if (!*t) {
                MostraMissatgeErrorId(264);
                return 1;
            }
        }
        elements.push_back(e);
    }
    // A key holding the list's separator or "=", or a name holding "]", would read back as other items
    // or another section: the list is refused before anything of the old one goes.
    for (void *e : elements) {
        const char *clau = *Membre(e, offset_clau), *nom = *Membre(e, offset_nom);
        if (strpbrk(clau, ",=") || strchr(nom, ']')) {
            bool per_clau = strpbrk(clau, ",=") != nullptr;
            MostraMissatgeErrorId(398, per_clau ? clau : nom, per_clau ? clau_index : (std::string(prefix_clau) + clau).c_str(),
                                  seccio, rel);
            return 1;
        }
    }
    if (EsborraLlistaIndexadaDeREL(seccio, clau_index, prefix_clau, rel, prefix_seccio)) return 1;
    // An empty list is a valid request, and it ends with the old items removed.
    if (elements.empty()) return 0;
    std::string index;
    // The keys are joined with commas in list order, without one at the start: "A" and "B" give
    // "A,B".
    for (void *e : elements) index += (index.empty() ? "" : ",") + std::string(*Membre(e, offset_clau));
    if (!relcomu::EscriuValor(seccio, clau_index, index.c_str(), rel)) {
        MostraMissatgeErrorId(40, rel);
        return 1;
    }
    for (void *e : elements)
        if (!relcomu::EscriuValor(seccio, (std::string(prefix_clau) + *Membre(e, offset_clau)).c_str(), *Membre(e, offset_nom), rel)) {
            MostraMissatgeErrorId(40, rel);
            return 1;
        }
    // The sections come last, once the index and the names that lead to them are written. The
    // callback returns 0 on failure, unlike this function, and it is left to report its own error.
    for (void *e : elements)
        if (!funcio((std::string(prefix_seccio) + *Membre(e, offset_nom)).c_str(), e, rel, md, flags)) return 1;
    return 0;
}

namespace {

// The ODBC column's own type keys.
bool EscriuTipusCampODBC(const char *F, const CAMP_ODBC *o, const char *rel)
{
    char dbf = TipusDBFDeTipusSQL(o);
    // The display size is kept for these four DBF types; for another type a null value is passed
    // in its place.
    bool mida = dbf == 'C' || dbf == 'D' || dbf == 'L' || dbf == 'N';
    bool original = o->TipusOriginal && o->TipusOriginal[0];
    // The writes are chained, so the first failure stops the rest and the caller shows a single
    // message.
    return relcomu::EscriuValor(F, "Tipus", FormataText("%hd", o->TipusDadesSQL).c_str(), rel) &&
           relcomu::EscriuValor(F, "Precisio", FormataText("%ld", (long)o->precisio).c_str(), rel) &&
           relcomu::EscriuValor(F, "Escala", FormataText("%hd", o->escala).c_str(), rel) &&
           relcomu::EscriuValor(F, "Escala_Original", FormataText("%hd", o->EscalaOriginal).c_str(), rel) &&
           relcomu::EscriuValor(F, "Nullable", FormataText("%hd", o->nullable).c_str(), rel) &&
           relcomu::EscriuValor(F, "Display_Size", mida ? FormataText("%ld", (long)o->Display_Size).c_str() : nullptr, rel) &&
           relcomu::EscriuValor(F, "TipusOriginal", original ? o->TipusOriginal : nullptr, rel);
}

// A field section written from a DBF field record; odbc, when given, is the ODBC column that the record
// mirrors, and gives the type keys and the default width.
int EscriuCampComu(const char *F, CAMP_BDXP *c, const CAMP_ODBC *odbc, BD_TAULA *bd, const char *rel,
                   METADADES_CAPA *md, int flags)
{
    const std::string qualitat = std::string(F) + ":QUALITY";
    // A field that carries a hierarchy level has its section emptied and skips the description
    // keys. Its quality, chosen width and joins are still written below. The function returns 1 on
    // success and 0 once a failure has been told.
    bool nivell = c->NivellJerarquic != 0;
    auto Falla = [&]() {
        MostraMissatgeErrorId(40, rel);
        return 0;
    };
    if (nivell) {
        if (!relcomu::EsborraValor(F, nullptr, rel)) return Falla();
    } else {
        // Type keys.
        if ((flags & ESCRIU_REL_COMPLET) && odbc) {
            if (!EscriuTipusCampODBC(F, odbc, rel)) return Falla();
        } else if (flags & ESCRIU_REL_COMPLET) {
            char t[16];
            snprintf(t, sizeof t, "%c", c->tipus);
            // Character is the type understood when the key is missing, so it is passed as null.
            // The width goes out for types C and N, and the decimals for an N field that has some:
            // an N of 8 with 2 decimals gives "N", "8" and "2".
            if (!relcomu::EscriuValor(F, "Tipus", c->tipus == 'C' ? nullptr : t, rel)) return Falla();
            snprintf(t, sizeof t, "%u", c->BytesPerCamp);
            if (!relcomu::EscriuValor(F, "Mida", c->tipus == 'C' || c->tipus == 'N' ? t : nullptr, rel)) return Falla();
            snprintf(t, sizeof t, "%d", c->decimals);
            if (!relcomu::EscriuValor(F, "Decimals", c->tipus == 'N' && c->decimals ? t : nullptr, rel)) return Falla();
        }
        // The separator writer reports its own errors, so this return does not go through Falla,
        // which would show a second message.
        if (EscriuSeparadorsCampAREL(F, rel, md, &c->separador, flags)) return 0;
        static const char *const sufixos[] = {"", "_cat", "_spa", "_eng", "_alt"};
        // As with the separators, every suffix is cleared first, so a description that is now
        // empty does not survive from an earlier write.
        for (const char *s : sufixos)
            if (!relcomu::EsborraValor(F, (std::string("descriptor") + s).c_str(), rel)) return Falla();
        for (int l = 0; l < N_DESCRIPCIONS_CAMP; l++) {
            const char *sufix = DonaSufixIdiomaREL(md, l, flags & ESCRIU_REL_SUFIX_PRIMERA_LLENGUA);
            if (!sufix || !c->DescripcioCamp[l][0]) continue;
            if (!relcomu::EscriuValor(F, (std::string("descriptor") + sufix).c_str(), c->DescripcioCamp[l], rel)) return Falla();
        }
        if (!relcomu::EscriuValor(F, "URIDef", c->DefinicioURL && c->DefinicioURL[0] ? c->DefinicioURL : nullptr, rel)) return Falla();
        // Only two states are written, "0" for a hidden field and "2" for CAMP_VISIBLE_4. The
        // others, a field with associated tables included, pass null.
        const char *visible = c->visible == CAMP_AMAGAT ? "0" : c->visible == CAMP_VISIBLE_4 ? "2" : nullptr;
        if (!relcomu::EscriuValor(F, "visible", visible, rel)) return Falla();
        char t[32];
        snprintf(t, sizeof t, "%u", c->simbolitzable);
        if (!relcomu::EscriuValor(F, "simbolitzable", c->simbolitzable == 1 ? nullptr : t, rel)) return Falla();
        uint8_t defecte = uint8_t(TractamentVariablePerDefecte(c->tipus));
        bool rol = c->TipusCampGeoTopo != 0;
        // 0 means that no treatment was set, so the default for the field's type is used from here
        // on.
        uint8_t tractament = c->TractamentVariable ? c->TractamentVariable : defecte;
        if (rol) {
            // A field with a geometry or topology role takes its treatment from the role, so a key
            // of its own is removed.
            if (!relcomu::EsborraValor(F, "TractamentVariable", rel)) return Falla();
        } else if (!EscriuTractamentVariable(F, "TractamentVariable", rel, defecte, tractament, 0)) {
            return Falla();
        }
        // Hyperlink and embedded content on a character field that is not categorical: asked.
        struct Pregunta {
            uint32_t *flag;
            int pregunta, explicacio;
        } preguntes[] = {{&c->EsHipervincle, 9260, 9261}, {&c->EsContingutIncrustat, 9317, 9318}};
        for (const Pregunta &p : preguntes) {
            // A question needs a character field with the flag set, a treatment that is not
            // categorical and a known table. Without bd nobody is asked and the flag is written as
            // it stands.
            if (!(c->tipus == 'C' && *p.flag && tractament != TRACTAMENT_VARIABLE_CATEGORIC && bd)) continue;
            if (PreguntaCampNoCategoric(bd, c, tractament, p.pregunta, p.explicacio) == IDYES) {
                // Yes changes the record in memory as well as the REL, and No clears the flag
                // before its key is written below. For an ODBC column these changes are made on
                // the mirror and copied back by EscriuCampAREL.
                c->TractamentVariable = TRACTAMENT_VARIABLE_CATEGORIC;
                if (!rol && !EscriuTractamentVariable(F, "TractamentVariable", rel, defecte,
                                                      TRACTAMENT_VARIABLE_CATEGORIC, 0))
                    return Falla();
            } else {
                *p.flag = 0;
            }
        }
        snprintf(t, sizeof t, "%u", c->EsHipervincle);
        if (!relcomu::EscriuValor(F, "EsHipervincle", c->EsHipervincle ? t : nullptr, rel)) return Falla();
        snprintf(t, sizeof t, "%u", (unsigned)c->CampDescHipervincle);
        // The field that describes the link is written only for a hyperlink, and -1 means that
        // there is none.
        if (!relcomu::EscriuValor(F, "CampDescHipervincle", c->EsHipervincle && c->CampDescHipervincle != -1 ? t : nullptr, rel))
            return Falla();
        snprintf(t, sizeof t, "%u", c->EsContingutIncrustat);
        if (!relcomu::EscriuValor(F, "EsContingutIncrustat", c->EsContingutIncrustat ? t : nullptr, rel)) return Falla();
        snprintf(t, sizeof t, "%u", c->EsExpressio);
        if (!relcomu::EscriuValor(F, "EsExpressio", c->tipus == 'C' && c->EsExpressio ? t : nullptr, rel)) return Falla();
        // Units, by the treatment the field had before the questions.
        bool qc = tractament == TRACTAMENT_VARIABLE_QC;
        uint8_t codi = c->TipusCampGeoTopo;
        // A field without a role can have units, and so can one with these three role codes; for
        // other roles the units are withheld.
        bool mesura = codi == 0 || codi == 6 || codi == 12 || codi == 14;
        // Empty units are as unknown as "?": the reader gives "?" back for both.
        bool unitats = qc && c->unitats[0] && strcmp(c->unitats, "?") != 0 && mesura;
        // For a treatment that is not continuous the units count as empty, whatever the record
        // still holds.
        const char *U = qc ? c->unitats : "";
        snprintf(t, sizeof t, "%u", c->MostrarUnitats);
        // A null here means that the reader's default is right. Without a role, units "m" shown
        // give null and units "m" hidden give "0". With a role and units, the default follows the
        // field's type: shown when that type is continuous by default, hidden otherwise. A role
        // without units writes the value as it is.
        const char *mostrar;
        if (!rol && !U[0]) mostrar = nullptr;
        else if (rol && !U[0]) mostrar = t;
        else if (rol)
            // The reader takes the key before the role gives its treatment: without it, a field of a
            // treatment that has no units by default (a character field) shows none.
            mostrar = c->MostrarUnitats == (defecte == TRACTAMENT_VARIABLE_QC ? 1 : 0) ? nullptr : t;
        else mostrar = c->MostrarUnitats == 1 ? nullptr : t;
        // Units taken from another REL are that REL's: the keys stay as this REL has them.
        if (!c->MarcaUnitats && (!relcomu::EscriuValor(F, "unitats", unitats ? c->unitats : nullptr, rel) ||
                                 !relcomu::EscriuValor(F, "MostrarUnitats", mostrar, rel)))
            return Falla();
    }
    if (EscriuQualitat(&c->qualitat, qualitat.c_str(), rel) != 0) return Falla();
    // A width of 0 was never chosen: the field shows at its default width.
    uint32_t defecte_ample = odbc ? CalculaAmpladaVisualitzacioCampODBC(odbc) : CalculaAmpladaVisualitzacioCamp(c);
    // A width equal to the calculated default is not written either, so such a field keeps
    // following the default.
    if (c->AmpleDesitjat && c->AmpleDesitjat != defecte_ample) {
        char t[16];
        snprintf(t, sizeof t, "%d", c->AmpleDesitjat);
        if (!relcomu::EscriuValor(F, "AmpleVisualitzacio", t, rel)) return Falla();
        // The width just written becomes the reference one; for an ODBC column EscriuCampAREL
        // copies it back.
        c->AmpleDesitjatOriginal = c->AmpleDesitjat;
    }
    // Joins: the field's associated tables, without the trailing temporary ones.
    uint32_t n = c->visible == CAMP_AMB_TAULES_ASSOCIADES ? c->NTaulesAssociades : 0;
    // Three tables with a temporary one at the end leave n at 2. A field without associated tables
    // has n at 0, and the list writer below then just removes the old joins. The loop is for DBF
    // records; an ODBC column keeps its full count.
    while (n > 0 && !odbc) {
        const BDXP *b = DonaBDXPDeBD(&c->TaulesAssociades[n - 1]);
        if (!b || !b->EsTaulaTemporal) break;
        n--;
    }
    for (uint32_t k = 0; k < n && !odbc; k++) {
        const BDXP *b = DonaBDXPDeBD(&c->TaulesAssociades[k]);
        if (b && b->EsTaulaTemporal) {
            // A temporary table before a lasting one breaks the expected order. The internal error
            // is told and the joins in the REL are left as they were, but the field counts as
            // written, so the rest of the table goes on.
            std::string m = FormataMissatge(486, (long)__LINE__, kModulERelQx) + Text(508);
            MostraMissatgeError(m.c_str());
            return 1;
        }
    }
    // The joined tables are written into this same REL, which has already been checked, so the
    // check is not repeated for them. At the series level the full rewrite is switched off, which
    // keeps the keys that those sections already have.
    int f = (flags | ESCRIU_REL_JA_COMPROVAT) & ~(EsNivellSerie(md) ? ESCRIU_REL_COMPLET : 0);
    if (EscriuLlistaIndexadaAREL(F, "IndexsJoinTaula", "JoinTaula_", rel, n, c->TaulesAssociades, sizeof(BD_TAULA),
                                 offsetof(BD_TAULA, alies_join), offsetof(BD_TAULA, alies),
                                 nivell ? (ptrdiff_t)offsetof(BD_TAULA, NivellJerarquic) : SENSE_OFFSET_SALT, md, f,
                                 "TAULA_", EscriuElementTaulaAREL))
        return 0;
    return 1;
}

// The DBF mirror of an ODBC column: its documentation members, borrowed, so that the DBF field writer
// writes them; nothing of the mirror is released.
void MirallCampODBC(const CAMP_ODBC &o, CAMP_BDXP *c)
{
    // The defaults go in first, so that members with no counterpart in the ODBC column have a
    // defined value.
    InicialitzaCampBDXP(c);
    CopiaCadenaAcotada(c->NomCamp, o.NomCamp ? o.NomCamp : "", sizeof c->NomCamp);
    // The equivalent DBF type lets the shared writer choose the default treatment and decide on
    // the questions as it would for a DBF field.
    c->tipus = TipusDBFDeTipusSQL(&o);
    c->BytesPerCamp = DonaAmpladaCampODBC(&o);
    for (int l = 0; l < N_DESCRIPCIONS_CAMP && l < N_LLENGUES_TEXT; l++)
        CopiaCadenaAcotada(c->DescripcioCamp[l], o.descripcio.text[l] ? o.descripcio.text[l] : "",
                           sizeof c->DescripcioCamp[l]);
    // The separators, like the definition and the tables further down, are copied as pointers. The
    // mirror must not outlive the column, and what the writer stores in a joined table reaches the
    // real one.
    c->separador = o.separador;
    c->DefinicioURL = o.DefinicioURL;
    c->visible = o.visible;
    c->simbolitzable = o.simbolitzable;
    c->CampDescHipervincle = o.CampDescHipervincle;
    c->EsHipervincle = o.hipervincle;
    c->EsContingutIncrustat = o.ContingutIncrustat;
    c->EsExpressio = o.expressio;
    c->NivellJerarquic = o.NivellJerarquic;
    c->NTaulesAssociades = o.NTaulesAssociades;
    c->TaulesAssociades = o.TaulesAssociades;
    c->TractamentVariable = o.TractamentVariable;
    memcpy(c->unitats, o.unitats, sizeof c->unitats);
    c->MostrarUnitats = o.MostrarUnitats;
    c->qualitat = o.qualitat;
    c->AmpleDesitjat = o.AmpleDesitjat;
    c->AmpleDesitjatOriginal = o.AmpleDesitjatOriginal;
    c->TipusCampGeoTopo = o.TipusCampGeoTopo;
}

} // namespace

int EscriuCampAREL(const char *F, void *registre, BD_TAULA *bd, const char *rel, METADADES_CAPA *md, int flags)
{
    // The record is a CAMP_ODBC for an ODBC table and a CAMP_BDXP otherwise. A null table is taken
    // as DBF, so a caller without a table must pass a DBF field record.
    if (bd && bd->TipusBD == BD_ODBC) {
        CAMP_ODBC *o = (CAMP_ODBC *)registre;
        CAMP_BDXP c;
        MirallCampODBC(*o, &c);
        int r = EscriuCampComu(F, &c, o, bd, rel, md, flags);
        // What the questions and the width changed goes back to the column.
        o->TractamentVariable = c.TractamentVariable;
        o->hipervincle = c.EsHipervincle;
        o->ContingutIncrustat = c.EsContingutIncrustat;
        o->AmpleDesitjatOriginal = c.AmpleDesitjatOriginal;
        return r;
    }
    if (bd && bd->TipusBD != BD_DBF) {
        // Other kinds of table have no field record that could be written here; the call fails
        // after the message.
        MostraNoDisponibleEncara("EscriuCampAREL");
        return 0;
    }
    return EscriuCampComu(F, (CAMP_BDXP *)registre, nullptr, bd, rel, md, flags);
}

namespace {

// The keys that name a geodatabase layer's context: its connection description (ArcSDE), table, and identifier
// column or raster id. false after the message.
bool EscriuClausCapaBDAREL(const char *S, const ORIGEN_BD_ESPACIAL *o, const char *rel, bool raster)
{
    CLAUS_REL_BD_ESPACIAL claus{};
    // The keys are the context's module's to give, through the methods it left in the source.
    if (!o->metodes) {
        MostraNoDisponibleEncara("EscriuTaulaAREL");
        return false;
    }
    // A non-zero answer means that the keys could not be had. No message is added here for that
    // case.
    if (o->metodes->DonaClausREL(o->context, &claus)) return false;
    const std::string error40 = FormataMissatge(40, rel);
    const bool sde = o->tipus == ORIGEN_BD_ESPACIAL_SDE;
    // Oracle Spatial's data source is named too: a REL written anew would not open its layer without it.
    if (claus.NomFitxer && !EsTextBlanc(claus.NomFitxer) &&
        !relcomu::EscriuValor(S, "NomFitxer", RelatiuERelQx(rel, claus.NomFitxer).c_str(), rel))
        return AcabaEscriuTaula(0, error40) != 0;
    // The helper shows the message and returns the 0 it was given, so the comparison makes the
    // result false.
    if (!relcomu::EscriuValor(S, "Taula", claus.Taula ? claus.Taula : "", rel)) return AcabaEscriuTaula(0, error40) != 0;
    // An ArcSDE raster is identified by its number. The other layers are identified by their
    // relational column, when the source gives one.
    if (sde && raster) {
        char id[16];
        snprintf(id, sizeof id, "%ld", (long)claus.IdRaster);
        if (!relcomu::EscriuValor(S, "RasterId", id, rel)) return AcabaEscriuTaula(0, error40) != 0;
    } else if (claus.AssociatRel && !EsTextBlanc(claus.AssociatRel) &&
               !relcomu::EscriuValor(S, "AssociatRel", claus.AssociatRel, rel))
        return AcabaEscriuTaula(0, error40) != 0;
    return true;
}

// A table that has a REL of its own is named by its REL and written into it as its main table.
int EscriuRELPropi(const char *S, BD_TAULA *bd, const char *rel, METADADES_CAPA *md, int flags)
{
    // The name of the own REL is copied, so it does not depend on the table record while that
    // record is being written.
    std::string propi = bd->NomREL;
    // In the naming REL, NomFitxer points to the own REL instead of the data file; the table's
    // fields are described there and not here.
    if (!relcomu::EscriuValor(S, "NomFitxer", RelatiuERelQx(rel, propi.c_str()).c_str(), rel))
        return AcabaEscriuTaula(0, FormataMissatge(40, rel));
    // With this flag an own REL that already exists is left alone, and the reference just written
    // is enough.
    if (Existeix(propi.c_str()) && (flags & ESCRIU_REL_ASSOCIADES_NOMES_NOVES)) return 1;
    // A REL named by this one is written only inside this REL's folder: a name read from a file
    // never leads a write elsewhere.
    if (!DinsCarpetaDeREL(rel, propi.c_str())) return 1;
    // The same table is written again, now as the main one of its own file. The flag for a checked
    // REL was cleared by EscriuTaulaAREL, so this other file gets its own test of whether it can
    // be written.
    int r = EscriuTaulaAREL(SECCIO_TAULA_PRINCIPAL, bd, propi.c_str(), md, flags);
    if (!r) return 0;
    // An own REL is a file of its own: it is put on disk now, and a failure there fails the write.
    return DesaIOblidaREL(propi.c_str()) ? 1 : 0;
}

// The connection keys of an ODBC table: its data source and its table or query, and with a full rewrite
// the connection's description and the record count.
bool EscriuConnexioODBCAREL(const char *S, const BDODBC *o, const char *rel, int flags, std::string *error)
{
    char font[MAX_PATH * 4];
    // On failure the buffer holds the text of the error instead of the data source, and that text
    // is handed to the caller to show.
    if (DonaTextFontDadesODBC(font, o) != 0) {
        *error = font;
        return false;
    }
    *error = FormataMissatge(40, rel);
    const char *taula = DonaNomTaulaConsultaODBC(o);
    if (!relcomu::EscriuValor(S, "NomFitxer", RelatiuERelQx(rel, font).c_str(), rel) || !relcomu::EscriuValor(S, "Taula", taula, rel)) return false;
    if (!(flags & ESCRIU_REL_COMPLET)) return true;
    // The full rewrite has already set this key to "1"; with no connection to describe it is put
    // back to "0".
    if (!o->connexions || !o->Num_Connec) return relcomu::EscriuValor(S, "DescritaAlREL", "0", rel);
    const CONNEXIO_ODBC &c = o->connexions[0];
    // An absent or empty value counts as success and leaves its key untouched, so the chain below
    // goes on.
    auto Opcional = [&](const char *clau, const char *valor) { return !valor || !valor[0] || relcomu::EscriuValor(S, clau, valor, rel); };
    // The delimiter goes out between double quotes, so a backquote is written as "`".
    std::string delimitador = std::string("\"") + c.DelimitadorCampSQL + "\"";
    if (!relcomu::EscriuValor(S, "DescritaAlREL", "1", rel) || !Opcional("DBMS_Nom", c.DBMS_Nom) || !Opcional("DB_Nom", c.DB_Nom) ||
        !Opcional("Usuari", c.Usuari) ||
        !relcomu::EscriuValor(S, "Versio_ODBC_suportada", FormataText("%d", (int)c.Versio_ODBC_suportada).c_str(), rel) ||
        !relcomu::EscriuValor(S, "DelimitadorCampSQL", delimitador.c_str(), rel) ||
        !Opcional("SeparadorDecimal", c.SeparadorDecimal) || !Opcional("SeparadorMilers", c.SeparadorMilers))
        return false;
    if (o->NConsultesSQL && o->consultes && o->consultes[0].descripcio)
        return relcomu::EscriuValor(S, "nFitxes", FormataText("%u", o->consultes[0].descripcio->NRegistres).c_str(), rel);
    return true;
}

// The sections of an ODBC table; what EscriuTaulaAREL does for a DBF table, from the ODBC description.
int EscriuTaulaODBCAREL(const char *S, BD_TAULA *bd, const char *rel, METADADES_CAPA *md, int flags)
{
    const BDODBC *o = (const BDODBC *)bd->descriptor;
    TAULA_ODBC *t = o->NConsultesSQL && o->consultes ? o->consultes[0].descripcio : nullptr;
    const std::string error40 = FormataMissatge(40, rel);
    const bool principal = EsSeccio(S, SECCIO_TAULA_PRINCIPAL);
    // A missing description gives 0 fields, and the code below does not touch t unless n is above
    // 0.
    const uint32_t n = t && t->ncamps > 0 ? (uint32_t)t->ncamps : 0;
    if (principal) {
        // The identifiers are signed, and a negative one means none, so the sign is tested before
        // the comparison with the unsigned count. One out of range passes null.
        const char *id = t && t->IdGrafic >= 0 && (uint32_t)t->IdGrafic < n ? DonaNomCampBD(bd, t->IdGrafic, 0) : nullptr;
        if (!relcomu::EscriuValor(S, "IdGrafic", id, rel)) return AcabaEscriuTaula(0, error40);
        const char *ent = t && t->IdEntitat >= 0 && (uint32_t)t->IdEntitat < n ? DonaNomCampBD(bd, t->IdEntitat, 0) : nullptr;
        if (!relcomu::EscriuValor(S, "IdEntitat", ent, rel)) return AcabaEscriuTaula(0, error40);
    }
    const bool te_rel = bd->NomREL && bd->NomREL[0];
    // This comes after the identifiers and before the connection keys: an associated table with a
    // REL of its own needs only the reference here.
    if (te_rel && !principal) return EscriuRELPropi(S, bd, rel, md, flags);
    if (!relcomu::EscriuValor(S, "via", "ODBC", rel)) return AcabaEscriuTaula(0, error40);
    // A main ODBC table without a REL of its own is named here too: no DBF named after the REL can stand
    // for it, and a full rewrite removes the old keys first.
    std::string error;
    if (!EscriuConnexioODBCAREL(S, o, rel, flags, &error)) return AcabaEscriuTaula(0, error);
    const char *relacio = DonaNomTipusRelacio(bd->TipusRelacio);
    if (relacio && !relcomu::EscriuValor(S, "TipusRelacio", relacio, rel)) return AcabaEscriuTaula(0, error40);
    // The relational field links a table to the one that joins it, so a main table gets it only
    // when it has a REL of its own. A field index past the end passes null.
    if (n > 0 && (!principal || te_rel)) {
        uint32_t r = DonaCampRelacionalBD(bd);
        if (!relcomu::EscriuValor(S, "AssociatRel", r < n ? DonaNomCampBD(bd, r, 0) : nullptr, rel)) return AcabaEscriuTaula(0, error40);
    }
    for (uint32_t i = 0; i < n; i++) {
        std::string nom = DonaNomCampBD(bd, i, 1);
        // A full rewrite also lists the columns in order, numbered from 1: the first is NomCamp_1.
        if ((flags & ESCRIU_REL_COMPLET) && !relcomu::EscriuValor(S, FormataText("%s%d", "NomCamp_", (int)i + 1).c_str(), nom.c_str(), rel))
            return AcabaEscriuTaula(0, error40);
        std::string F = std::string(S) + ":" + nom;
        // The field writer has already told its error, so the table ends here without a second
        // message.
        if (!EscriuCampAREL(F.c_str(), &t->camp[i], bd, rel, md, flags)) return 0;
    }
    if (principal && !TeFitxerRELPropi(rel)) EscriuGeometriaITopologiaAREL(o, BD_ODBC, rel);
    return 1;
}

// The first JPEG band file of the layer (in band order, over the record's band table when it has one)
// decides: a file written in strips carries the row index, and its layer needs REL version 5.0.
bool PrimeraBandaJPEGAmbIndex(const BD_TAULA *bd, const METADADES_CAPA *md)
{
    // The record's own band table is preferred; the table passed in is used when the record has
    // none with a descriptor.
    const BD_TAULA *t = md && md->taula.TipusBD == BD_BANDES && md->taula.descriptor ? &md->taula : bd;
    if (!t || t->TipusBD != BD_BANDES || !t->descriptor) return false;
    const BD_GENERICA *g = (const BD_GENERICA *)t->descriptor;
    for (uint32_t i = 0; g->banda && i < g->nBandes; i++) {
        const char *nom = g->banda[i].NomFitxer;
        if (!nom || !*nom) continue;
        char ext[9] = "";
        DonaExtensioFitxer(ext, sizeof ext, nom);
        // Bands without a name or with another extension are passed over, so a later JPEG band can
        // still decide.
        if (_stricmp(ext, "jpg") != 0 && _stricmp(ext, "jpeg") != 0) continue;
        FILE *f = ObreFitxer(nom, "rb");
        // A JPEG that cannot be opened also decides: the answer is false and later bands are not
        // tried.
        if (!f) return false;
        int element = CercaIndexFilesIMG(0, f, nullptr, 0, nullptr, nullptr);
        fclose(f);
        return element > 0;
    }
    return false;
}

} // namespace

int EscriuTaulaAREL(const char *S, BD_TAULA *bd, const char *rel, METADADES_CAPA *md, int flags)
{
    // A table that carries a hierarchy level is not written into this REL; that is a success, so
    // the caller's loop goes on.
    if (bd->NivellJerarquic) return 1;
    if (!(flags & ESCRIU_REL_JA_COMPROVAT) && !RELEscrivible(rel)) return 0;
    // The flag speaks for this REL alone. It is cleared so that an own REL reached from here,
    // which is another file, is checked in its turn.
    flags &= ~ESCRIU_REL_JA_COMPROVAT;
    const std::string error40 = FormataMissatge(40, rel);
    const bool principal = EsSeccio(S, SECCIO_TAULA_PRINCIPAL), bandes = EsSeccio(S, SECCIO_ATTRIBUTE_DATA);
    // A full rewrite removes the old sections of this table first; otherwise the sections of
    // fields that no longer exist would stay. The list is released on both ways out.
    if (flags & ESCRIU_REL_COMPLET) {
        uint32_t n = 0;
        char **seccions = DonaLlistaSeccionsAmbPrefix(rel, &n, S, 0);
        for (uint32_t k = 0; seccions && k < n; k++)
            if (!relcomu::EsborraValor(seccions[k], nullptr, rel)) {
                AlliberaLlistaCadenes(seccions, n);
                return AcabaEscriuTaula(0, error40);
            }
        AlliberaLlistaCadenes(seccions, n);
    }
    if (!relcomu::EscriuValor(S, "DescritaAlREL", flags & ESCRIU_REL_COMPLET ? "1" : nullptr, rel)) return AcabaEscriuTaula(0, error40);
    if (principal || bandes) {
        // The main table and the band section also mark the version of the REL: 4.3.0 as a rule,
        // and 5.0.0 when the first JPEG band holds a row index. Any variant left from before is
        // removed.
        VERSIO_SECCIO v{4, 3, 0};
        if (bandes && PrimeraBandaJPEGAmbIndex(bd, md)) v = VERSIO_SECCIO{5, 0, 0};
        if (!EscriuVersioASeccio(rel, "VERSIO", "", &v) || !relcomu::EsborraValor("VERSIO", "variant", rel))
            return AcabaEscriuTaula(0, FormataMissatge(851, rel));
    }
    // The shared steps are done by now, and the work divides by kind of table: ODBC, bands and,
    // further down, DBF.
    if (bd->TipusBD == BD_ODBC && bd->descriptor) return EscriuTaulaODBCAREL(S, bd, rel, md, flags);
    if (bandes && bd->TipusBD == BD_BANDES && bd->descriptor && !(bd->NomREL && bd->NomREL[0])) {
        // A band table is written by the band writer, which removes "via" as a DBF table's writer would.
        if (!relcomu::EsborraValor(S, "via", rel)) return AcabaEscriuTaula(0, error40);
        if (EscriuBDGenericaAREL((BD_GENERICA *)bd->descriptor, rel, md, flags)) return 0;
        // An ArcSDE raster column's bands live on the server: the section names its context.
        const ORIGEN_BD_ESPACIAL *o = md ? md->OrigenBDEspacial : nullptr;
        // The server keys are added after the band writer has finished, and only for an ArcSDE
        // source that has a context; other band layers keep the section without "via".
        if (EsCapaDeGeoDatabase(md) && o && o->tipus == ORIGEN_BD_ESPACIAL_SDE && o->context) {
            if (!relcomu::EscriuValor(S, "via", "SDE", rel)) return AcabaEscriuTaula(0, FormataMissatge(40, rel));
            if (!EscriuClausCapaBDAREL(S, o, rel, true)) return 0;
        }
        const char *relacio = DonaNomTipusRelacio(bd->TipusRelacio);
        if (relacio && !relcomu::EscriuValor(S, "TipusRelacio", relacio, rel)) return AcabaEscriuTaula(0, error40);
        return 1;
    }
    // What follows needs a DBF descriptor. A band table outside its own section, or one with a REL
    // of its own, also ends here with the message.
    if (bd->TipusBD != BD_DBF || !bd->descriptor) {
        MostraNoDisponibleEncara("EscriuTaulaAREL");
        return 0;
    }
    BDXP *b = DonaBDXPDeBD(bd);
    if (principal) {
        const char *id = b->IdGrafic < b->ncamps ? DonaNomCampBD(bd, b->IdGrafic, 0) : nullptr;
        if (!relcomu::EscriuValor(S, "IdGrafic", id, rel)) return AcabaEscriuTaula(0, error40);
        // This identifier is signed, and a negative value means that the table has none.
        const char *ent = b->IdEntitat >= 0 && (uint32_t)b->IdEntitat < b->ncamps ? b->Camp[b->IdEntitat].NomCamp : nullptr;
        if (!relcomu::EscriuValor(S, "IdEntitat", ent, rel)) return AcabaEscriuTaula(0, error40);
    }
    const bool te_rel = bd->NomREL && bd->NomREL[0];
    if (te_rel && !principal) return EscriuRELPropi(S, bd, rel, md, flags);
    // Access path.
    const char *via = "DBF_directe";
    // Only the main table of a geodatabase layer gets another access path, and then only if it has
    // no REL of its own, or has one that exists and describes more than a table. Source type 2
    // gives "ODBC_SDO"; another type, or no source, gives "SDE".
    if (principal && EsCapaDeGeoDatabase(md) && (!te_rel || (Existeix(bd->NomREL) && !EsRELNomesDeTaula(bd->NomREL))))
        via = md->OrigenBDEspacial && md->OrigenBDEspacial->tipus == 2 ? "ODBC_SDO" : "SDE";
    bool escriu_via = strcmp(via, "DBF_directe") != 0;
    if (!relcomu::EscriuValor(S, "via", escriu_via ? via : nullptr, rel)) return AcabaEscriuTaula(0, error40);
    // md needs no test here: the path differs from the direct one only when EsCapaDeGeoDatabase
    // has accepted the record, and it refuses a null.
    if (escriu_via && md->OrigenBDEspacial && md->OrigenBDEspacial->context) {
        const uint8_t tipus = md->OrigenBDEspacial->tipus;
        // The source's keys are written only when its type and the chosen path agree, either both
        // ArcSDE or both not; otherwise "via" stands without them.
        if ((tipus == ORIGEN_BD_ESPACIAL_SDE) == (strcmp(via, "SDE") == 0) &&
            !EscriuClausCapaBDAREL(S, md->OrigenBDEspacial, rel, false))
            return 0;
    }
    // A main table without its own REL leaves out the file name. With an own REL that exists and
    // describes more than a table, the name is left out too.
    if (!principal || te_rel) {
        if (!te_rel || !Existeix(bd->NomREL) || EsRELNomesDeTaula(bd->NomREL))
            if (!relcomu::EscriuValor(S, "NomFitxer", RelatiuERelQx(rel, b->NomFitxer).c_str(), rel)) return AcabaEscriuTaula(0, error40);
    }
    const char *relacio = DonaNomTipusRelacio(bd->TipusRelacio);
    if (relacio && !relcomu::EscriuValor(S, "TipusRelacio", relacio, rel)) return AcabaEscriuTaula(0, error40);
    if (b->ncamps > 0 && (!principal || te_rel)) {
        // An index past the last field means that there is no relational field, and null is
        // passed.
        uint32_t r = DonaCampRelacionalBD(bd);
        const char *nom = r < b->ncamps ? b->Camp[r].NomCamp : nullptr;
        if (!relcomu::EscriuValor(S, "AssociatRel", nom, rel)) return AcabaEscriuTaula(0, error40);
    }
    for (uint32_t i = 0; i < b->ncamps; i++) {
        // A field section is named after the table section and the field: table "TAULA_A" and
        // field "CODI" give "TAULA_A:CODI".
        std::string F = std::string(S) + ":" + DonaNomCampBD(bd, i, 1);
        if (!EscriuCampAREL(F.c_str(), &b->Camp[i], bd, rel, md, flags)) return 0;
    }
    // This section belongs to the whole REL, so associated tables do not write it. It is skipped
    // when the REL has another of its own.
    if (principal && !TeFitxerRELPropi(rel)) EscriuGeometriaITopologiaAREL(b, BD_DBF, rel);
    return 1;
}

int EscriuRELDeTaula(const char *rel, BD_TAULA *bd, int flags, METADADES_CAPA *md)
{
    // The result here is 0 or -1, unlike the 1 or 0 of EscriuTaulaAREL.
    if (!rel || !bd) return -1;
    if (!(flags & ESCRIU_REL_JA_COMPROVAT) && !RELEscrivible(rel)) return -1;
    flags &= ~ESCRIU_REL_JA_COMPROVAT;
    // The flag for the REL 1 form wins over everything else. Without it, the REL 4 form is used
    // when its flag is set or when the version to create is not 1.
    bool rel4 = (DonaVersioRELACrear() != 1 || (flags & ESCRIU_REL_FORMA_REL4)) && !(flags & ESCRIU_REL_FORMA_REL1);
    // The check has just been made or was vouched for by the caller, so the flag goes back in for
    // this one call.
    if (rel4) return EscriuTaulaAREL(SECCIO_TAULA_PRINCIPAL, bd, rel, md, flags | ESCRIU_REL_JA_COMPROVAT) ? 0 : -1;
    // The REL 1 form describes DBF tables only, so other kinds are refused before anything is
    // written.
    if (bd->TipusBD != BD_DBF) {
        std::string m = FormataText("%s\n%s: %s (REL 1)\n", Text(395).c_str(), Text(9001).c_str(), rel);
        MostraMissatgeError(m.c_str());
        return -1;
    }
    return EscriuREL1DeTaula(rel, bd);
}

int EscriuElementTaulaAREL(const char *seccio, void *element, const char *rel, METADADES_CAPA *md, int flags)
{
    // Gives the table writer the shape of the list callback; the element must be a BD_TAULA, as it
    // is in the join lists.
    return EscriuTaulaAREL(seccio, (BD_TAULA *)element, rel, md, flags);
}
