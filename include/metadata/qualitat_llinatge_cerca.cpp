// Searches in the lineage tree and the content tests of lineage records and parties. Records are found by
// their address. The walks go as deep as the tree, which the reader bounded; a tree built by hand that
// goes deeper still ends, at the same depth bound, as if the rest were absent.
#include "metadata/qualitat_llinatge.h"

#include <cstring>

#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

namespace {

// Deeper than any tree the reader makes (it stops at 100 nested sources, two levels each).
constexpr int kMaxProfunditatCerca = 1000;

// All four addresses are null here, which no real node can have: NodeDeLlinatge and
// NodeDeFontLlinatge fill them with the addresses of the owner's fields, even when the lists
// themselves are empty.
NODE_LLINATGE NodeBuit() { return NODE_LLINATGE{nullptr, nullptr, nullptr, nullptr}; }

// Testing one member is enough because the four are set or left null together. An existing node
// with no processes is not null: Processos still holds the address of the owner's null list
// pointer.
bool EsNodeBuit(const NODE_LLINATGE &n) { return n.Processos == nullptr; }

// Two levels can be null: the address (no node) and the list it points to (an owner without
// processes). The count is trusted only when both are set, so a stale count beside a null list
// gives 0 and the loops never index it.
uint32_t NProcessosNode(const NODE_LLINATGE &n) { return n.Processos && *n.Processos ? *n.nProcessos : 0; }
uint32_t NFontsNode(const NODE_LLINATGE &n) { return n.Fonts && *n.Fonts ? *n.nFonts : 0; }

// Same rule as for the node lists: a null array means 0 parameters, whatever nParametres says.
uint32_t NParametres(const PROCES_LLINATGE &p) { return p.Parametres ? p.nParametres : 0; }

// Depth-first walk: each process is compared first, then the sources hanging from its parameters
// are entered, and last the sources listed in the node. A hit returns the node that directly owns
// the process, with the addresses of its lists, so the caller can edit that list at *index. The
// index is written only on a hit.
NODE_LLINATGE CercaProcesNode(NODE_LLINATGE node, const PROCES_LLINATGE *p, uint32_t *index, int prof)
{
    // prof counts the sources entered since the start, so the starting node is 0 and a node 1000
    // sources down is still searched; the next level answers as absent.
    if (prof > kMaxProfunditatCerca) return NodeBuit();
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        if (&q == p) {
            if (index) *index = i;
            return node;
        }
        // A process does not own sources directly; they hang one per parameter, and a parameter
        // without one (null font) ends the branch.
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (q.Parametres[j].font) {
                NODE_LLINATGE r = CercaProcesNode(NodeDeFontLlinatge(q.Parametres[j].font), p, index, prof + 1);
                if (!EsNodeBuit(r)) return r;
            }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        NODE_LLINATGE r = CercaProcesNode(NodeDeFontLlinatge(&(*node.Fonts)[i]), p, index, prof + 1);
        if (!EsNodeBuit(r)) return r;
    }
    return NodeBuit();
}

// Same walk, but the comparison is made only against elements of source lists. A source that hangs
// from a parameter belongs to no list and has no index, so looking for it gives a null node;
// ParametreDeFontNode is the search that finds it.
NODE_LLINATGE CercaFontNode(NODE_LLINATGE node, const FONT_LLINATGE *f, uint32_t *index, int prof)
{
    if (prof > kMaxProfunditatCerca) return NodeBuit();
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (q.Parametres[j].font) {
                NODE_LLINATGE r = CercaFontNode(NodeDeFontLlinatge(q.Parametres[j].font), f, index, prof + 1);
                if (!EsNodeBuit(r)) return r;
            }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        FONT_LLINATGE &g = (*node.Fonts)[i];
        // Compared before descending, so a listed source is reported with the node that lists it
        // and not with its own node.
        if (&g == f) {
            if (index) *index = i;
            return node;
        }
        NODE_LLINATGE r = CercaFontNode(NodeDeFontLlinatge(&g), f, index, prof + 1);
        if (!EsNodeBuit(r)) return r;
    }
    return NodeBuit();
}

