// ODBC tables in dataset file lists: the data source and database file of a REL section whose table lives
// in a database reached through ODBC, the file names held in that table's character fields, and the
// conversion of such a table into a DBF that travels with the dataset in place of its database.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/textcomu.h"
#include "metadata/odbc_dbf_exporta.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "general/temporal.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_taula.h"
#include "qxz/conjdades.h"
#include "qxz/conjdades_intern.h"
#include "qxz/conjdades_odbc.h"
#include "qxz/reubica.h"
#include "rel/versrel.h"

using namespace conjunt;

namespace {

// The copies come from strdup and must be released with free, as is done for the names and
// substitutes that the list holds.
char *CopiaConjdadesOdbc(const std::string &s) { return strdup(s.c_str()); }

// Setting the pointer to null allows a second call, and lets a null entry in substituts mean that
// the file has no substitute.
void Allibera(char **p)
{
    std::free(*p);
    *p = nullptr;
}

std::string ClauINI(const char *seccio, const char *clau, const char *fitxer)
{
    char b[kCami];
    LlegeixCadenaINI(seccio, clau, "", b, sizeof b, fitxer);
    return RetallaBlancs(b);
}

// The file on disk of a name that the list may open.
std::string FitxerDisc(const LLISTA_FITXERS_CONJUNT_DADES *l, const char *nom) { return Real(l, nom); }

// The separator is kept, so a file name can be appended directly: "d\a.mdb" gives "d\". A bare
// name gives an empty string.
std::string CarpetaConjdadesOdbc(const char *fitxer)
{
    std::string s = fitxer;
    size_t b = s.find_last_of("\\/");
    return b == std::string::npos ? std::string() : s.substr(0, b + 1);
}

bool Canvia(const char *antic, const char *nou, bool sense_cas)
{
    return sense_cas ? _stricmp(antic, nou) != 0 : std::strcmp(antic, nou) != 0;
}

// True as well for a null or empty list, so callers can return before they touch a file.
bool CapCanvi(const RENOMS_CAMPS_ODBC *r, bool sense_cas)
{
    for (uint32_t i = 0; r && i < r->n; i++)
        if (Canvia(r->antics[i], r->nous[i], sense_cas)) return false;
    return true;
}

// A free name in the temporary folder (empty when none could be made).
std::string Temporal(const char *prefix, const char *extensio)
{
    char *t = DonaNomFitxerTemporal(prefix, extensio);
    std::string s = t ? t : "";
    std::free(t);
    return s;
}

const char *Hi(const char *p) { return p ? "!=" : "=="; }

// Shows which of the five parts of the origin were null, to tell the user which combination was
// not accepted.
void MostraOrigenNoAdmes(const char *d, const char *f, const char *s, const char *r, const char *e, bool nomes_dbf)
{
    std::string no = FormataMissatge(508);
    std::string text = FormataText("nom_dsn%sNULL, nom_fitxer%sNULL, sentencia_sql%sNULL, directori%sNULL, "
                                   "extensions%sNULL\n%s",
                                   Hi(d), Hi(f), Hi(s), Hi(r), Hi(e), no.c_str());
    if (nomes_dbf) text += " Only DBF transformation allowed.";
    MostraMissatgeError(text.c_str());
}

} // namespace

// Works in place and keeps the length. A null text is accepted.
void SubstitueixCaractersNoValidsNom(char *text, char substitut)
{
    for (char *p = text; p && *p; p++)
        if (!EsCaracterValidNomFitxer(static_cast<unsigned char>(*p))) *p = substitut;
}

