// The rows of the thematic tree. The depth walk that counts the columns and the writers are one walk: the
// count runs it without writing. Every level takes one entry of a 100-entry path, so a tree that would go
// deeper (an association that leads back to a table on its own path) stops there instead of overrunning it.
#include "mdhtml/htm_md_arbre.h"
#include "mdhtml/htm_md_families.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_pagina.h"
#include "mdhtml/htm_md_serveis.h"
#include "rel/BDGneric.h"

namespace {

// Walks a table's tree recursively and writes one HTML row per file, table, field or band, or only
// measures the depth when there is no output text. A table row hands its fields or bands to Fills,
// each of these hands its associated tables to Fills again, and a table with its own REL passes
// through Fitxer first. They all share one path of level codes ended by 0: its length is the
// current depth and its codes choose the line pictures. The count comes first, because its result
// is the column number that Fila needs to align the rows.
struct Passeig {
    std::string *sortida; // null: only the depth is measured
    const OPCIONS_ARBRE_MD *op;
    uint32_t maxim = 0;
};

// With a path, the name goes under "icons/" and is joined to DirectoriIconesMD; the relative path
// is used if the join yields nothing.
std::string Imatge(const char *nom, int amb_cami)
{
    if (!amb_cami) return nom;
    char cami[261];
    snprintf(cami, sizeof cami, "icons/%s", nom);
    char *r = ComposaCamiFitxer(DirectoriIconesMD, cami, true);
    return r ? r : cami;
}

// Names come from RELs and tables: escaped, and in the page's code page like every other value.
std::string TextArbrePagina(const std::string &nom)
{
    // The value is copied into a string before its release, so no caller has to free it.
    char *v = AdaptaValorPaginaMD(EscapaTextPerSortida(CopiaValorMD(nom.c_str()), SORTIDA_MD_HTML), SORTIDA_MD_HTML, 0);
    std::string text = v;
    AlliberaValorMD(v);
    return text;
}

// Completes the row that AfegeixSagniaArbre opened with "<TR>", so the two calls must come in
// pairs. Bold takes precedence over the link.
void Fila(Passeig &p, uint32_t n, const char *icona, const std::string &text, const void *identitat, bool negreta)
{
    if (!p.sortida) return;
    // With the indentation and the icon, every row spans NColumnes + 1 columns: for 3 columns, a
    // field at depth 2 has 2 pictures, 1 icon and a text of colspan 1. The test keeps the unsigned
    // subtraction from wrapping when a row is deeper than the count.
    const uint32_t colspan = p.op->NColumnes > n ? p.op->NColumnes - n : 0;
    std::string &s = *p.sortida;
    s += "<TD><IMG SRC=\"" + Imatge(icona, p.op->IconesAmbCami) + "\" ALIGN=absmiddle BORDER=0></TD>\t\r\n";
    s += "<TD NOWRAP COLSPAN=" + std::to_string(colspan) + "><FONT FACE='Verdana' SIZE='1'>";
    if (negreta) s += "<b>" + text + "</b>";
    else if (identitat) {
        char id[32];
        DonaIdentitatAncoraMD(identitat, id, sizeof id);
        // The link goes to the object's identifier, while its own name carries an "A" in front, so
        // the document can point back to this row.
        s += std::string("<A HREF='#") + id + "' NAME='A" + id + "'>" + text + "</A>";
    } else s += text;
    s += "</FONT></TD>\t\r\n</TR>\r\n";
}

void MesuraHtmMdArbre(Passeig &p, uint32_t n)
{
    if (n > p.maxim) p.maxim = n;
}

// Turns the parent's code into its ancestor form (4 to 2, 3 to 1) once its own row is written, so
// that the rows below draw a passing line or a blank. Codes already converted stay as they are.
void FormaAvantpassat(uint8_t *cami, uint32_t n)
{
    if (n == 0) return;
    if (cami[n - 1] == CAMI_ARBRE_GERMANS) cami[n - 1] = CAMI_ARBRE_AVI_GERMANS;
    else if (cami[n - 1] == CAMI_ARBRE_DARRER) cami[n - 1] = CAMI_ARBRE_AVI_DARRER;
}

int FilaTaula(Passeig &p, const BD_TAULA *t, bool propia, uint8_t *cami);
int Fitxer(Passeig &p, const BD_TAULA *t, const char *nom, uint8_t *cami);

// Children hang one level below the item whose code stands at n - 1; -1 when the path is full.
int Fills(Passeig &p, uint8_t *cami, uint32_t n, uint32_t nfills, int (*fill)(Passeig &, uint8_t *, uint32_t, void *),
          void *dades)
{
    if (nfills == 0) return 0;
    // One entry is kept for the closing 0, so the last usable level is index 98.
    if (n + 1 >= MAX_CAMI_ARBRE_MD) return -1;
    FormaAvantpassat(cami, n);
    for (uint32_t i = 0; i < nfills; i++) {
        // Set again for every child, because the previous child's descendants may have turned it
        // into an ancestor code. Three children get 4, 4 and 3.
        cami[n] = i + 1 < nfills ? CAMI_ARBRE_GERMANS : CAMI_ARBRE_DARRER;
        if (fill(p, cami, i, dades) < 0) return -1;
    }
    // Cuts the path back to the parent's length, which the next sibling measures its depth by.
    cami[n] = 0;
    return 0;
}

int TaulesAssociades(Passeig &p, uint8_t *cami, uint32_t n, const BD_TAULA *t, uint32_t camp)
{
    // The callback is a plain function pointer and cannot capture, so the table and field travel
    // in this struct, which lives until Fills returns.
    struct D {
        const BD_TAULA *t;
        uint32_t camp;
    } d{t, camp};
    return Fills(p, cami, n, DonaNTaulesAssociadesMD(t, camp), [](Passeig &p, uint8_t *cami, uint32_t j, void *v) {
        const D *d = (const D *)v;
        return FilaTaula(p, DonaTaulaAssociadaMD(d->t, d->camp, j), false, cami);
    }, &d);
}

// A field row (the relational field in bold) and the tables associated with the field under it.
int FilaCamp(Passeig &p, const BD_TAULA *t, uint32_t i, bool relacional, uint8_t *cami)
{
    uint32_t n = LlargadaCamiArbre(cami);
    MesuraHtmMdArbre(p, n);
    if (p.sortida) {
        if (AfegeixSagniaArbre(*p.sortida, cami, n, p.op->TitolErrors, p.op->IconesAmbCami)) return -1;
        const char *desc = DonaDescripcioCampBD(t, -1, i, 0, (int)p.op->IndexLlengua);
        std::string text = TextArbrePagina(desc && *desc ? desc : DonaNomCampBD(t, i, 0));
        if (relacional) text = "<b>" + text + "</b>";
        // The main table stands at depth 1 and its fields at 2; anything deeper belongs to an
        // associated table and follows the other option.
        const bool enllac = (n == 2 && p.op->BlocCampsPrincipal) || (n > 2 && p.op->BlocCampsTaula);
        Fila(p, n, "ico_camp_dbf.gif", text, enllac ? DonaDescriptorCampBD(t, i) : nullptr, false);
    }
    return TaulesAssociades(p, cami, n, t, i);
}

// A band row and the tables associated with the band under it.
int FilaBanda(Passeig &p, const BD_TAULA *t, uint32_t i, uint8_t *cami)
{
    uint32_t n = LlargadaCamiArbre(cami);
    MesuraHtmMdArbre(p, n);
    if (p.sortida) {
        if (AfegeixSagniaArbre(*p.sortida, cami, n, p.op->TitolErrors, p.op->IconesAmbCami)) return -1;
        const DESCRIPCIO_BANDA &b = ((const BD_GENERICA *)t->descriptor)->banda[i];
        // The name stands in when the language slot is out of range or its description is empty.
        const std::string text = TextArbrePagina(p.op->IndexLlengua < 4 && b.descripcio[p.op->IndexLlengua][0]
                                                     ? b.descripcio[p.op->IndexLlengua]
                                                     : (b.nom ? b.nom : ""));
        const bool enllac = (n == 2 && p.op->BlocCampsPrincipal) || (n > 2 && p.op->BlocCampsTaula);
        Fila(p, n, "ico_banda.gif", text, enllac ? (const void *)&b : nullptr, false);
    }
    return TaulesAssociades(p, cami, n, t, i);
}

int Camp(Passeig &p, uint8_t *cami, uint32_t i, void *v)
{
    const BD_TAULA *t = (const BD_TAULA *)v;
    if (t->TipusBD == BD_BANDES) return FilaBanda(p, t, i, cami);
    return FilaCamp(p, t, i, i == DonaCampRelacionalBD(t), cami);
}

// A table row and its fields or bands under it; a table with its own REL hangs under that file's row unless
// it is that row's own table.
int FilaTaula(Passeig &p, const BD_TAULA *t, bool propia, uint8_t *cami)
{
    if (!t || !t->descriptor) return -1;
    // Fitxer calls back with propia set, which stops the two from calling each other forever on
    // the same table.
    if (!propia && t->NomREL && *t->NomREL) return Fitxer(p, t, t->NomREL, cami);
    uint32_t n = LlargadaCamiArbre(cami);
    // A table needs a parent level; the callers give it at least one code.
    if (n == 0) return -1;
    MesuraHtmMdArbre(p, n);
    if (t->TipusBD == BD_ODBC || (t->TipusBD != BD_DBF && t->TipusBD != BD_BANDES)) {
        MostraMissatgeErrorAmbTitol(stb(0, 9510, IDIOMA_ACTUAL), p.op ? p.op->TitolErrors : nullptr);
        return -1;
    }
    if (p.sortida) {
        if (AfegeixSagniaArbre(*p.sortida, cami, n, p.op->TitolErrors, p.op->IconesAmbCami)) return -1;
        const bool enllac = (n == 1 && p.op->BlocTaulaPrincipal) || (n >= 2 && p.op->BlocTaula);
        Fila(p, n, t->TipusBD == BD_DBF ? "ico_dbf.gif" : "ico_multibanda.gif", TextArbrePagina(DonaTextConnexioBD(t)),
             enllac ? t->descriptor : nullptr, false);
    }
    return Fills(p, cami, n, DonaNCampsBD(t), Camp, (void *)t);
}

int Fitxer(Passeig &p, const BD_TAULA *t, const char *nom, uint8_t *cami)
{
    if (!t || !t->descriptor) return -1;
    uint32_t n = LlargadaCamiArbre(cami);
    // Room is needed for the table's level and the closing 0.
    if (n + 1 >= MAX_CAMI_ARBRE_MD) return -1;
    if (p.sortida) {
        if (AfegeixSagniaArbre(*p.sortida, cami, n, p.op->TitolErrors, p.op->IconesAmbCami)) return -1;
        char sense_dir[261] = "";
        ExtreuNomFitxer(sense_dir, sizeof sense_dir, nom ? nom : "");
        Fila(p, n, "ico_rel.gif", TextArbrePagina(sense_dir), nullptr, true);
    }
    cami[n] = CAMI_ARBRE_DARRER;
    // Done after the file's row, which still needed its own branch or corner picture.
    FormaAvantpassat(cami, n);
    int r = FilaTaula(p, t, true, cami);
    cami[n] = 0;
    return r;
}

} // namespace

