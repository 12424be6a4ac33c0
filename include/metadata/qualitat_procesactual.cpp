// The running program as a processing step of a lineage. The build date comes from the program itself:
// it is started again with "/DATA_COMPILACIO=<file>" "/SAC" "/MUT" and writes the date as the first line
// of that file. Whatever it writes is outside input: the program gets a time-out, and only a short line of
// printable characters is taken from the file.
#include "metadata/qualitat_procesactual.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/datfitx.h"
#include "general/executa.h"
#include "general/fitxer.h"
#include "general/fitxpar.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat.h"
#include "metadata/qualitat_llinatge_citacio.h"
#include "rel/nomrel.h"

int EnregistraLlinatge = 1;
uint8_t ProcesActualEnregistrat = 0;

namespace {

char g_data_compilacio[MIDA_DATA_COMPILACIO + 1];

// The first line of the file, at most MIDA_DATA_COMPILACIO characters; empty when it holds anything but
// printable characters before its end.
std::string PrimeraLiniaData(const char *fitxer)
{
    FILE *f = ObreFitxer(fitxer, "rt");
    if (!f) return std::string();
    char linia[MIDA_DATA_COMPILACIO + 1];
    size_t n = fread(linia, 1, MIDA_DATA_COMPILACIO, f);
    fclose(f);
    std::string r;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)linia[i];
        if (c == '\n' || c == '\r') break;
        if (c < 0x20 || c > 0x7e) return std::string();
        r += (char)c;
    }
    return r;
}

} // namespace

const char *DonaDataCompilacioPrograma(const char *programa)
{
    g_data_compilacio[0] = 0;
    if (!programa || EsCadenaBuida(programa)) return g_data_compilacio;
    char extensio[8];
    DonaExtensioFitxer(extensio, sizeof extensio, programa);
    // A web-service program is never run.
    if (strcmp(extensio, "cgi") == 0) return g_data_compilacio;
    char *temporal = DonaNomFitxerTemporal("TMP", ".$$$");
    if (!temporal) return g_data_compilacio;
    // The name is taken now, so that nothing else stands there when the program writes to it.
    if (FILE *f = ObreFitxer(temporal, "wbx")) {
        fclose(f);
        std::string argument = std::string("/DATA_COMPILACIO=") + temporal;
        const char *arguments[] = {programa, argument.c_str(), "/SAC", "/MUT"};
        DWORD codi = 1;
        if (ExecutaIEsperaArgumentsAmbLimit(4, arguments, LIMIT_DATA_COMPILACIO_MS, &codi) == 0 && codi == 0)
            CopiaCadenaAcotada(g_data_compilacio, PrimeraLiniaData(temporal).c_str(), sizeof g_data_compilacio);
    }
    if (AccesFitxer(temporal, 0) == 0) EsborraFitxer(temporal);
    free(temporal);
    return g_data_compilacio;
}

char *DonaCopiaLiniaComandes(void)
{
    const char *linia = GetCommandLineA();
    return strdup(linia ? linia : "");
}

void DonaNomCurtProces(char *out, size_t size, const char *nom, const char *ordre)
{
    if (!out || size == 0) return;
    out[0] = 0;
    std::string r;
    if (nom && !EsCadenaBuida(nom)) {
        char sense[MAX_PATH];
        r = TreuExtensio(sense, sizeof sense, nom);
    } else if (ordre) {
        for (size_t i = 0; ordre[i]; i++) {
            char c = ordre[i];
            if (c == ' ' || c == '.' || (c == ':' && i != 1)) break;
            r += c;
        }
    }
    if (EsCadenaBuida(r.c_str())) r = stb(0, 6351, IDIOMA_ACTUAL);
    CopiaCadenaAcotada(out, r.c_str(), size);
}

// ---- Recording ----