// found tells a hit apart from a null owner.
FONT_LLINATGE *FontPropietaria(NODE_LLINATGE node, FONT_LLINATGE *propietaria, const PROCES_LLINATGE *p,
                               uint32_t *index, bool *trobat, int prof)
{
    // The flag stays false here, so the callers go on with the next branch instead of taking this
    // null for an answer.
    if (prof > kMaxProfunditatCerca) return nullptr;
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        if (&q == p) {
            if (index) *index = i;
            *trobat = true;
            // May be null on a real hit, when no parameter was crossed on the way from the
            // starting node; that is why the callers look at the flag and not at the pointer.
            return propietaria;
        }
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (FONT_LLINATGE *f = q.Parametres[j].font) {
                // Crossing a parameter makes its source the new owner for everything below it.
                FONT_LLINATGE *r = FontPropietaria(NodeDeFontLlinatge(f), f, p, index, trobat, prof + 1);
                if (*trobat) return r;
            }
    }
    // Crossing a source list keeps the owner received. A process held by the first listed source
    // of the lineage thus gives a null owner, while *index is its position in that source's own
    // process list.
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        FONT_LLINATGE *r = FontPropietaria(NodeDeFontLlinatge(&(*node.Fonts)[i]), propietaria, p, index, trobat,
                                           prof + 1);
        if (*trobat) return r;
    }
    return nullptr;
}

// Returns the process that holds the parameter and writes to *index the parameter's position
// inside that process, not the position of the process in its node.
PROCES_LLINATGE *CercaParametreNode(NODE_LLINATGE node, const PARAMETRE_PROCES *par, uint32_t *index, int prof)
{
    if (prof > kMaxProfunditatCerca) return nullptr;
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++) {
            if (&q.Parametres[j] == par) {
                if (index) *index = j;
                return &q;
            }
            // The parameter's own source is searched before the next parameter, so the walk keeps
            // the order in which the tree is written down.
            if (q.Parametres[j].font)
                if (PROCES_LLINATGE *r = CercaParametreNode(NodeDeFontLlinatge(q.Parametres[j].font), par, index,
                                                            prof + 1))
                    return r;
        }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++)
        if (PROCES_LLINATGE *r = CercaParametreNode(NodeDeFontLlinatge(&(*node.Fonts)[i]), par, index, prof + 1))
            return r;
    return nullptr;
}

// The reverse of following a parameter's font: finds the parameter that owns the given source. A
// source that sits in a source list has no such parameter and gives null.
PARAMETRE_PROCES *ParametreDeFontNode(NODE_LLINATGE node, const FONT_LLINATGE *f, int prof)
{
    if (prof > kMaxProfunditatCerca) return nullptr;
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++) {
            if (q.Parametres[j].font == f) return &q.Parametres[j];
            if (q.Parametres[j].font)
                if (PARAMETRE_PROCES *r = ParametreDeFontNode(NodeDeFontLlinatge(q.Parametres[j].font), f, prof + 1))
                    return r;
        }
    }
    // Listed sources are entered only for the parameters of their processes; they are not compared
    // themselves, since no parameter owns them.
    for (uint32_t i = 0; i < NFontsNode(node); i++)
        if (PARAMETRE_PROCES *r = ParametreDeFontNode(NodeDeFontLlinatge(&(*node.Fonts)[i]), f, prof + 1)) return r;
    return nullptr;
}

// Gives the answer for what lies inside a source. A filled AssociatRel means that content comes
// from another REL, so it becomes 0; a blank one keeps the answer of the surroundings. Once it is
// 0 nothing below turns it back to 1.
int Propi(const FONT_LLINATGE *f, int a) { return EsCadenaBuida(f->AssociatRel) ? a : 0; }

// The answer travels down in a and is returned at the hit; 2 is kept for "not found here, go on",
// so a caller must not pass 2 as a. Example: from a = 1, a process inside a parameter's source
// whose AssociatRel is filled is reached with a = 0, and 0 is returned.
int ProcesPropi(NODE_LLINATGE node, const PROCES_LLINATGE *p, int a, int prof)
{
    if (prof > kMaxProfunditatCerca) return 2;
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        if (&q == p) return a;
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (const FONT_LLINATGE *f = q.Parametres[j].font) {
                int r = ProcesPropi(NodeDeFontLlinatge(f), p, Propi(f, a), prof + 1);
                if (r != 2) return r;
            }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        int r = ProcesPropi(NodeDeFontLlinatge(&(*node.Fonts)[i]), p, a, prof + 1);
        if (r != 2) return r;
    }
    return 2;
}

