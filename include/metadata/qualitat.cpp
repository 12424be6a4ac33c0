// Quality parameters of a field, least form.
#include "metadata/qualitat.h"

#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "general/numeric.h"

namespace {

bool TextsIguals(const char *a, const char *b)
{
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

bool MateixaMesura(const MESURA_QUALITAT &a, const MESURA_QUALITAT &b)
{
    return TextsIguals(a.parametre, b.parametre) && TextsIguals(a.indicador, b.indicador) &&
           TextsIguals(a.mesura, b.mesura);
}

char *Duplica(const char *t, bool *error)
{
    if (!t) return nullptr;
    char *c = strdup(t);
    if (!c) *error = true;
    return c;
}

void AlliberaMesura(MESURA_QUALITAT *m)
{
    free(m->parametre);
    free(m->indicador);
    free(m->mesura);
    m->parametre = m->indicador = m->mesura = nullptr;
}

} // namespace

int CopiaMesuresQualitat(PARAMETRES_QUALITAT *dest, const PARAMETRES_QUALITAT *src, const void *)
{
    if (!src || src->n == 0) return 0;
    for (uint32_t i = 0; i < src->n; i++) {
        const MESURA_QUALITAT &s = src->mesures[i];
        uint32_t j = 0;
        while (j < dest->n && !MateixaMesura(dest->mesures[j], s)) j++;
        if (j < dest->n) {
            dest->mesures[j].valor = s.valor;
            continue;
        }
        MESURA_QUALITAT *nou =
            (MESURA_QUALITAT *)realloc(dest->mesures, (size_t)(dest->n + 1) * sizeof(MESURA_QUALITAT));
        if (!nou) {
            MostraErrorMancaMemoria();
            return 1;
        }
        dest->mesures = nou;
        bool error = false;
        MESURA_QUALITAT m{Duplica(s.parametre, &error), Duplica(s.indicador, &error), Duplica(s.mesura, &error),
                          s.valor, s.Marca, s.MarcaOrigen};
        if (error) {
            AlliberaMesura(&m);
            MostraErrorMancaMemoria();
            return 1;
        }
        dest->mesures[dest->n++] = m;
    }
    return 0;
}

int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b)
{
    if (a->n != b->n) return 0;
    for (uint32_t i = 0; i < a->n; i++) {
        if (!MateixaMesura(a->mesures[i], b->mesures[i])) return 0;
        if (!DoublesIgualsTolFloat(a->mesures[i].valor, b->mesures[i].valor)) return 0;
    }
    return 1;
}

void AlliberaQualitat(PARAMETRES_QUALITAT *tree)
{
    for (uint32_t i = 0; i < tree->n; i++) AlliberaMesura(&tree->mesures[i]);
    free(tree->mesures);
    tree->mesures = nullptr;
    tree->n = 0;
}

void DesmarcaQualitat(PARAMETRES_QUALITAT *tree)
{
    if (!tree) return;
    for (uint32_t i = 0; i < tree->n; i++) tree->mesures[i].Marca = tree->mesures[i].MarcaOrigen = 0;
}

namespace {

int ComparaTextOpcional(const char *a, const char *b)
{
    if (!a || !b) return a != b;
    return strcmp(a, b) != 0;
}

} // namespace

// ---- Labels ----