// Goes through the installed ODBC drivers for the one with exactly this description. The output
// must be null on entry, since a non-null value stops the search from filling it. A result of 0
// with the output still null means that the driver was not found or states no extensions. The
// caller frees the text.
int DonaExtensionsControladorODBC(char **extensions, const char *controlador)
{
    BDODBC *bd = nullptr;
    if (!CreaBDODBC(&bd)) return 1;
    int resultat = 0;
    for (;;) {
        SQLCHAR descripcio[512] = "", atributs[512] = "";
        SQLSMALLINT ld = 0, la = 0;
        SQLRETURN r = SQLDrivers(bd->entorn, SQL_FETCH_NEXT, descripcio, sizeof descripcio, &ld, atributs,
                                 sizeof atributs, &la);
        if (r == SQL_NO_DATA) break;
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
            MostraCodiRetornODBC(r);
            MostraDiagnosticODBC(bd->entorn, nullptr, nullptr);
            resultat = 1;
            break;
        }
        // After a match the loop still runs on until SQL_NO_DATA ends the enumeration.
        if (std::strcmp(reinterpret_cast<const char *>(descripcio), controlador) != 0 || *extensions) continue;
        // The attributes come as texts each ended by a NUL, one more NUL at the end.
        atributs[sizeof atributs - 1] = 0;
        const char *fi = reinterpret_cast<const char *>(atributs) + sizeof atributs - 1;
        // The empty text marks the end of the attributes. "FileExtns=*.dbf" is matched on its
        // first ten characters and yields "*.dbf".
        for (const char *a = reinterpret_cast<const char *>(atributs); a < fi && *a; a += std::strlen(a) + 1)
            if (std::strncmp(a, "FileExtns=", 10) == 0) {
                *extensions = strdup(a + 10);
                break;
            }
    }
    AlliberaBDODBC(bd);
    return resultat;
}

// Can be called on an origin that is partly filled or already released, since each pointer is null
// or owned.
void AlliberaOrigenODBC(ORIGEN_ODBC *o)
{
    for (char **p : {&o->d, &o->f, &o->r, &o->e, &o->t, &o->s}) Allibera(p);
}

// Fills the origin from the section's NomFitxer and Taula: d gets a data source, f a database
// file, r a folder, and the table goes to s, f or t according to its form. On failure it shows a
// message, returns 1 and leaves the fields null. On success the caller releases them with
// AlliberaOrigenODBC.
int LlegeixOrigenODBC(ORIGEN_ODBC *o, int amb_extensions, const char *seccio, const char *rel,
                      const TAULA_REUBICACIO *taula)
{
    *o = ORIGEN_ODBC{};
    char nom[kCami];
    LlegeixCadenaINI(seccio, "NomFitxer", "", nom, sizeof nom, rel);
    // Keeps the name as written for the error message, because the normalisation works on the
    // buffer itself.
    std::string valor = nom;
    if (!nom[0] || Es(Extensio(nom), {"rel"}) || NormalitzaReferenciaFitxer(nom, rel) != 0) {
        MostraMissatgeErrorId(398, valor.c_str(), "NomFitxer", seccio, rel);
        return 1;
    }
    std::string candidat = DonaFitxerReal(nom, taula);
    char curt[kCami];
    char *llarg = nullptr;
    // The value arrives either in the fixed buffer or in an allocated text, which is preferred
    // when present and freed once copied.
    GPPS_QL(seccio, "Taula", "", curt, sizeof curt, rel, &llarg);
    std::string t = llarg ? llarg : curt;
    std::free(llarg);
    if (RetallaBlancs(t).empty()) {
        MostraMissatgeErrorId(397, "Taula", seccio, rel);
        return 1;
    }
    bool sense_fitxer = false;
    if (Es(Extensio(candidat.c_str()), {"dsn"})) {
        o->d = CopiaConjdadesOdbc(candidat);
        candidat.clear();
        // A data source that names a server has no file to list. Otherwise DBQ is tried and then
        // DefaultDir, and with neither the origin is left without a file or folder.
        std::string servidor = ClauINI("ODBC", "SERVER", o->d);
        if (!servidor.empty()) {
            sense_fitxer = true;
        } else {
            const char *clau = "DBQ";
            std::string v = ClauINI("ODBC", "DBQ", o->d);
            if (v.empty()) {
                clau = "DefaultDir";
                v = ClauINI("ODBC", "DefaultDir", o->d);
            }
            if (v.empty()) {
                sense_fitxer = true;
            } else {
                char b[kCami];
                CopiaCadenaAcotada(b, v.c_str(), sizeof b);
                if (NormalitzaReferenciaFitxer(b, rel) != 0) {
                    MostraMissatgeErrorId(398, v.c_str(), clau, "ODBC", o->d);
                    // The data source name is already stored by now, so this exit has to release
                    // it.
                    AlliberaOrigenODBC(o);
                    return 1;
                }
                candidat = DonaFitxerReal(b, taula);
            }
        }
    }
    if (!sense_fitxer && !candidat.empty()) {
        // A missing file is reported but still stored as f, so the caller goes on with the name. A
        // folder goes to r, which changes how the table is read below.
        DWORD a = DonaAtributsFitxer(candidat.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) {
            std::string m = FormataMissatge(94);
            MostraMissatgeError(FormataText("%s %s", m.c_str(), candidat.c_str()).c_str());
            o->f = CopiaConjdadesOdbc(candidat);
        } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
            o->r = CopiaConjdadesOdbc(candidat);
        } else {
            o->f = CopiaConjdadesOdbc(candidat);
        }
    }
    // A SELECT is kept as a statement. In a folder the table is itself a file: "C:\dades" and
    // "pous.dbf" give f = "C:\dades\pous.dbf", with a separator added if the folder lacks one, and
    // t stays null. In the remaining case t holds the table name.
    if (EsConsultaSELECT(t.c_str())) o->s = CopiaConjdadesOdbc(t);
    else if (o->r) o->f = CopiaConjdadesOdbc(std::string(o->r) + (std::strchr("\\/", o->r[std::strlen(o->r) - 1]) ? "" : "\\") + t);
    else o->t = CopiaConjdadesOdbc(t);
    if (amb_extensions && o->r && o->d) {
        std::string driver = ClauINI("ODBC", "DRIVER", o->d);
        if (driver.empty()) MostraMissatgeErrorId(398, "", "DRIVER", "ODBC", o->d);
        else DonaExtensionsControladorODBC(&o->e, driver.c_str());
    }
    if (o->d) EscriuCadenaINI(nullptr, nullptr, nullptr, o->d);
    return 0;
}