// The source itself is judged by the place where it is recorded, and only its content by its own
// AssociatRel. Example: a top-level source pointing to another REL gives 1, while a source nested
// in it gives 0.
int FontPropia(NODE_LLINATGE node, const FONT_LLINATGE *font, int a, int prof)
{
    if (prof > kMaxProfunditatCerca) return 2;
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (const FONT_LLINATGE *f = q.Parametres[j].font) {
                // Must come before Propi is applied: otherwise a source with an associated REL
                // would count as foreign although its reference is recorded here.
                if (f == font) return a;
                int r = FontPropia(NodeDeFontLlinatge(f), font, Propi(f, a), prof + 1);
                if (r != 2) return r;
            }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        const FONT_LLINATGE *f = &(*node.Fonts)[i];
        if (f == font) return a;
        int r = FontPropia(NodeDeFontLlinatge(f), font, Propi(f, a), prof + 1);
        if (r != 2) return r;
    }
    return 2;
}

// A parameter takes the answer of the process that holds it, so it is compared with the current a;
// only what hangs from its source gets the value changed by Propi.
int ParametrePropi(NODE_LLINATGE node, const PARAMETRE_PROCES *par, int a, int prof)
{
    if (prof > kMaxProfunditatCerca) return 2;
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++) {
            if (&q.Parametres[j] == par) return a;
            if (const FONT_LLINATGE *f = q.Parametres[j].font) {
                int r = ParametrePropi(NodeDeFontLlinatge(f), par, Propi(f, a), prof + 1);
                if (r != 2) return r;
            }
        }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        int r = ParametrePropi(NodeDeFontLlinatge(&(*node.Fonts)[i]), par, a, prof + 1);
        if (r != 2) return r;
    }
    return 2;
}

// found tells "not here" apart from the null of a source with a blank data file.
const char *FitxerParametreFont(const FONT_LLINATGE *font, const PARAMETRE_PROCES *par, bool *trobat, int prof);

// Looks only inside the sources below the node. The parameters of the node's own processes are not
// compared here: both callers have already done it, because only they know which file goes with
// them. The depth test is in FitxerParametreFont, which every step down passes through.
const char *FitxerParametreNode(NODE_LLINATGE node, const PARAMETRE_PROCES *par, bool *trobat, int prof)
{
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (q.Parametres[j].font) {
                const char *r = FitxerParametreFont(q.Parametres[j].font, par, trobat, prof + 1);
                if (*trobat) return r;
            }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        const char *r = FitxerParametreFont(&(*node.Fonts)[i], par, trobat, prof + 1);
        if (*trobat) return r;
    }
    return nullptr;
}

// Answers with the data file of the innermost source whose process holds the parameter. The
// source's own processes are checked first and its nested sources afterwards.
const char *FitxerParametreFont(const FONT_LLINATGE *font, const PARAMETRE_PROCES *par, bool *trobat, int prof)
{
    if (prof > kMaxProfunditatCerca) return nullptr;
    for (uint32_t i = 0; font->Processos && i < font->nProcessos; i++)
        if (DonaIndexParametreProces(&font->Processos[i], par) >= 0) {
            *trobat = true;
            // The pointer leads into the source record itself, so it is valid only as long as that
            // record is neither released nor moved.
            if (!EsCadenaBuida(font->NomFitxer)) return font->NomFitxer;
            MostraMissatgeErrorId(486, 5473L, "qualitat");
            // The flag is already true, so this null ends the whole search; the walk must not go
            // on, as the parameter has been found and the error reported.
            return nullptr;
        }
    return FitxerParametreNode(NodeDeFontLlinatge(font), par, trobat, prof);
}

// Walk for FontJaEnLlinatge: 1 answered yes, 0 this branch ended, 2 go on.
int FontJaNode(NODE_LLINATGE node, const char *rel, const FONT_LLINATGE *s, bool mateix, int prof);

// Follows the path from the root to s. mateix tells whether a source above t was read from rel;
// reaching s settles the question either way, so both 1 and 0 stop the walk and only 2 continues
// it.
int FontJaFont(const FONT_LLINATGE *t, const char *rel, const FONT_LLINATGE *s, bool mateix, int prof)
{
    if (prof > kMaxProfunditatCerca) return 2;
    // Tested before AssociatRel is looked at, so the REL already noted in s itself does not count;
    // only those of its ancestors do.
    if (t == s) return mateix ? 1 : 0;
    // Passed by value to the content of t alone, so a match in one branch does not leak into its
    // siblings.
    bool sota = mateix || (!EsCadenaBuida(t->AssociatRel) && EsMateixFitxer(t->AssociatRel, rel, 0, nullptr));
    return FontJaNode(NodeDeFontLlinatge(t), rel, s, sota, prof + 1);
}