uint32_t LlargadaCamiArbre(const uint8_t *cami)
{
    // The bound ends the count even if all 100 entries are in use.
    uint32_t n = 0;
    while (n < MAX_CAMI_ARBRE_MD && cami[n]) n++;
    return n;
}

int AfegeixSagniaArbre(std::string &sortida, const uint8_t *cami, uint32_t llargada, const char *, int IconesAmbCami)
{
    sortida += "<TR>\r\n";
    for (uint32_t k = 0; k < llargada && k < MAX_CAMI_ARBRE_MD; k++) {
        const char *nom = "blanc.gif";
        switch (cami[k]) {
        case CAMI_ARBRE_GERMANS: nom = "l_bifurca.gif"; break;
        case CAMI_ARBRE_DARRER: nom = "l_canto.gif"; break;
        // At the last level this is the item's own branch, not a line passing by. The path 2, 3
        // draws a vertical line and a corner; 1, 4 draws a blank and a branch.
        case CAMI_ARBRE_AVI_GERMANS: nom = k + 1 == llargada ? "l_bifurca.gif" : "l_vertical.gif"; break;
        default: break;
        }
        if (IconesAmbCami) sortida += "<TD><IMG SRC=\"" + Imatge(nom, 1) + "\" ALIGN=absmiddle BORDER=0></TD>\t\r\n";
        else sortida += std::string("<TD><IMG SRC=") + nom + " ALIGN=absmiddle BORDER=0></TD>\t\r\n";
    }
    return 0;
}