// Lists the database file and then the files named in the table's character fields, as children of
// that file. The file's entry is made before the table is opened, so it stays in the list if
// opening fails and 1 is returned.
int AfegeixFitxersTaulaODBC(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *d, const char *f, const char *t,
                            const char *s, int32_t pare, uint32_t tipus)
{
    if (!f || std::strlen(f) >= kCami || !Admes(llista, f) || ComprovaFitxerExisteix(llista, f) != 0) return 1;
    int32_t i = AfegeixFitxerLlista(llista, f, pare, tipus);
    if (i < 0) return 1;
    if (AfegeixCertificacio(llista, f, i) != 0) return 1;
    // The list's names may stand for other files on disk, so the checks and the opening use the
    // disk names while the entries keep the listed ones.
    std::string disc_d, disc_f = FitxerDisc(llista, f);
    if (d) {
        disc_d = FitxerDisc(llista, d);
        if (AccesFitxer(disc_d.c_str(), 0) != 0) {
            AvisaFitxerNoTrobat(llista, d);
            return 1;
        }
    }
    if (AccesFitxer(disc_f.c_str(), 0) != 0) {
        AvisaFitxerNoTrobat(llista, f);
        return 1;
    }
    NivellMesProfund nivell(llista);
    BDODBC *bd = nullptr;
    // One source and one query are passed: the data source takes precedence over the file, and the
    // statement over the table name.
    if (ObreTaulaODBC(&bd, d ? disc_d.c_str() : nullptr, d ? nullptr : disc_f.c_str(), s ? nullptr : t, s, 0, 0, 1) != 0 ||
        !bd || bd->NConsultesSQL == 0) {
        AlliberaBDODBC(bd);
        return 1;
    }
    const CONSULTA_SQL &q = bd->consultes[0];
    const TAULA_ODBC *desc = q.descripcio;
    int resultat = 0;
    for (uint32_t fila = 0; desc && q.files && fila < q.NFiles && resultat == 0; fila++) {
        for (int32_t c = 0; c < desc->ncamps && resultat == 0; c++) {
            if (DonaTipusDBFCampODBC(desc, c) != 'C') continue;
            // A row is one block of text, and each field begins at its accumulated offset within
            // it.
            const char *text = q.files[fila] + desc->camp[c].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            if (!EsTextDeCami(text)) continue;
            char valor[kCami];
            CopiaCadenaAcotada(valor, text, sizeof valor);
            // References are resolved against the database file, not against the REL or the data
            // source. One that cannot be resolved is skipped.
            if (ResolReferenciaFitxer(valor, f, llista->taula_substitucio) != 0) continue;
            GanxoTextDeFitxer(valor);
            if (EsDinsVariableCami(valor, llista->variables)) continue;
            std::string ext = Extensio(valor);
            // Maps and HTML documents are walked for their own contents, and a failure there
            // matters just when the list is exhausted. An HTML document is then finished, while a
            // map goes on to the steps below.
            if (Es(ext, {"qxm", "htm", "html"})) {
                AfegeixFitxerConjuntDades(llista, valor, i, RELACIO_CONJUNT_ATRIBUT);
                if (Exhaurida(llista)) resultat = 1;
                if (!Es(ext, {"qxm"})) continue;
            }
            // Alone: the companions of such a file are not collected.
            if (resultat || !Admes(llista, valor) || ComprovaFitxerExisteix(llista, valor) != 0 ||
                AfegeixFitxerLlista(llista, valor, i, RELACIO_CONJUNT_ATRIBUT) < 0)
                resultat = 1;
        }
    }
    AlliberaBDODBC(bd);
    return resultat;
}