// Gives every child the same mateix, since neither the node nor its processes carry a REL of their
// own; only FontJaFont can turn it on.
int FontJaNode(NODE_LLINATGE node, const char *rel, const FONT_LLINATGE *s, bool mateix, int prof)
{
    for (uint32_t i = 0; i < NProcessosNode(node); i++) {
        PROCES_LLINATGE &q = (*node.Processos)[i];
        for (uint32_t j = 0; j < NParametres(q); j++)
            if (q.Parametres[j].font) {
                int r = FontJaFont(q.Parametres[j].font, rel, s, mateix, prof);
                if (r != 2) return r;
            }
    }
    for (uint32_t i = 0; i < NFontsNode(node); i++) {
        int r = FontJaFont(&(*node.Fonts)[i], rel, s, mateix, prof);
        if (r != 2) return r;
    }
    return 2;
}

} // namespace

// The const is removed because a node serves searches and editors alike. Changing the lists
// through it is valid only when the caller really owns a modifiable lineage. ll must not be null.
NODE_LLINATGE NodeDeLlinatge(const LLINATGE *ll)
{
    auto *l = const_cast<LLINATGE *>(ll);
    return NODE_LLINATGE{&l->Processos, &l->nProcessos, &l->Fonts, &l->nFonts};
}

// Makes a source look like a root, which lets one recursive walk serve both. The node holds
// addresses inside the source, so it must not outlive it.
NODE_LLINATGE NodeDeFontLlinatge(const FONT_LLINATGE *font)
{
    auto *f = const_cast<FONT_LLINATGE *>(font);
    return NODE_LLINATGE{&f->Processos, &f->nProcessos, &f->Fonts, &f->nFonts};
}

NODE_LLINATGE CercaProcesNodeLlinatge(NODE_LLINATGE node, const PROCES_LLINATGE *p, uint32_t *index)
{
    return CercaProcesNode(node, p, index, 0);
}

NODE_LLINATGE CercaProcesLlinatge(const LLINATGE *ll, const PROCES_LLINATGE *p, uint32_t *index)
{
    return CercaProcesNode(NodeDeLlinatge(ll), p, index, 0);
}

NODE_LLINATGE CercaFontNodeLlinatge(NODE_LLINATGE node, const FONT_LLINATGE *font, uint32_t *index)
{
    return CercaFontNode(node, font, index, 0);
}

NODE_LLINATGE CercaFontLlinatge(const LLINATGE *ll, const FONT_LLINATGE *font, uint32_t *index)
{
    return CercaFontNode(NodeDeLlinatge(ll), font, index, 0);
}

// The flag is dropped here, so a null result is ambiguous: the process may be absent or may have
// the null owner passed in. CercaProcesNodeLlinatge tells the two cases apart.
FONT_LLINATGE *DonaFontPropietariaProcesNode(NODE_LLINATGE node, FONT_LLINATGE *propietaria,
                                             const PROCES_LLINATGE *p, uint32_t *index)
{
    bool trobat = false;
    return FontPropietaria(node, propietaria, p, index, &trobat, 0);
}

// Starts with a null owner, as the lineage itself is not a source.
FONT_LLINATGE *DonaFontPropietariaProces(const LLINATGE *ll, const PROCES_LLINATGE *p, uint32_t *index)
{
    return DonaFontPropietariaProcesNode(NodeDeLlinatge(ll), nullptr, p, index);
}

PROCES_LLINATGE *CercaParametreProcesNode(NODE_LLINATGE node, const PARAMETRE_PROCES *par, uint32_t *index)
{
    return CercaParametreNode(node, par, index, 0);
}

PROCES_LLINATGE *CercaParametreProces(const LLINATGE *ll, const PARAMETRE_PROCES *par, uint32_t *index)
{
    return CercaParametreNode(NodeDeLlinatge(ll), par, index, 0);
}

PARAMETRE_PROCES *CercaParametreDeFontNode(NODE_LLINATGE node, const FONT_LLINATGE *font)
{
    return ParametreDeFontNode(node, font, 0);
}