int ComptaNivellsArbreTematic(const BD_TAULA *taula, const char *TitolErrors)
{
    std::vector<uint8_t> cami(MAX_CAMI_ARBRE_MD, 0);
    // Needed even without output, because the walk takes the title of its error message from here.
    OPCIONS_ARBRE_MD op{};
    op.TitolErrors = TitolErrors;
    Passeig p{nullptr, &op};
    // Starts the table at depth 1, as it stands below the file row in the written tree.
    cami[0] = CAMI_ARBRE_DARRER;
    if (FilaTaula(p, taula, true, cami.data()) < 0) return -1;
    // A table with plain fields reaches depth 2 and gives 3.
    return (int)p.maxim + 1;
}

int EscriuArbreTematic(std::string &sortida, const BD_TAULA *taula, const char *NomFitxer, uint8_t *cami,
                       const OPCIONS_ARBRE_MD *opcions)
{
    Passeig p{&sortida, opcions};
    return Fitxer(p, taula, NomFitxer, cami);
}

int AfegeixFilaTaulaArbre(std::string &sortida, const BD_TAULA *taula, int propia, uint8_t *cami,
                          const OPCIONS_ARBRE_MD *opcions)
{
    Passeig p{&sortida, opcions};
    return FilaTaula(p, taula, propia != 0, cami);
}

int AfegeixFilaCampArbre(std::string &sortida, const BD_TAULA *taula, uint32_t camp, int relacional, uint8_t *cami,
                         const OPCIONS_ARBRE_MD *opcions)
{
    Passeig p{&sortida, opcions};
    return FilaCamp(p, taula, camp, relacional != 0, cami);
}

int AfegeixFilaBandaArbre(std::string &sortida, const BD_TAULA *taula, uint32_t banda, uint8_t *cami,
                          const OPCIONS_ARBRE_MD *opcions)
{
    Passeig p{&sortida, opcions};
    return FilaBanda(p, taula, banda, cami);
}
