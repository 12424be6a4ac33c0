// The citation of a layer from its documentary database, by SQL over ODBC.
#include "metadata/odbc_dbf_citacio.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_organisme.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_parametres.h"
#include "odbc/odbc_taula.h"

namespace {

const char *const kModulCitacio = "odbc_dbf";
const int kRolEditor = 2;
const int kRolAutor = 4;
#define MIDA_VALOR_TITOL 254
#define MIDA_VALOR_NOM 259

typedef std::vector<std::vector<std::string>> FilesBD;

// What a part without a row in the database does.
enum SenseFila { SENSE_FILA_FALLA, SENSE_FILA_EDITOR, SENSE_FILA_MIDA };
// The outcome of asking for one value.
enum Obtingut { VALOR_OBTINGUT, VALOR_IGNORAT, VALOR_FALLAT };

// One document's session with the database: the connection, the identifier and the worst outcome
// so far. Obre must succeed before any statement is run, and the destructor releases the
// connection on every return of the caller. The outcome in resultat is 0 for no trouble, 1 when
// something was ignored or accepted with a doubt, and 2 for a failure. The file name is only
// pointed to, so the record that holds it must outlive this object.
class BDDocumental {
  public:
    BDDocumental(const char *fitxer, const char *id) : fitxer_(fitxer), d(id), valor_d_(ValorDeLiteralSQL(id)) {}
    ~BDDocumental() { AlliberaBDODBC(bd_); }
    // Opens the connection by reading the documents' table whole.
    bool Obre()
    {
        return ObreTaulaODBC(&bd_, nullptr, fitxer_, nullptr, "SELECT TAULA_QXM.* from Tau_prin TAULA_QXM", 0, 0, 0) == 0;
    }
    // The documentary database's own tables and columns: plain words fixed by its schema, written as they
    // stand (delimited, a product that folds undelimited names to one case would not find them as created).
    std::string Nom(const char *nom) const { return nom; }
    // The rows of a statement, each a list of its column values; false when it fails. The document
    // identifier is bound to the statement's one marker: it comes from a REL, and no text of its own may
    // change what the statement does. A text identifier is stored with its SQL quotes; the value bound is
    // the text they enclose.
    bool Executa(const std::string &sql, FilesBD *files)
    {
        return ExecutaConsultaAmbParametresODBC(bd_, 0, sql, {valor_d_}, files);
    }
    // "SELECT <column> FROM <source> WHERE (Id_Doc=?)"
    std::string Consulta(const char *columna, const std::string &font) const
    {
        return FormataText("%s %s FROM %s WHERE (%s=?)", "SELECT", Nom(columna).c_str(), font.c_str(), Nom("Id_Doc").c_str());
    }
    // The value of a one-value statement, with the rules for a missing row and for duplicates.
    Obtingut Valor(const std::string &sql, SenseFila sense, const std::string &font, std::string *valor)
    {
        FilesBD files;
        if (!Executa(sql, &files)) return Falla();
        // No row is not an SQL failure. The document or the part is simply absent, and the
        // caller's choice of SenseFila decides how serious that is.
        if (files.empty()) {
            std::string no = stb(0, 9215, IDIOMA_ACTUAL);
            if (sense == SENSE_FILA_FALLA) {
                MostraMissatgeError(FormataText("%s: %s=%s FROM %s", no.c_str(), "Id_Doc", d.c_str(), "Tau_prin").c_str());
                return Falla();
            }
            if (sense == SENSE_FILA_EDITOR)
                MostraMissatgeError(FormataText("%s: %s=%s FROM %s. %s", no.c_str(), "Id_Doc", d.c_str(), font.c_str(),
                                                stb(1, 528, IDIOMA_ACTUAL))
                                        .c_str());
            else
                MostraMissatgeError(FormataText("%s:\r\n\r\n%s\r\n\r\n%s", no.c_str(), sql.c_str(), stb(1, 528, IDIOMA_ACTUAL)).c_str());
            Almenys(1);
            return VALOR_IGNORAT;
        }
        // Several rows for one identifier are ambiguous, so the user decides. Any answer but Yes
        // counts as a failure; Yes takes the first row and leaves the result at 1 at least.
        if (files.size() > 1) {
            std::string q = FormataMissatge(9068, "Id_Doc", "Tau_prin");
            q += FormataText(". %s (%s)", stb(0, 510, IDIOMA_ACTUAL), stb(1, 9259, IDIOMA_ACTUAL));
            if (MostraCaixaMissatge(nullptr, q.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES)
                return Falla();
            Almenys(1);
        }
        *valor = files[0].empty() ? std::string() : files[0][0];
        return VALOR_OBTINGUT;
    }
    // Records the failure and gives back the matching outcome, so that Valor can return it in one
    // step. Callers with no value to return use it just to set the result.
    Obtingut Falla()
    {
        resultat = 2;
        return VALOR_FALLAT;
    }
    // Raises the result but never lowers it: after a failure (2), a warning (1) changes nothing.
    void Almenys(int r)
    {
        if (resultat < r) resultat = r;
    }

    int resultat = 0;

  private:
    BDODBC *bd_ = nullptr;
    const char *fitxer_;

  public:
    std::string d; // as stored, for the messages

  private:
    std::string valor_d_;
};

// Reports an index or role that does not fit the record. It returns 2 directly and does not touch
// the session's result, so callers must return its value.
int ErrorInternCitacio(long linia)
{
    MostraMissatgeErrorId(486, linia, kModulCitacio);
    return 2;
}

// Two limits apply: max characters of the value, then the size of the destination. A title of 300
// characters is cut to 254 first.
void Copia(char *desti, size_t mida, const std::string &valor, size_t max)
{
    std::string v = valor.substr(0, max);
    CopiaCadenaAcotada(desti, v.c_str(), mida);
}

void AlliberaRecursos(DADES_ORGANISME *o)
{
    // Each resource releases its own contents before the array goes. Clearing the pointer and the
    // count afterwards keeps a later release of the organisation from freeing them twice.
    for (uint32_t i = 0; o->Recursos && i < o->nRecursos; i++) AlliberaRecursEnLinia(&o->Recursos[i]);
    free(o->Recursos);
    o->Recursos = nullptr;
    o->nRecursos = 0;
}

// Authors at another inheritance level are never treated as the database's, even when marked, so
// filling and comparing leave them alone.
bool EsAutorDeBD(const DADES_ORGANISME &o)
{
    return o.NivellHerencia == 0 && o.role == kRolAutor && o.DeBDDocumental;
}

// Gives the order that ComparaAutors needs to walk two lists side by side. Structures are moved
// whole, so the memory they point to travels with them.
void OrdenaOrganismesCitacio(DADES_ORGANISME *llista, uint32_t n)
{
    qsort(llista, n, sizeof *llista, [](const void *a, const void *b) {
        return ComparaOrganismesPerOrdenar((const DADES_ORGANISME *)a, (const DADES_ORGANISME *)b);
    });
}

// The authors of the document from its three tables: persons, corporate authors and conferences.
bool LlegeixAutorsBD(BDDocumental &c, std::vector<DADES_ORGANISME> *autors)
{
    // For the persons this becomes "Tes_Autors INNER JOIN (Tau_prin INNER JOIN Tau_Autors ON
    // Tau_prin.Id_Doc=Tau_Autors.Id_Doc) ON Tes_Autors.Id_Autor=Tau_Autors.Id_Autors": the inner
    // join links document and author numbers, the outer one brings the names.
    const char *const kJoin = "%s INNER JOIN (%s INNER JOIN %s ON %s.%s=%s.%s) ON %s.%s=%s.%s";
    std::string prin = c.Nom("Tau_prin"), id_doc = c.Nom("Id_Doc");
    // A null nom marks the persons' table, whose name is spread over three columns; the other two
    // have a single name column. The key may be spelt differently in the two tables of a pair,
    // hence id_tes and id_tau.
    struct Font {
        const char *tes, *tau, *id_tes, *id_tau, *nom;
    } fonts[] = {{"Tes_Autors", "Tau_Autors", "Id_Autor", "Id_Autors", nullptr},
                 {"tes_autornominal", "tau_autornominal", "Id_Autornominal", "Id_Autornominal", "nom_autornominal"},
                 {"tes_autorconfe", "tau_autorconfe", "Id_Autorconfe", "Id_Autorconfe", "nom_autorconfe"}};
    for (const Font &f : fonts) {
        std::string tes = c.Nom(f.tes), tau = c.Nom(f.tau);
        std::string join = FormataText(kJoin, tes.c_str(), prin.c_str(), tau.c_str(), prin.c_str(), id_doc.c_str(), tau.c_str(),
                                       id_doc.c_str(), tes.c_str(), c.Nom(f.id_tes).c_str(), tau.c_str(), c.Nom(f.id_tau).c_str());
        std::string sql;
        if (!f.nom)
            sql = FormataText("%s %s, %s, %s FROM %s WHERE (%s.%s=?)", "SELECT", c.Nom("Nom_Autor").c_str(),
                              c.Nom("Cognom_1").c_str(), c.Nom("Cognom_2").c_str(), join.c_str(), prin.c_str(), id_doc.c_str());
        else
            sql = FormataText("%s %s.%s FROM %s WHERE (%s.%s=?)", "SELECT", tes.c_str(), c.Nom(f.nom).c_str(), join.c_str(),
                              prin.c_str(), id_doc.c_str());
        FilesBD files;
        // On failure the list may already hold authors from the earlier tables, so callers must
        // look at the return value before using it.
        if (!c.Executa(sql, &files)) return false;
        for (const std::vector<std::string> &fila : files) {
            // Zeroing leaves the inheritance level at 0, which together with the role and the mark
            // set here makes EsAutorDeBD recognise these entries later.
            DADES_ORGANISME o = {};
            o.role = (uint8_t)kRolAutor;
            o.DeBDDocumental = 1;
            if (!f.nom) {
                // Columns that are absent count as empty but their separators stay: "A", "B" and
                // "" give "A B " with a final blank. Filling and comparing both build names here,
                // so they agree on it.
                std::string nom = FormataText("%s %s %s", fila.size() > 0 ? fila[0].c_str() : "",
                                              fila.size() > 1 ? fila[1].c_str() : "", fila.size() > 2 ? fila[2].c_str() : "");
                Copia(o.IndividualName, sizeof o.IndividualName, nom, MIDA_VALOR_NOM);
            } else
                Copia(o.OrganisationName, sizeof o.OrganisationName, fila.empty() ? "" : fila[0], MIDA_VALOR_NOM);
            autors->push_back(o);
        }
    }
    return true;
}

// Fills the authors (code 4 at index, or code 1): the database's authors replace the record's.
int OmpleAutors(BDDocumental &c, METADADES_CAPA *md, bool un_sol, uint32_t index)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    DADES_ORGANISME *copia = nullptr;
    uint32_t n_copia = 0;
    // The copy is taken before anything is removed, as it is the only way back if the database
    // gives no authors. If copying fails the work goes on, but nothing can be restored.
    if (CopiaLlistaOrganismes(vg.Organismes, vg.nOrganismes, &copia, &n_copia)) {
        AlliberaLlistaOrganismes(&copia, &n_copia);
    }
    uint32_t n = 0, tret = 0;
    // Marked authors are released and the rest slide down in order over the gaps. The structures
    // are moved, not duplicated, so what remains beyond the new count must not be released again.
    for (uint32_t i = 0; i < vg.nOrganismes; i++) {
        if (EsAutorDeBD(vg.Organismes[i])) {
            AlliberaOrganisme(&vg.Organismes[i]);
            tret++;
            continue;
        }
        vg.Organismes[n++] = vg.Organismes[i];
    }
    vg.nOrganismes = n;
    std::vector<DADES_ORGANISME> autors;
    bool ok = LlegeixAutorsBD(c, &autors);
    if (!ok) c.Falla();
    bool memoria = true;
    for (size_t k = 0; ok && k < autors.size(); k++) {
        // A single request made on an entry that did not come from the database puts the first
        // author in its place. This holds only if nothing was removed above, since the removal
        // shifts positions and index would point to another organisation. All further authors are
        // appended.
        if (k == 0 && !tret && un_sol && index < vg.nOrganismes) {
            AlliberaOrganisme(&vg.Organismes[index]);
            vg.Organismes[index] = autors[k];
            continue;
        }
        // The result goes to a separate pointer because a failed realloc leaves the old list valid
        // and still owned by the record.
        DADES_ORGANISME *nou = (DADES_ORGANISME *)realloc(vg.Organismes, (vg.nOrganismes + 1) * sizeof *nou);
        if (!nou) {
            MostraMissatgeErrorId(264);
            c.Falla();
            memoria = false;
            break;
        }
        vg.Organismes = nou;
        vg.Organismes[vg.nOrganismes++] = autors[k];
    }
    OrdenaOrganismesCitacio(vg.Organismes, vg.nOrganismes);
    // The query worked but found nobody: a warning (1), not a failure.
    bool cap = ok && memoria && autors.empty();
    if (cap) {
        std::string text = FormataText("%s (%s): %s=%s. ", stb(0, 9215, IDIOMA_ACTUAL), stb(1, 6323, IDIOMA_ACTUAL), "Id_Doc",
                                       c.d.c_str());
        MostraMissatgeError((text + stb(0, 528, IDIOMA_ACTUAL)).c_str());
        c.Almenys(1);
    }
    // The old authors come back when the database gave none, or could not be read whole.
    if ((cap || !ok || !memoria) && tret && copia) {
        // The record takes over the copy, so the local pointer and count are cleared to keep the
        // final release from destroying the list just restored.
        AlliberaLlistaOrganismes(&vg.Organismes, &vg.nOrganismes);
        vg.Organismes = copia;
        vg.nOrganismes = n_copia;
        copia = nullptr;
        n_copia = 0;
    }
    AlliberaLlistaOrganismes(&copia, &n_copia);
    return c.resultat;
}

// Compares the record's authors with the database's; when they differ none of them is marked any more.
void ComparaAutors(BDDocumental &c, METADADES_CAPA *md)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    std::vector<DADES_ORGANISME> autors;
    // Starting from true makes a failed read count as a difference, so the marks are also lost
    // when the database cannot confirm the authors.
    bool difereixen = true;
    if (LlegeixAutorsBD(c, &autors)) {
        // Only the database's list is sorted here. The record's is walked as it stands and is
        // expected to be in that same order already, as OmpleAutors leaves it.
        OrdenaOrganismesCitacio(autors.data(), (uint32_t)autors.size());
        difereixen = vg.nOrganismes < autors.size();
        size_t k = 0;
        // k counts the marked authors met so far, and each must equal the database's author at
        // that position. If the record has 2 and the database 3, the loop finds no difference but
        // k ends at 2, and the test after it catches the third.
        for (uint32_t i = 0; !difereixen && i < vg.nOrganismes; i++) {
            if (!EsAutorDeBD(vg.Organismes[i])) continue;
            if (k >= autors.size() || ComparaOrganisme(&vg.Organismes[i], &autors[k], 0)) difereixen = true;
            k++;
        }
        if (k != autors.size()) difereixen = true;
    } else
        c.Falla();
    if (difereixen)
        for (uint32_t i = 0; i < vg.nOrganismes; i++)
            if (vg.Organismes[i].NivellHerencia == 0 && vg.Organismes[i].role == kRolAutor) vg.Organismes[i].DeBDDocumental = 0;
    for (DADES_ORGANISME &o : autors) AlliberaOrganisme(&o);
}