PARAMETRE_PROCES *CercaParametreDeFont(const LLINATGE *ll, const FONT_LLINATGE *font)
{
    return ParametreDeFontNode(NodeDeLlinatge(ll), font, 0);
}

// a is the answer for content at the level of the given node: 1 if that node lies in this REL, 0
// if it was already reached through a referenced one.
int EsProcesPropiNode(NODE_LLINATGE node, const PROCES_LLINATGE *p, int a) { return ProcesPropi(node, p, a, 0); }
int EsProcesPropi(const LLINATGE *ll, const PROCES_LLINATGE *p) { return ProcesPropi(NodeDeLlinatge(ll), p, 1, 0); }
int EsFontPropiaNode(NODE_LLINATGE node, const FONT_LLINATGE *font, int a) { return FontPropia(node, font, a, 0); }
int EsFontPropia(const LLINATGE *ll, const FONT_LLINATGE *font) { return FontPropia(NodeDeLlinatge(ll), font, 1, 0); }
int EsParametrePropiNode(NODE_LLINATGE node, const PARAMETRE_PROCES *par, int a)
{
    return ParametrePropi(node, par, a, 0);
}
int EsParametrePropi(const LLINATGE *ll, const PARAMETRE_PROCES *par)
{
    return ParametrePropi(NodeDeLlinatge(ll), par, 1, 0);
}

// Compares addresses, not content, so a copy of the parameter is not found. A null process gives
// -1, the same as an absent parameter.
int DonaIndexParametreProces(const PROCES_LLINATGE *p, const PARAMETRE_PROCES *par)
{
    for (uint32_t j = 0; p && j < NParametres(*p); j++)
        if (&p->Parametres[j] == par) return (int)j;
    return -1;
}

const char *DonaFitxerParametreFont(const FONT_LLINATGE *font, const PARAMETRE_PROCES *par)
{
    bool trobat = false;
    return FitxerParametreFont(font, par, &trobat, 0);
}

// A parameter of a top process belongs to the described dataset, so the caller's file is returned
// as given; one found deeper belongs to a source, whose data file is returned. Null means that the
// parameter is absent or that its source has no file, the latter after an error message.
const char *DonaFitxerParametre(const LLINATGE *ll, const PARAMETRE_PROCES *par, const char *fitxer_propi)
{
    for (uint32_t i = 0; ll->Processos && i < ll->nProcessos; i++)
        if (DonaIndexParametreProces(&ll->Processos[i], par) >= 0) return fitxer_propi;
    bool trobat = false;
    return FitxerParametreNode(NodeDeLlinatge(ll), par, &trobat, 0);
}

// font must already hang from the tree when this is asked, because the answer comes from its
// ancestors; a source not found gives 0. Example: a source with AssociatRel b.rel contains font.
// Asking for b.rel switches mateix on at the outer source and gives 1; asking for an unrelated
// c.rel reaches font with mateix false and gives 0.
int FontJaEnLlinatge(const char *rel, const FONT_LLINATGE *font, const LLINATGE *ll, const char *descrit)
{
    // The described REL is the root of every path but appears in no AssociatRel of its own tree
    // node, so it has to be compared apart.
    if (EsMateixFitxer(rel, descrit, 0, nullptr)) return 1;
    if (!ll) return 0;
    // Both 0 (font reached, REL not above it) and 2 (font not reached) become 0.
    return FontJaNode(NodeDeLlinatge(ll), rel, font, false, 0) == 1;
}

// ---- Content tests ----

namespace {

// With llengua 0 to 3 only that slot counts; above 3 each slot is tried. A slot can be null as
// well as blank. A negative language matches no slot.
bool TextSlot(const TEXT_4_LLENGUES &t, int llengua)
{
    for (int i = 0; i < N_LLENGUES_TEXT; i++)
        if ((llengua > 3 || llengua == i) && t.text[i] && !EsCadenaBuida(t.text[i])) return true;
    return false;
}

// Only the years decide: 0 and 9999 do not count as a date, and one valid end is enough. Example:
// start year 0 with end year 1998 counts, while 0 with 9999 does not, whatever month or day is
// stored.
bool DataCompta(const PERIODE &p)
{
    auto compta = [](int any) { return any != 0 && any != 9999; };
    return compta(p.inici.any) || compta(p.fi.any);
}

} // namespace