int InicialitzaEtiquetaSTB(ETIQUETA_STB *e)
{
    e->tipus = ETIQUETA_STB_LITERAL;
    e->IdMissatge = 0;
    e->text = strdup("");
    if (!e->text) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

int CopiaEtiquetaSTB(ETIQUETA_STB *desti, const ETIQUETA_STB *origen)
{
    *desti = *origen;
    if (origen->tipus == ETIQUETA_STB_NUMERO || !origen->text) return 0;
    desti->text = strdup(origen->text);
    if (!desti->text) {
        MostraErrorMancaMemoria();
        return 1;
    }
    return 0;
}

void AlliberaEtiquetaSTB(ETIQUETA_STB *e)
{
    if (!e) return;
    if (e->tipus != ETIQUETA_STB_NUMERO) free(e->text);
    e->text = nullptr;
}

int ComparaEtiquetaSTB(const ETIQUETA_STB *a, const ETIQUETA_STB *b)
{
    if (a->tipus != b->tipus) return 1;
    if (a->tipus == ETIQUETA_STB_NUMERO) return a->IdMissatge != b->IdMissatge;
    return ComparaTextOpcional(a->text, b->text);
}

// ---- Lineage ----

namespace {

void AlliberaProces(PROCES_LLINATGE *p)
{
    AlliberaLlistaOrganismes(&p->Organismes, &p->nOrganismes);
    free(p->LiniaComanda);
    free(p->DescripcioProgramari);
    free(p->Parametres);
    p->LiniaComanda = p->DescripcioProgramari = nullptr;
    p->Parametres = nullptr;
    p->nParametres = 0;
}

int CopiaProces(PROCES_LLINATGE *desti, const PROCES_LLINATGE *origen)
{
    *desti = *origen;
    desti->Organismes = nullptr;
    desti->nOrganismes = 0;
    desti->LiniaComanda = desti->DescripcioProgramari = nullptr;
    desti->Parametres = nullptr;
    desti->nParametres = 0;
    bool ok = CopiaLlistaOrganismes(origen->Organismes, origen->nOrganismes, &desti->Organismes,
                                    &desti->nOrganismes) == 0;
    if (ok && origen->LiniaComanda && !(desti->LiniaComanda = strdup(origen->LiniaComanda))) ok = false;
    if (ok && origen->DescripcioProgramari && !(desti->DescripcioProgramari = strdup(origen->DescripcioProgramari)))
        ok = false;
    if (ok && DuplicaArrayMD(&desti->Parametres, origen->Parametres, origen->nParametres))
        desti->nParametres = origen->Parametres ? origen->nParametres : 0;
    else
        ok = false;
    if (!ok) {
        AlliberaProces(desti);
        return 1;
    }
    return 0;
}

} // namespace

void AlliberaProcessosLlinatge(PROCES_LLINATGE **processos, uint32_t *n)
{
    if (!processos || !*processos) return;
    for (uint32_t i = 0; i < *n; i++) AlliberaProces(&(*processos)[i]);
    free(*processos);
    *processos = nullptr;
    *n = 0;
}

void AlliberaLlinatge(LLINATGE *ll)
{
    if (!ll) return;
    AlliberaText4Llengues(&ll->statement);
    AlliberaText4Llengues(&ll->statement2);
    AlliberaProcessosLlinatge(&ll->Processos, &ll->nProcessos);
    for (uint32_t i = 0; i < ll->nFonts; i++) AlliberaText4Llengues(&ll->Fonts[i].description);
    free(ll->Fonts);
    ll->Fonts = nullptr;
    ll->nFonts = 0;
}

int CopiaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags)
{
    memset(desti, 0, sizeof *desti);
    desti->MarcaStatement = origen->MarcaStatement;
    desti->MarcaStatement2 = origen->MarcaStatement2;
    bool ok = CopiaText4Llengues(&desti->statement, &origen->statement) == 0 &&
              CopiaText4Llengues(&desti->statement2, &origen->statement2) == 0;
    if (ok && origen->nProcessos && origen->Processos) {
        desti->Processos = (PROCES_LLINATGE *)calloc(origen->nProcessos, sizeof(PROCES_LLINATGE));
        if (!desti->Processos) MostraErrorMancaMemoria();
        ok = desti->Processos != nullptr;
        for (uint32_t i = 0; ok && i < origen->nProcessos; i++, desti->nProcessos++)
            if (CopiaProces(&desti->Processos[i], &origen->Processos[i])) ok = false;
    }
    if (ok && origen->nFonts && origen->Fonts) {
        desti->Fonts = (FONT_LLINATGE *)calloc(origen->nFonts, sizeof(FONT_LLINATGE));
        if (!desti->Fonts) MostraErrorMancaMemoria();
        ok = desti->Fonts != nullptr;
        for (uint32_t i = 0; ok && i < origen->nFonts; i++, desti->nFonts++) {
            desti->Fonts[i].Marca = origen->Fonts[i].Marca;
            desti->Fonts[i].Origen = origen->Fonts[i].Origen;
            if (CopiaText4Llengues(&desti->Fonts[i].description, &origen->Fonts[i].description)) ok = false;
        }
    }
    if (!ok) {
        AlliberaLlinatge(desti);
        return 1;
    }
    return 0;
}

int ComparaLlinatge(const LLINATGE *a, const LLINATGE *b, int flags)
{
    if (ComparaText4Llengues(&a->statement, &b->statement) || a->MarcaStatement != b->MarcaStatement ||
        ComparaText4Llengues(&a->statement2, &b->statement2) || a->MarcaStatement2 != b->MarcaStatement2 ||
        a->nProcessos != b->nProcessos || a->nFonts != b->nFonts)
        return 1;
    for (uint32_t i = 0; i < a->nProcessos; i++) {
        const PROCES_LLINATGE &p = a->Processos[i], &q = b->Processos[i];
        if (ComparaLlistaOrganismes(p.Organismes, p.nOrganismes, q.Organismes, q.nOrganismes, flags) ||
            ComparaTextOpcional(p.LiniaComanda, q.LiniaComanda) ||
            ComparaTextOpcional(p.DescripcioProgramari, q.DescripcioProgramari) ||
            ComparaPeriodes(&p.data, &q.data) || p.nParametres != q.nParametres || p.Marca != q.Marca)
            return 1;
        for (uint32_t j = 0; j < p.nParametres; j++)
            if (strcmp(p.Parametres[j].nom, q.Parametres[j].nom) ||
                !DoublesIguals(p.Parametres[j].valor, q.Parametres[j].valor))
                return 1;
    }
    for (uint32_t i = 0; i < a->nFonts; i++)
        if (a->Fonts[i].Marca != b->Fonts[i].Marca ||
            ComparaText4Llengues(&a->Fonts[i].description, &b->Fonts[i].description))
            return 1;
    return 0;
}

void DesmarcaLlinatge(LLINATGE *ll)
{
    ll->MarcaStatement = ll->MarcaStatement2 = 0;
    for (uint32_t i = 0; i < ll->nProcessos; i++) {
        PROCES_LLINATGE &p = ll->Processos[i];
        p.Marca = 0;
        p.data.marca = 0;
        for (uint32_t j = 0; j < p.nOrganismes; j++) p.Organismes[j].NivellHerencia = 0;
    }
    for (uint32_t i = 0; i < ll->nFonts; i++) ll->Fonts[i].Marca = 0;
}