// Only the marks go; titles, names, abstract and size keep their values. Organisations at other
// inheritance levels and alternate titles with another Marca are not touched.
void TreuMarquesBD(METADADES_CAPA *md)
{
    IDENTIFICACIO_MD &id = md->identificacio;
    id.TitolDeBDDocumental = 0;
    for (uint32_t k = 0; id.AlternateTitle && k < id.nAlternateTitle; k++)
        if (id.AlternateTitle[k].Marca == 0) id.AlternateTitle[k].DeBDDocumental = 0;
    VISIO_GENERAL &vg = md->VisioGeneral;
    for (uint32_t k = 0; vg.Organismes && k < vg.nOrganismes; k++)
        if (vg.Organismes[k].NivellHerencia == 0) vg.Organismes[k].DeBDDocumental = 0;
    vg.FlagSummary = 0;
    vg.AspectesTecnics.FlagMidaUsuari = 0;
}

// The tolerance is relative to the larger value: around 1000000 it is about 5.6e-9. Two zeros give
// 0 > 0 and so count as equal.
bool DoublesDifereixen(double a, double b)
{
    return std::fabs(a - b) > 25 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

int OmpleCitacioDesDeBDDocumental(uint8_t part, METADADES_CAPA *md, uint32_t index)
{
    // The upper bound relies on CITACIO_BD_COMPARA being the highest part code.
    if (!md || !md->BD_Documental || EsCadenaBuida(md->BD_Documental) || part > CITACIO_BD_COMPARA) return 2;
    BDDocumental c(md->BD_Documental, md->Id_BD_Documental);
    // A request for a single part fills it, marks it as the database's and returns at once. The
    // two whole-record modes visit only parts already marked, carry on after a part fails, and end
    // with the worst result met. Comparing never changes the data, only removes marks.
    bool tots = part == CITACIO_BD_OMPLE_TOT || part == CITACIO_BD_COMPARA;
    bool compara = part == CITACIO_BD_COMPARA;
    if (EsCadenaBuida(c.d.c_str())) {
        // No statement can name the document: none of the marked parts can still match it.
        if (compara) TreuMarquesBD(md);
        return 2;
    }
    // Unlike a blank identifier, a database that does not open says nothing about the document, so
    // the marks stay as they are.
    if (!c.Obre()) return 2;

    // 2. The document exists.
    if (part == CITACIO_BD_EXISTEIX || part == CITACIO_BD_OMPLE_TOT || compara) {
        FilesBD files;
        std::string sql = FormataText("%s * FROM %s WHERE (%s=?)", "SELECT", c.Nom("Tau_prin").c_str(), c.Nom("Id_Doc").c_str());
        // This test comes before any part is handled, so in the whole-record modes a document that
        // is gone changes nothing in the record. Requests for one part skip it and learn of a
        // missing row from their own query.
        if (!c.Executa(sql, &files)) return 2;
        if (files.empty()) {
            MostraMissatgeError(
                FormataText("%s: %s=%s FROM %s", stb(0, 9215, IDIOMA_ACTUAL), "Id_Doc", c.d.c_str(), "Tau_prin").c_str());
            return 2;
        }
        if (part == CITACIO_BD_EXISTEIX) return 0;
    }
    IDENTIFICACIO_MD &id = md->identificacio;
    VISIO_GENERAL &vg = md->VisioGeneral;
    std::string prin = c.Nom("Tau_prin");
    std::string v;

    // 3. Title.
    if (part == CITACIO_BD_TITOL || (tots && id.TitolDeBDDocumental)) {
        // When the value cannot be had, a whole-record run removes the mark, so the title already
        // stored stays but no longer passes for the database's.
        Obtingut o = c.Valor(c.Consulta("Tp_Doc", prin), SENSE_FILA_FALLA, prin, &v);
        if (o != VALOR_OBTINGUT) {
            if (!tots) return c.resultat;
            id.TitolDeBDDocumental = 0;
        } else if (!compara) {
            // The comparison below uses the same 254 characters as this copy, so a longer title
            // that was cut when filling still matches.
            Copia(id.DatasetTitle[0], sizeof id.DatasetTitle[0], v, MIDA_VALOR_TITOL);
            if (!tots) {
                id.TitolDeBDDocumental = 1;
                return c.resultat;
            }
        } else if (strncmp(v.c_str(), id.DatasetTitle[0], MIDA_VALOR_TITOL))
            id.TitolDeBDDocumental = 0;
    }

    // 4. Alternate title.
    uint32_t i = UINT32_MAX;
    // UINT32_MAX means there is nothing to do. A single request uses the caller's index; otherwise
    // the first alternate title that has Marca 0 and is marked is taken.
    if (part == CITACIO_BD_TITOL_ALTERNATIU) i = index;
    else if (tots)
        for (uint32_t k = 0; id.AlternateTitle && k < id.nAlternateTitle && i == UINT32_MAX; k++)
            if (id.AlternateTitle[k].Marca == 0 && id.AlternateTitle[k].DeBDDocumental) i = k;
    if (i != UINT32_MAX) {
        Obtingut o = c.Valor(c.Consulta("Tc_Doc", prin), SENSE_FILA_FALLA, prin, &v);
        // The caller's index is checked only once a value is there to store. On the other outcome
        // a single request returns before using it, and in a whole-record run it comes from the
        // loop above and is valid.
        if (o == VALOR_OBTINGUT && (i >= id.nAlternateTitle || !id.AlternateTitle)) return ErrorInternCitacio(__LINE__);
        if (o != VALOR_OBTINGUT) {
            if (!tots) return c.resultat;
            id.AlternateTitle[i].DeBDDocumental = 0;
        } else if (!compara) {
            TITOL_ALTERNATIU &t = id.AlternateTitle[i];
            Copia(t.text, sizeof t.text, v, MIDA_VALOR_TITOL);
            t.DeBDDocumental = 1;
            t.Marca = 0;
            if (!tots) return c.resultat;
        } else if (strncmp(v.c_str(), id.AlternateTitle[i].text, MIDA_VALOR_TITOL))
            id.AlternateTitle[i].DeBDDocumental = 0;
    }

    // 5. Publisher.
    i = UINT32_MAX;
    if (part == CITACIO_BD_EDITOR) i = index;
    else if (tots)
        for (uint32_t k = 0; vg.Organismes && k < vg.nOrganismes && i == UINT32_MAX; k++) {
            const DADES_ORGANISME &p = vg.Organismes[k];
            if (p.NivellHerencia == 0 && p.role == kRolEditor && p.DeBDDocumental) i = k;
        }
    if (i != UINT32_MAX) {
        std::string ed = c.Nom("Tes_editor"), id_ed = c.Nom("Id_Editor");
        // The text becomes "Tes_editor INNER JOIN Tau_prin ON
        // Tes_editor.Id_Editor=Tau_prin.Id_Editor". A document with no matching publisher gives no
        // row, which SENSE_FILA_EDITOR turns into a warning.
        std::string join = FormataText("%s INNER JOIN %s ON %s.%s=%s.%s", ed.c_str(), prin.c_str(), ed.c_str(), id_ed.c_str(),
                                       prin.c_str(), id_ed.c_str());
        Obtingut o = c.Valor(c.Consulta("Editor", join), SENSE_FILA_EDITOR, join, &v);
        // The role is checked too, so that an index to another kind of organisation is never
        // overwritten with a publisher's name.
        if (o == VALOR_OBTINGUT && (i >= vg.nOrganismes || !vg.Organismes || vg.Organismes[i].role != kRolEditor))
            return ErrorInternCitacio(__LINE__);
        if (o != VALOR_OBTINGUT) {
            if (!tots) return c.resultat;
            vg.Organismes[i].DeBDDocumental = 0;
        } else if (!compara) {
            DADES_ORGANISME &p = vg.Organismes[i];
            // The database knows the publisher only as an organisation. The person, position and
            // online resources of the previous entry would not belong to the new name, so they go;
            // the comparison below requires them to be absent for the same reason.
            p.IndividualName[0] = p.PositionName[0] = '\0';
            Copia(p.OrganisationName, sizeof p.OrganisationName, v, MIDA_VALOR_NOM);
            p.DeBDDocumental = 1;
            AlliberaRecursos(&p);
            if (!tots) return c.resultat;
        } else {
            DADES_ORGANISME &p = vg.Organismes[i];
            if (!EsCadenaBuida(p.IndividualName) || !EsCadenaBuida(p.PositionName) || v != p.OrganisationName || p.nRecursos)
                p.DeBDDocumental = 0;
        }
    }

    // 6. Authors.
    if (part == CITACIO_BD_AUTORS) {
        // Checked before the query, because OmpleAutors would otherwise start removing authors on
        // behalf of an entry that is not one.
        if (index >= vg.nOrganismes || !vg.Organismes || vg.Organismes[index].role != kRolAutor)
            return ErrorInternCitacio(__LINE__);
        return OmpleAutors(c, md, true, index);
    }
    if (tots) {
        // Without a marked author the record's authors are its own, and neither filling nor
        // comparing may touch them.
        bool hi_ha = false;
        for (uint32_t k = 0; vg.Organismes && k < vg.nOrganismes; k++) hi_ha = hi_ha || EsAutorDeBD(vg.Organismes[k]);
        if (hi_ha) {
            if (compara) ComparaAutors(c, md);
            else
                OmpleAutors(c, md, false, 0);
        }
    }

    // 7. Abstract.
    if (part == CITACIO_BD_RESUM || (tots && vg.FlagSummary)) {
        Obtingut o = c.Valor(c.Consulta("Resum", prin), SENSE_FILA_FALLA, prin, &v);
        if (o != VALOR_OBTINGUT) {
            if (!tots) return c.resultat;
            vg.FlagSummary = 0;
        } else if (!compara) {
            // The new text is allocated before the old one is freed, so that if memory runs out
            // the record keeps its abstract.
            char *text = strdup(v.c_str());
            if (!text) {
                MostraMissatgeErrorId(264);
                return 2;
            }
            free(vg.summary.text[0]);
            vg.summary.text[0] = text;
            if (!tots) {
                vg.FlagSummary = 1;
                return c.resultat;
            }
        } else if (vg.summary.text[0] && v != vg.summary.text[0])
            vg.FlagSummary = 0;
    }

    // 8. File size.
    ASPECTES_TECNICS &at = vg.AspectesTecnics;
    if (part == CITACIO_BD_MIDA_FITXER || (tots && at.FlagMidaUsuari)) {
        std::string font = c.Nom("Tau_docdig");
        Obtingut o = c.Valor(c.Consulta("Mida_Fitxer", font), SENSE_FILA_MIDA, font, &v);
        if (o != VALOR_OBTINGUT) {
            if (!tots) return c.resultat;
            at.FlagMidaUsuari = 0;
        } else {
            // The size stays undefined unless the whole cell is a finite number, blanks around it
            // allowed: " 12.5 " gives 12.5, while "12 x" and an empty cell give a warning and the
            // undefined value.
            double mida = NO_DEFINIT_MD;
            char *fi = nullptr;
            const char *p = v.c_str();
            while (*p == ' ') p++;
            double x = strtod(p, &fi);
            while (fi && *fi == ' ') fi++;
            if (fi != p && fi && !*fi && std::isfinite(x))
                mida = x;
            else {
                std::string text = stb(0, 537, IDIOMA_ACTUAL);
                if (!text.empty() && text.back() == '.') text.pop_back();
                std::string ignorat = stb(1, 528, IDIOMA_ACTUAL);
                // The cast to unsigned char is needed because tolower is undefined for negative
                // values, which accented letters can give in a signed char.
                for (char &ch : ignorat) ch = (char)tolower((unsigned char)ch);
                MostraMissatgeError((text + ": " + "Mida_Fitxer" + " " + ignorat).c_str());
                c.Almenys(1);
            }
            // An unreadable size is stored as undefined when filling. When comparing, it matches
            // only a record whose size is undefined as well.
            if (!compara) {
                at.MidaUsuari = mida;
                if (!tots) at.FlagMidaUsuari = 1;
            } else if (DoublesDifereixen(mida, at.MidaUsuari))
                at.FlagMidaUsuari = 0;
        }
    }
    // Reached by the whole-record modes, whose result is the worst of all the parts they visited.
    return c.resultat;
}