// Replaces old field names by new ones in the section's keys that index colours or line widths. It
// returns 1 when the section has no keys, which the map's caller uses to end its numbering. The
// flag is set on a change and never cleared, so one variable can serve several sections; it may be
// null.
int ReanomenaCampsClausSimbolitzacio(const RENOMS_CAMPS_ODBC *renoms, const char *seccio, const char *fitxer,
                                     int *canviat)
{
    uint32_t n = 0;
    char **claus = DonaLlistaClausINI(fitxer, seccio, &n);
    if (!claus || n == 0) {
        if (claus) AlliberaLlistaClausINI(claus);
        return 1;
    }
    for (uint32_t k = 0; k < n; k++) {
        // The lower-case copy serves the search alone; reading and writing use the key as the file
        // spells it.
        std::string clau = claus[k], minuscules = clau;
        for (char &ch : minuscules) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (minuscules.find("camptextoqueindexacolor") == std::string::npos &&
            minuscules.find("campqueindexagruix") == std::string::npos)
            continue;
        char valor[512];
        LlegeixCadenaINI(seccio, clau.c_str(), "", valor, sizeof valor, fitxer);
        if (EsCadenaBuida(valor)) continue;
        std::string v = valor, nou;
        bool canvi = false;
        size_t inici = 0;
        // Backticks split the value, and the even pieces are compared with field names while the
        // odd ones are copied as they are. With NOM renamed to NOM_1, "NOM`x`EDAT" has the pieces
        // NOM, x and EDAT and becomes "NOM_1`x`EDAT".
        for (int item = 0;; item++) {
            size_t fi = v.find('`', inici);
            std::string tros = v.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici);
            if (item % 2 == 0)
                for (uint32_t r = 0; r < renoms->n; r++)
                    if (Canvia(renoms->antics[r], renoms->nous[r], true) && tros == renoms->antics[r]) {
                        tros = renoms->nous[r];
                        canvi = true;
                        break;
                    }
            nou += tros;
            if (fi == std::string::npos) break;
            nou += '`';
            inici = fi + 1;
        }
        if (canvi) {
            EscriuCadenaINI(seccio, clau.c_str(), nou.c_str(), fitxer);
            if (canviat) *canviat = 1;
        }
    }
    AlliberaLlistaClausINI(claus);
    return 0;
}