// Has no language argument: a name or description in any slot counts, hence the 4 passed to
// TextSlot. The function code is left out; HiHaDadesRecursEnLiniaOFuncio adds it.
int HiHaDadesRecursEnLinia(const RECURS_EN_LINIA *r)
{
    if (!r) return 0;
    if (!EsCadenaBuida(r->linkage) || !EsCadenaBuida(r->protocol) || !EsCadenaBuida(r->aplicationProfile)) return 1;
    for (const char *n : r->name)
        if (!EsCadenaBuida(n)) return 1;
    return TextSlot(r->description, 4) ? 1 : 0;
}

int HiHaDadesRecursEnLiniaOFuncio(const RECURS_EN_LINIA *r)
{
    return r && (HiHaDadesRecursEnLinia(r) || r->function != 0) ? 1 : 0;
}

int HiHaDadesAdreca(const DADES_ORGANISME *o)
{
    if (!o) return 0;
    for (uint32_t i = 0; o->deliveryPoint && i < o->nDeliveryPoint; i++)
        if (o->deliveryPoint[i] && !EsCadenaBuida(o->deliveryPoint[i])) return 1;
    if (!EsCadenaBuida(o->city) || !EsCadenaBuida(o->administrativeArea) || !EsCadenaBuida(o->postalCode) ||
        !EsCadenaBuida(o->country))
        return 1;
    for (uint32_t i = 0; o->electronicMailAddress && i < o->nElectronicMailAddress; i++)
        if (!EsCadenaBuida(o->electronicMailAddress[i])) return 1;
    return 0;
}

// An unknown kind gives 0, the same as no data. The lambdas are evaluated only when their kind
// asks for them, and a resource with nothing but a function code counts.
int HiHaDadesContacte(const DADES_ORGANISME *o, int tipus, int llengua)
{
    if (!o || tipus < 0 || tipus > 5) return 0;
    auto telefons = [&] {
        for (uint32_t i = 0; o->phoneVoice && i < o->nPhoneVoice; i++)
            if (!EsCadenaBuida(o->phoneVoice[i])) return true;
        return false;
    };
    auto faxos = [&] {
        for (uint32_t i = 0; o->phoneFacsimile && i < o->nPhoneFacsimile; i++)
            if (!EsCadenaBuida(o->phoneFacsimile[i])) return true;
        return false;
    };
    auto recursos = [&] {
        for (uint32_t i = 0; o->Recursos && i < o->nRecursos; i++)
            if (HiHaDadesRecursEnLiniaOFuncio(&o->Recursos[i])) return true;
        return false;
    };
    switch (tipus) {
    // Service hours and contact instructions are tested only under this kind, and they are the
    // only contact data that depend on the language.
    case 0:
        return telefons() || faxos() || HiHaDadesAdreca(o) || recursos() || TextSlot(o->hoursOfService, llengua) ||
               TextSlot(o->contactInstructions, llengua);
    case 1: return telefons() || faxos();
    case 2: return telefons();
    case 3: return faxos();
    case 4: return HiHaDadesAdreca(o);
    default: return recursos();
    }
}

// A role other than 13 is content by itself, even with every name blank. A zeroed record has role
// 0 and therefore counts as filled; an empty party needs role 13.
int HiHaDadesOrganisme(const DADES_ORGANISME *o, int llengua)
{
    if (!o) return 0;
    if (o->role != 13 || !EsCadenaBuida(o->IndividualName) || !EsCadenaBuida(o->PositionName) ||
        !EsCadenaBuida(o->OrganisationName))
        return 1;
    return HiHaDadesContacte(o, 0, llengua);
}

