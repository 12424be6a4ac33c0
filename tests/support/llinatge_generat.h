// A generated lineage for round trips and measures: n processes and 5n sources. Each of the n/2 top
// processes takes a source (with eight sources of its own and one process that takes one more source) and
// gives a number; every process has a party, texts, a date, a tolerance and a program.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "metadata/qualitat.h"

namespace llinatge_generat {

inline void OmpleFont(FONT_LLINATGE *f, const std::string &carpeta, const std::string &nom)
{
    CopiaCadenaAcotada(f->NomFitxer, (carpeta + "\\" + nom + ".shp").c_str(), sizeof f->NomFitxer);
}

inline void OmpleProces(PROCES_LLINATGE *p, const std::string &carpeta, uint32_t i)
{
    std::string n = std::to_string(i);
    p->nOrganismes = 1;
    p->Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
    p->Organismes[0].role = 6;
    CopiaCadenaAcotada(p->Organismes[0].OrganisationName, ("Organisation " + n).c_str(), MIDA_NOM_ORGANISME);
    p->history = strdup(("Step " + n + " of the generated lineage").c_str());
    p->purpose = strdup("Generated");
    int32_t np = 0;
    PERIODE *d = Cadena_a_LlistaPeriodes(&np, 0, nullptr, "20240305", nullptr, nullptr, nullptr, nullptr, 0);
    if (d && np > 0) p->date = d[0];
    else IniciaPeriode(&p->date);
    free(d);
    p->nTolerancies = 1;
    p->Tolerancies = (TOLERANCIA_PROCES *)calloc(1, sizeof(TOLERANCIA_PROCES));
    strcpy(p->Tolerancies[0].nom, "Node snap");
    p->Tolerancies[0].valor = 0.5;
    p->runTimeParameters = strdup(("prog.exe in" + n + ".shp out" + n + ".shp").c_str());
    CopiaCadenaAcotada(p->NomFitxer, (carpeta + "\\bin\\prog.exe").c_str(), sizeof p->NomFitxer);
}

inline PARAMETRE_PROCES *NousParametres(PROCES_LLINATGE *p, uint32_t n)
{
    p->nParametres = n;
    p->Parametres = (PARAMETRE_PROCES *)calloc(n, sizeof(PARAMETRE_PROCES));
    for (uint32_t i = 0; i < n; i++) strcpy(p->Parametres[i].ResultUnits, "?");
    return p->Parametres;
}

// Fills an empty lineage; carpeta is the folder (Windows form) of the REL it will be written to.
inline void GeneraLlinatge(LLINATGE *ll, uint32_t n_processos, const std::string &carpeta)
{
    uint32_t n = n_processos / 2;
    ll->statement.text[0] = strdup("Generated lineage");
    ll->nProcessos = n;
    ll->Processos = (PROCES_LLINATGE *)calloc(n, sizeof(PROCES_LLINATGE));
    for (uint32_t i = 0; i < n; i++) {
        std::string s = std::to_string(i);
        PROCES_LLINATGE *t = &ll->Processos[i];
        OmpleProces(t, carpeta, 2 * i);
        PARAMETRE_PROCES *par = NousParametres(t, 2);
        strcpy(par[0].identifier, "input");
        par[0].TypeValues = 'S';
        FONT_LLINATGE *f = par[0].font = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
        OmpleFont(f, carpeta, "source" + s);
        strcpy(par[1].identifier, "tolerance");
        par[1].sentit = 1;
        par[1].TypeValues = 'N';
        strcpy(par[1].ResultValue, "2.5");
        strcpy(par[1].ResultUnits, "m");
        f->nFonts = 8;
        f->Fonts = (FONT_LLINATGE *)calloc(8, sizeof(FONT_LLINATGE));
        for (uint32_t k = 0; k < 8; k++) OmpleFont(&f->Fonts[k], carpeta, "leaf" + s + "_" + std::to_string(k));
        f->nProcessos = 1;
        f->Processos = (PROCES_LLINATGE *)calloc(1, sizeof(PROCES_LLINATGE));
        OmpleProces(&f->Processos[0], carpeta, 2 * i + 1);
        PARAMETRE_PROCES *q = NousParametres(&f->Processos[0], 1);
        strcpy(q[0].identifier, "scan");
        q[0].TypeValues = 'S';
        q[0].font = (FONT_LLINATGE *)calloc(1, sizeof(FONT_LLINATGE));
        OmpleFont(q[0].font, carpeta, "scan" + s);
    }
}

} // namespace llinatge_generat