// Carries the new field names into three places of a REL: the table's AssociatRel key, the
// sections named after its fields, and the COLOR_TEXT section. It edits the file it is given, so
// the conversion passes the list's copy.
int ReanomenaCampsREL(const RENOMS_CAMPS_ODBC *renoms, const char *seccio_taula, const char *rel)
{
    if (CapCanvi(renoms, false)) return 0;
    uint32_t ns = 0;
    char **seccions = DonaLlistaSeccionsINI(rel, &ns);
    if (!seccions) return 1;
    std::string associat = ClauINI(seccio_taula, "AssociatRel", rel);
    for (uint32_t r = 0; r < renoms->n; r++)
        if (associat == renoms->antics[r]) {
            if (associat != renoms->nous[r]) EscriuCadenaINI(seccio_taula, "AssociatRel", renoms->nous[r], rel);
            break;
        }
    for (uint32_t r = 0; r < renoms->n; r++) {
        if (!Canvia(renoms->antics[r], renoms->nous[r], false)) continue;
        std::string prefix = std::string(seccio_taula) + ":" + renoms->antics[r];
        for (uint32_t s = 0; s < ns; s++) {
            const char *nom = seccions[s];
            if (std::strncmp(nom, prefix.c_str(), prefix.size()) != 0) continue;
            const char *resta = nom + prefix.size();
            // The field name must end here or be followed by ':', so that "TAULA_PRINCIPAL:NOM2"
            // is not renamed as if it belonged to NOM. What follows the field is kept in the new
            // section name.
            if (*resta && *resta != ':') continue;
            CanviaNomSeccioINI((std::string(seccio_taula) + ":" + renoms->nous[r] + resta).c_str(), nom, rel);
            break;
        }
    }
    AlliberaLlistaSeccionsINI(seccions);
    ReanomenaCampsClausSimbolitzacio(renoms, "COLOR_TEXT", rel, nullptr);
    return 0;
}

// Carries the renames into the map that led to this table, working on a temporary copy recorded as
// the map's substitute. With no such map, or when names differ in case alone, there is nothing to
// do and it returns 0.
int ReanomenaCampsMapaContenidor(LLISTA_FITXERS_CONJUNT_DADES *llista, const RENOMS_CAMPS_ODBC *renoms)
{
    if (CapCanvi(renoms, true)) return 0;
    int32_t m = -1;
    // Searching back from the end finds the latest map whose level is below the current one, which
    // skips maps at the same or a deeper level.
    for (int32_t i = llista->n - 1; i >= 0 && m < 0; i--)
        if (Es(Extensio(llista->noms[i]), {"qxm"}) && llista->nivells[i] < llista->nivell) m = i;
    if (m < 0) return 0;
    bool existia = llista->substituts[m] != nullptr;
    if (!existia) {
        std::string copia = Temporal("TMP!", ".qxm");
        if (copia.empty()) return 1;
        if (CopiaFitxer(Real(llista, llista->noms[m]).c_str(), copia.c_str(), 1) != 0) return 1;
        llista->substituts[m] = CopiaConjdadesOdbc(copia);
        if (!llista->substituts[m]) {
            EsborraFitxer(copia.c_str());
            return 1;
        }
    }
    const char *substitut = llista->substituts[m];
    int canviat = 0;
    // Sections are taken as VECTOR_1, VECTOR_2 and so on, up to the first number whose section has
    // no keys.
    for (int n = 1;; n++)
        if (ReanomenaCampsClausSimbolitzacio(renoms, ("VECTOR_" + std::to_string(n)).c_str(), substitut, &canviat) != 0)
            break;
    // A copy from an earlier conversion must stay, because it may hold earlier renames. One made
    // here that needed no change is deleted and its pointer cleared, so the list goes back to the
    // map itself.
    if (canviat || existia) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, substitut);
    } else {
        EscriuCadenaINI(nullptr, nullptr, nullptr, substitut);
        EsborraFitxer(substitut);
        Allibera(&llista->substituts[m]);
    }
    return 0;
}