namespace {

const int kRolProcessadorQualitatProcesactual = 6;

bool TextsIguals(const char *a, const char *b)
{
    if (!a || !b) return !a && !b;
    return strcmp(a, b) == 0;
}

// The program's own purpose: message 10001 of its message tables, unless it ships a process description
// (then the description gives it, parameter by parameter). A new text or null.
char *PropositPerDefecte()
{
    char programa[MAX_PATH];
    CopiaCadenaAcotada(programa, DonaCamiExecutable(), sizeof programa);
    if (EsCadenaBuida(programa) || ExisteixDescripcioWPS(programa)) return nullptr;
    CanviaExtensioFitxer(programa, "stb");
    TreuSubdirectoriNT(programa);
    if (EsCadenaBuida(programa) || ExisteixDescripcioWPS(programa)) return nullptr;
    // A program whose message tables were opened under another program's name (a test or a benchmark run
    // with the product's tables) has none of its own to ask: no purpose, rather than a box on every record.
    char definicions[MAX_PATH];
    CopiaCadenaAcotada(definicions, programa, sizeof definicions);
    CanviaExtensioFitxer(definicions, "dst");
    if (AccesFitxer(definicions, 0) != 0) return nullptr;
    const char *text = stbDonaTextDeModul(0, 10001, programa, 0);
    if (!text || !text[0]) return nullptr;
    char *copia = strdup(text);
    if (!copia) MostraMissatgeErrorId(264);
    return copia;
}

// The software reference's revision dates gain the build date (a text that does not parse adds a period
// without a date, which its key cannot hold).
int AfegeixDataRevisioProgramari(PROCES_LLINATGE *p, const char *text)
{
    PERIODE periode;
    IniciaPeriode(&periode);
    if (Cadena_a_DataHora(text, &periode.inici, nullptr, nullptr, nullptr, 0, nullptr) != 0) return 0;
    if (!p->SoftwareReference) {
        p->SoftwareReference = static_cast<CITACIO *>(malloc(sizeof(CITACIO)));
        if (!p->SoftwareReference) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        InicialitzaCitacio(p->SoftwareReference);
    }
    CITACIO *c = p->SoftwareReference;
    int32_t n = (int32_t)c->nActualizationDate;
    if (AfegeixPeriodeALlista(&c->ActualizationDate, &n, &periode) != 0) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->nActualizationDate = (uint32_t)n;
    return 0;
}

// A name of an existing file with an extension.
bool EsFitxerExistentAmbExtensio(const char *nom)
{
    char extensio[MAX_PATH];
    if (EsCadenaBuida(DonaExtensioFitxer(extensio, sizeof extensio, nom))) return false;
    DWORD a = GetFileAttributesA(nom);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The REL name of a file (the file itself when it is a REL), empty when its kind has none.
std::string NomRel(const char *fitxer)
{
    if (!fitxer || EsCadenaBuida(fitxer)) return std::string();
    if (TeExtensio(fitxer, "rel")) return fitxer;
    const char *rel = DonaNomFitxerREL(fitxer, nullptr, 0);
    return rel ? rel : "";
}

} // namespace

void AssignaFontParametreProces(PARAMETRE_PROCES *parametre, const char *descrit, int primera_sortida,
                                LLINATGE *llinatge, const char *seccio)
{
    if (!parametre) return;
    std::string v = parametre->ResultValueLlarg ? parametre->ResultValueLlarg : parametre->ResultValue;
    bool mateix = false;
    if ((descrit && *descrit) || primera_sortida) {
        if (!descrit || !*descrit) {
            mateix = true;
        } else if (EsMateixFitxer(descrit, v.c_str(), 0, nullptr)) {
            mateix = true;
        } else if (TeExtensio(descrit, "rel") || TeExtensio(v.c_str(), "rel")) {
            std::string r1 = NomRel(descrit), r2 = NomRel(v.c_str());
            mateix = !EsCadenaBuida(r1.c_str()) && !EsCadenaBuida(r2.c_str()) &&
                     EsMateixFitxer(r1.c_str(), r2.c_str(), 0, nullptr);
        }
    }
    if (!mateix) {
        FONT_LLINATGE *font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
        if (!font) {
            MostraMissatgeErrorId(264);
            return;
        }
        CopiaCadenaAcotada(font->NomFitxer, v.c_str(), sizeof font->NomFitxer);
        CopiaCadenaAcotada(font->AssociatRel, NomRel(v.c_str()).c_str(), sizeof font->AssociatRel);
        // The source's history is read into this lineage and written with it; the readers refuse a REL
        // already on the path they follow, so RELs that name each other end.
        if (font->AssociatRel[0] && AccesFitxer(font->AssociatRel, 4) == 0) {
            LlegeixProcessosLlinatge(&font->Processos, &font->nProcessos, seccio, seccio, font->AssociatRel,
                                     llinatge, nullptr, nullptr, 0);
            LlegeixFontsLlinatge(&font->Fonts, &font->nFonts, seccio, seccio, font->AssociatRel, llinatge,
                                 nullptr, nullptr, 0);
        }
        font->AssociatRel[0] = 0;
        if (parametre->font) {
            AlliberaFontLlinatge(parametre->font);
            free(parametre->font);
        }
        parametre->font = font;
    }
    parametre->TypeValues = 'S';
    free(parametre->ResultValueLlarg);
    parametre->ResultValueLlarg = nullptr;
    parametre->ResultValue[0] = 0;
}

int OmpleParametresProces(PROCES_LLINATGE *proces, const char *descrit, LLINATGE *llinatge, const char *seccio)
{
    if (!proces) return 1;
    int preparat = PreparaArgumentsLiniaComandes(nullptr);
    if (preparat == 2) return 1;
    struct Allibera {
        bool meva;
        ~Allibera()
        {
            if (meva) AlliberaArguments();
        }
    } allibera{preparat == 1};
    int32_t n = DonaNombreArguments();
    if (n < 2) return 1;

    char *linia = DonaCopiaLiniaComandes();
    if (!linia) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    free(proces->runTimeParameters);
    proces->runTimeParameters = linia;

    char programa[MAX_PATH];
    CopiaCadenaAcotada(programa, DonaArgument(0), sizeof programa);
    if (!EsCamiAbsolut(programa)) {
        char treball[MAX_PATH] = "";
        if (DirectoriTreball) CopiaCadenaAcotada(treball, DirectoriTreball, sizeof treball);
        else DonaDirectoriTreball(treball, sizeof treball);
        ComposaCamiFitxer(treball, programa, true);
    }
    CopiaCadenaAcotada(proces->NomFitxer, programa, sizeof proces->NomFitxer);

    const char *data = DonaDataCompilacioPrograma(proces->NomFitxer);
    if (!EsCadenaBuida(data) && AfegeixDataRevisioProgramari(proces, data) != 0) return 1;

    PARAMETRE_PROCES *pars = static_cast<PARAMETRE_PROCES *>(calloc((size_t)n - 1, sizeof(PARAMETRE_PROCES)));
    if (!pars) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    AlliberaLlistaParametresProces(&proces->Parametres, &proces->nParametres);
    proces->Parametres = pars;

    DOCUMENT_XML document;
    InicialitzaDocumentXML(&document);
    bool amb_wps = !EsCadenaBuida(proces->NomFitxer) && ObreDescripcioWPS(&document, proces->NomFitxer) == 0;
    unsigned posicional = 0;
    for (int32_t i = 1; i < n; i++) {
        PARAMETRE_PROCES *par = &pars[i - 1];
        std::string arg = DonaArgument(i), id, valor;
        if (!arg.empty() && arg[0] == '/') {
            size_t igual = arg.find('=');
            id = arg.substr(1, igual == std::string::npos ? std::string::npos : igual - 1);
            if (igual != std::string::npos) valor = arg.substr(igual + 1);
        } else {
            id = "Param" + std::to_string(++posicional);
            valor = arg;
        }
        CopiaCadenaAcotada(par->identifier, id.c_str(), sizeof par->identifier);
        if (!valor.empty()) {
            if (valor.size() < sizeof par->ResultValue) {
                memcpy(par->ResultValue, valor.c_str(), valor.size() + 1);
            } else if (!(par->ResultValueLlarg = strdup(valor.c_str()))) {
                MostraMissatgeErrorId(264);
            }
            par->TypeValues = 'C';
        }
        if (!amb_wps) {
            if (!valor.empty() && valor.size() < 512 && EsFitxerExistentAmbExtensio(valor.c_str()))
                AssignaFontParametreProces(par, descrit, 0, llinatge, seccio);
            if (n == 2) par->sentit = 2;
        }
    }
    proces->nParametres = (uint32_t)n - 1;

    NODE_XML *descripcio = amb_wps ? CercaDescripcioProcesWPS(&document, proces) : nullptr;
    if (descripcio) {
        if (!proces->purpose) LlegeixTextNodeXMLAlloc(descripcio, &proces->purpose, "ows:Abstract", 0);
        LLISTA_NODES_XML *nodes = nullptr;
        HiHaNodesXML(descripcio, &nodes, "DataInputs/Input | ProcessOutputs/Output", 0);
        bool primera = true;
        for (uint32_t i = 0; nodes && i < proces->nParametres; i++) {
            PARAMETRE_PROCES *par = &proces->Parametres[i];
            int k = CercaEntradaSortidaWPS(nodes, par);
            if (k < 0) continue;
            char tipus = 0;
            LlegeixTipusParametreWPS(descripcio, DonaNodeLlistaXML(nodes, (uint32_t)k), par, par->ResultUnits,
                                     sizeof par->ResultUnits, &tipus, &par->sentit, nullptr);
            if (tipus == 'S') {
                bool marca = primera && (par->sentit == 1 || par->sentit == 2);
                if (marca) primera = false;
                AssignaFontParametreProces(par, descrit, marca ? 1 : 0, llinatge, seccio);
            } else if (tipus != 'C') {
                par->TypeValues = tipus;
            }
        }
        AlliberaLlistaNodesXML(&nodes);
    }
    AlliberaDocumentXML(&document);
    return 0;
}

int AfegeixProcesLlinatge(LLINATGE *llinatge, const DADES_ORGANISME *organisme, const char *historia,
                          const char *proposit, const PERIODE *data, const char *descrit)
{
    if (!llinatge) return 1;
    uint32_t n = llinatge->Processos ? llinatge->nProcessos : 0;
    PROCES_LLINATGE *nova =
        static_cast<PROCES_LLINATGE *>(realloc(llinatge->Processos, sizeof(PROCES_LLINATGE) * ((size_t)n + 1)));
    if (!nova) return 1;
    llinatge->Processos = nova;
    PROCES_LLINATGE *p = &nova[n];
    memset(p, 0, sizeof *p);
    bool be = !organisme || AfegeixOrganismeALlista(&p->Organismes, &p->nOrganismes, organisme) == 0;
    if (be && historia && !(p->history = strdup(historia))) be = false;
    if (be && proposit && !(p->purpose = strdup(proposit))) be = false;
    if (!be) {
        AlliberaProcesLlinatge(p);
        return 1;
    }
    if (data) p->date = *data;
    llinatge->nProcessos = n + 1;
    // The new process lies in the lineage from here on, so that a parameter naming this very lineage's
    // dataset is seen as such.
    OmpleParametresProces(&llinatge->Processos[n], descrit, llinatge, SECCIO_LLINATGE);
    llinatge->Processos[n].Marca = 0;
    return 0;
}

int AfegeixProcesActualLlinatgeOrganisme(LLINATGE *llinatge, const DADES_ORGANISME *organisme,
                                         const char *historia, const char *proposit, const PERIODE *data,
                                         const char *descrit)
{
    if (!EnregistraLlinatge) return 0;
    if (!llinatge) return 1;
    PERIODE ara;
    if (data) {
        ara = *data;
    } else {
        IniciaPeriode(&ara);
        DonaDataHoraActual(&ara.inici);
    }
    // The same party, history and purpose again in one run: only the date of the last process moves.
    if (ProcesActualEnregistrat && llinatge->nProcessos > 0 && llinatge->Processos) {
        PROCES_LLINATGE *u = &llinatge->Processos[llinatge->nProcessos - 1];
        bool parts = (u->nOrganismes == 0 && !organisme) ||
                     (u->nOrganismes == 1 && organisme && ComparaOrganisme(&u->Organismes[0], organisme, 0) == 0);
        if (parts && TextsIguals(u->history, historia) && TextsIguals(u->purpose, proposit)) {
            u->date = ara;
            return 0;
        }
    }
    DADES_ORGANISME copia{};
    bool amb_organisme = false;
    const DADES_ORGANISME *font = organisme ? organisme : DonaOrganismeAmbRol(nullptr, kRolProcessadorQualitatProcesactual);
    if (font) {
        if (CopiaOrganisme(font, &copia) != 0) {
            AlliberaOrganisme(&copia);
            return 1;
        }
        amb_organisme = true;
    }
    char *h = historia ? DuplicaText(historia) : DonaCopiaLiniaComandes();
    char *pr = proposit ? DuplicaText(proposit) : PropositPerDefecte();
    int r = AfegeixProcesLlinatge(llinatge, amb_organisme ? &copia : nullptr, h, pr, &ara, descrit);
    free(h);
    free(pr);
    if (amb_organisme) AlliberaOrganisme(&copia);
    if (r != 0) return 1;
    ProcesActualEnregistrat = 1;
    return 0;
}

int AfegeixProcesActualLlinatge(LLINATGE *llinatge, const char *organisme, const char *historia,
                                const char *proposit, const PERIODE *data, const char *descrit)
{
    if (!organisme || EsCadenaBuida(organisme))
        return AfegeixProcesActualLlinatgeOrganisme(llinatge, nullptr, historia, proposit, data, descrit);
    DADES_ORGANISME temporal{};
    temporal.role = kRolProcessadorQualitatProcesactual;
    CopiaCadenaAcotada(temporal.OrganisationName, organisme, sizeof temporal.OrganisationName);
    return AfegeixProcesActualLlinatgeOrganisme(llinatge, &temporal, historia, proposit, data, descrit);
}