int HiHaDadesCitacio(const CITACIO *c, int llengua)
{
    if (!c) return 0;
    for (int i = 0; i < N_SLOTS_CITACIO; i++) {
        // Titles and editions are kept per language slot, so a single language looks at its own
        // slot only. The fields after this loop, apart from the other details and the contact
        // texts of the parties, count for any language.
        if (llengua <= 3 && llengua != i) continue;
        if (!EsCadenaBuida(c->Titol[i]) || !EsCadenaBuida(c->Edition[i]) || !EsCadenaBuida(c->CollectiveTitle[i]))
            return 1;
    }
    if (TextSlot(c->OtherCitationDetails, llengua)) return 1;
    for (uint32_t i = 0; c->AlternateTitle && i < c->nAlternateTitle; i++)
        if (!EsCadenaBuida(c->AlternateTitle[i].text)) return 1;
    if (DataCompta(c->CreationDate) || DataCompta(c->EditionDate)) return 1;
    for (uint32_t i = 0; c->ActualizationDate && i < c->nActualizationDate; i++)
        if (DataCompta(c->ActualizationDate[i])) return 1;
    for (uint32_t i = 0; c->PublicationDate && i < c->nPublicationDate; i++)
        if (DataCompta(c->PublicationDate[i])) return 1;
    for (uint32_t i = 0; c->Identificadors && i < c->nIdentificadors; i++)
        if (!EsCadenaBuida(c->Identificadors[i].code) || !EsCadenaBuida(c->Identificadors[i].codeSpace)) return 1;
    for (uint32_t i = 0; c->Organismes && i < c->nOrganismes; i++)
        if (HiHaDadesOrganisme(&c->Organismes[i], llengua)) return 1;
    // A presentation form is content on its own, without any title or date.
    for (int codi = 1; codi <= 14; codi++)
        if (TePresentationForm(c, codi)) return 1;
    return !EsCadenaBuida(c->ISBN) || !EsCadenaBuida(c->ISSN) ? 1 : 0;
}

int HiHaDadesParametreProces(const PARAMETRE_PROCES *par, int llengua)
{
    if (!par) return 0;
    // Direction and value type are not looked at: a parameter with only those set counts as empty.
    // The unit "?" is text and does count.
    if (!EsCadenaBuida(par->identifier) || (par->ResultValueLlarg && par->ResultValueLlarg[0]) ||
        !EsCadenaBuida(par->ResultValue) || !EsCadenaBuida(par->ResultUnits))
        return 1;
    // A parameter that only carries a source is as full as that source; a null font gives 0.
    return HiHaDadesFontLlinatge(par->font, llengua);
}

// The language only reaches the texts of the parties and what hangs from the parameters; history,
// purpose, date, tolerances and program count for every language. Tolerances count by being there,
// without looking at their names or values.
int HiHaDadesProcesLlinatge(const PROCES_LLINATGE *p, int llengua)
{
    if (!p) return 0;
    for (uint32_t i = 0; p->Organismes && i < p->nOrganismes; i++)
        if (HiHaDadesOrganisme(&p->Organismes[i], llengua)) return 1;
    if ((p->history && p->history[0]) || (p->purpose && p->purpose[0]) || DataCompta(p->date) ||
        (p->nTolerancies && p->Tolerancies) || !EsCadenaBuida(p->NomFitxer))
        return 1;
    for (uint32_t i = 0; i < NParametres(*p); i++)
        if (HiHaDadesParametreProces(&p->Parametres[i], llengua)) return 1;
    return 0;
}

// Calls itself through the process and parameter tests and through its own source list, and stops
// at the first content found. A file name or an associated REL is enough, so such a source is
// never opened further.
int HiHaDadesFontLlinatge(const FONT_LLINATGE *font, int llengua)
{
    if (!font) return 0;
    if (!EsCadenaBuida(font->AssociatRel) || !EsCadenaBuida(font->NomFitxer)) return 1;
    for (uint32_t i = 0; font->Processos && i < font->nProcessos; i++)
        if (HiHaDadesProcesLlinatge(&font->Processos[i], llengua)) return 1;
    for (uint32_t i = 0; font->Fonts && i < font->nFonts; i++)
        if (HiHaDadesFontLlinatge(&font->Fonts[i], llengua)) return 1;
    return 0;
}

// The two language-dependent texts of the lineage come first; the tree is walked only when both
// are blank in the language asked for. With llengua above 3 a text in any slot is enough.
int HiHaDadesLlinatge(const LLINATGE *ll, int llengua)
{
    if (!ll) return 0;
    if (TextSlot(ll->statement, llengua) || TextSlot(ll->DescripcioFonts, llengua)) return 1;
    for (uint32_t i = 0; ll->Processos && i < ll->nProcessos; i++)
        if (HiHaDadesProcesLlinatge(&ll->Processos[i], llengua)) return 1;
    for (uint32_t i = 0; ll->Fonts && i < ll->nFonts; i++)
        if (HiHaDadesFontLlinatge(&ll->Fonts[i], llengua)) return 1;
    return 0;
}