// Exports the table to a temporary DBF, points a copy of the REL at it, renames the fields in REL
// and map, and lists the DBF under a name built from the source. rel_disc is the file to copy,
// while rel_llistat is the name that paths are made relative to. It returns 0 just when the whole
// chain succeeds.
int ConverteixTaulaODBCaDBF(LLISTA_FITXERS_CONJUNT_DADES *llista, const char *seccio, const char *rel_disc,
                            const char *rel_llistat, int32_t index_rel, const char *d, const char *f, const char *t,
                            const char *s, int32_t pare, uint32_t tipus)
{
    const char *font = d ? d : f;
    if (!font || index_rel < 0 || index_rel >= llista->n) return 1;
    std::string dbf_temporal = Temporal("DSN!", ".dbf");
    if (dbf_temporal.empty()) return 1;
    // The source and table make up the name: "C:\d\gis.dsn" with table "pous" gives
    // "C:\d\gis_pous.dbf". A statement is used in place of the table, so its text is cut at 255
    // characters and cleaned of characters that a file name cannot hold.
    std::string nom = NomSenseExtensio(DarrerNomCami(font));
    if (s) nom += std::string("_") + s;
    else if (t) nom += std::string("_") + t;
    if (nom.size() > 255) nom.resize(255);
    std::vector<char> b(nom.begin(), nom.end());
    b.push_back(0);
    SubstitueixCaractersNoValidsNom(b.data(), '_');
    std::string nova_entrada = CarpetaConjdadesOdbc(font) + b.data() + ".dbf";
    if (nova_entrada.size() >= kCami) return 1;
    INFORME_EXPORTACIO_ODBC informe{};
    if (ExportaTaulaODBCaDBF(dbf_temporal.c_str(), &informe, d, d ? nullptr : f, s ? nullptr : t, s, nullptr) != 0) {
        AlliberaInformeExportacio(&informe);
        return 1;
    }
    // The rename list borrows the report's arrays, so the report must not be released before the
    // last rename is done.
    RENOMS_CAMPS_ODBC renoms{informe.NCamps, informe.NomsODBC, informe.NomsDBF};
    char entrada[kCami];
    CopiaCadenaAcotada(entrada, nova_entrada.c_str(), sizeof entrada);
    int resultat = 1;
    // The block runs once; each break leads to the shared release below with the result still 1.
    do {
        if (NormalitzaReferenciaFitxer(entrada, rel_llistat) != 0) break;
        // New entries go at the end, so this is the index the DBF should take. The check after
        // adding it makes sure that an entry was really made.
        int32_t n = llista->n;
        // The REL itself is never edited. A copy left by another section of the same REL is
        // reused, so the changes of both add up.
        if (!llista->substituts[index_rel]) {
            std::string copia = Temporal("TMP!", ".rel");
            if (copia.empty()) break;
            if (CopiaFitxer(rel_disc, copia.c_str(), 1) != 0) break;
            llista->substituts[index_rel] = CopiaConjdadesOdbc(copia);
            if (!llista->substituts[index_rel]) break;
        }
        const char *rel = llista->substituts[index_rel];
        char antic[kCami];
        // Read before the key is overwritten, because the old value decides the form of the new
        // one: an absolute name stays absolute, otherwise the path is made relative to the REL's
        // listed folder.
        LlegeixCadenaINI(seccio, "NomFitxer", "", antic, sizeof antic, rel);
        EscriuCadenaINI(seccio, "via", nullptr, rel);
        char escrit[kCami];
        CopiaCadenaAcotada(escrit, entrada, sizeof escrit);
        if (!EsCamiAbsolut(antic)) {
            std::string carpeta_rel = CarpetaConjdadesOdbc(rel_llistat);
            if (!carpeta_rel.empty()) DonaCamiRelatiu(carpeta_rel.c_str(), escrit);
        }
        EscriuCadenaINI(seccio, "NomFitxer", escrit, rel);
        // The section now names a DBF file instead of a table inside a database, so the table name
        // goes, as via did above.
        EscriuCadenaINI(seccio, "Taula", nullptr, rel);
        if (std::strcmp(seccio, "TAULA_PRINCIPAL") == 0 && EsCapaFullPntDeTaula(rel))
            EscriuCadenaINI(seccio, "AssociatRel", nullptr, rel);
        ReanomenaCampsREL(&renoms, seccio, rel);
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
        ReanomenaCampsMapaContenidor(llista, &renoms);
        LLISTA_NOMS_CAMPS camps{};
        // The copy's hyperlink fields name the fields of the converted table.
        std::string rel_copia = rel;
        if (LlegeixCampsHipervincle(seccio, dbf_temporal.c_str(), rel_copia.c_str(), &camps, llista) != 0) break;
        // The temporary file supplies the content, while the name passed beside it is the one the
        // table will travel under.
        int r = AfegeixFitxersDBF(llista, dbf_temporal.c_str(), entrada, &camps, pare, tipus);
        AlliberaLlistaNomsCamps(&camps);
        if (r != 0 || n >= llista->n) break;
        // The entry takes the name the table travels under; its content is the temporary table.
        char *nom_entrada = CopiaConjdadesOdbc(entrada);
        char *substitut = CopiaConjdadesOdbc(dbf_temporal);
        // Both copies are made before the entry is touched, so a failed allocation does not leave
        // it half replaced.
        if (!nom_entrada || !substitut) {
            std::free(nom_entrada);
            std::free(substitut);
            break;
        }
        std::free(llista->noms[n]);
        llista->noms[n] = nom_entrada;
        std::free(llista->substituts[n]);
        llista->substituts[n] = substitut;
        resultat = 0;
    } while (false);
    AlliberaInformeExportacio(&informe);
    // After a success the temporary DBF must remain, since it is now the entry's substitute.
    if (resultat != 0) EsborraFitxer(dbf_temporal.c_str());
    return resultat;
}

// Chooses among listing, converting and reporting from the parts of the origin that were found.
// Failed conversions and unreadable tables do not fail the REL; the result is 1 when a data source
// cannot be added or the list is exhausted after a file was handled.
int conjunt::AfegeixSeccioODBCDeREL(LLISTA_FITXERS_CONJUNT_DADES *l, const char *seccio, const char *rel_disc,
                                    const char *rel_llistat, int32_t r)
{
    ORIGEN_ODBC o{};
    if (LlegeixOrigenODBC(&o, 1, seccio, rel_disc, l->taula_substitucio) != 0) o = ORIGEN_ODBC{};
    int resultat = 0;
    // A data source without a file, such as one on a server, is converted if the flag asks for it;
    // otherwise its dsn file alone is listed.
    if (!o.f && !o.e && o.d) {
        if (l->flags & LLISTA_CONJUNT_ODBC_DSN)
            ConverteixTaulaODBCaDBF(l, seccio, rel_disc, rel_llistat, r, o.d, o.f, o.t, o.s, r, RELACIO_CONJUNT_TAULA_ASSOCIADA);
        else if (Admes(l, o.d) && AfegeixFitxerLlista(l, o.d, r, RELACIO_CONJUNT_TAULA_ASSOCIADA) < 0)
            resultat = 1;
    } else if (o.f) {
        if (l->flags & LLISTA_CONJUNT_ODBC_FITXER) {
            ConverteixTaulaODBCaDBF(l, seccio, rel_disc, rel_llistat, r, o.d, o.f, o.t, o.s, r, RELACIO_CONJUNT_TAULA_ASSOCIADA);
        } else {
            // The data source must be admitted, exist and be listed before the table is opened
            // through it; if it fails, the database file is not listed either.
            bool segueix = true;
            if (o.d)
                segueix = Admes(l, o.d) && ComprovaFitxerExisteix(l, o.d) == 0 &&
                          AfegeixFitxerLlista(l, o.d, r, RELACIO_CONJUNT_TAULA_ASSOCIADA) >= 0;
            if (segueix) AfegeixFitxersTaulaODBC(l, o.d, o.f, o.t, o.s, r, RELACIO_CONJUNT_TAULA_ASSOCIADA);
        }
        if (Exhaurida(l)) resultat = 1;
    } else if (o.s && o.r && o.e) {
        // A statement over a folder has no single file to list, so it can be converted but not
        // collected, and the message says so.
        if (l->flags & LLISTA_CONJUNT_ODBC_FITXER)
            ConverteixTaulaODBCaDBF(l, seccio, rel_disc, rel_llistat, r, o.d, o.f, o.t, o.s, r, RELACIO_CONJUNT_TAULA_ASSOCIADA);
        else MostraOrigenNoAdmes(o.d, o.f, o.s, o.r, o.e, true);
    } else {
        MostraOrigenNoAdmes(o.d, o.f, o.s, o.r, o.e, false);
    }
    AlliberaOrigenODBC(&o);
    return resultat;
}
