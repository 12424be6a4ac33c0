// Reading a data file's metadata: naming its REL, the format version, the donor and own-REL
// redirections (bounded, loops refused), the hierarchy keys and the sections of a plain REL.
#include "metadata/llegeixmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "metadata/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/copiamd.h"
#include "metadata/metadades_rel.h"
#include "metadata/metadata.h"
#include "metadata/srhciclat.h"
#include "metadata/srsrel.h"
#include "rel/nomrel.h"
#include "rel/versrel.h"

namespace {

const char *const kSeccioDonant = "DONA_METADADES";
// More polygon files than this in one arc REL are not read: the numbers come from the file.
#define MAX_CICLAT_LLEGITS 10000

// The RELs being read, outermost first: a redirection to one of them is a loop.
std::vector<std::string> g_rels_en_lectura;

std::string MajusculesMD(std::string s)
{
    for (char &c : s) c = (char)toupper((unsigned char)c);
    return s;
}

bool EntraRelMD(const std::string &rel, const char *clau)
{
    std::string k = MajusculesMD(rel);
    bool bucle = false;
    for (const std::string &r : g_rels_en_lectura)
        if (r == k) bucle = true;
    if (bucle || g_rels_en_lectura.size() >= MAX_REDIRECCIONS_MD) {
        std::string m = FormataMissatge(128, rel.c_str()) + "\n" + clau;
        if (!bucle) m += FormataText(" (> %d)", MAX_REDIRECCIONS_MD);
        m += '\n';
        m += stb(0, 494, IDIOMA_ACTUAL);
        MostraMissatgeError(m.c_str());
        return false;
    }
    g_rels_en_lectura.push_back(k);
    return true;
}

struct SortidaRelMD {
    ~SortidaRelMD() { g_rels_en_lectura.pop_back(); }
};

// A name from one of the REL's own keys, joined to the REL's folder.
std::string UneixARel(const std::string &rel, const char *valor)
{
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, valor, sizeof cami);
    std::string dir = DonaDirectoriFitxer(rel.c_str());
    if (!ComposaCamiFitxer(dir.c_str(), cami, true)) return valor;
    char abs[MAX_PATH];
    if (!DonaCamiAbsolut(abs, cami)) return cami;
    return abs;
}

int ComprovaVersioMD(const std::string &rel)
{
    unsigned v = DonaVersioMetadades(rel.c_str());
    if (v > 5) {
        MostraMissatgeError((FormataMissatge(128, rel.c_str()) + FormataText("\n%s %s\n", stb(0, 545, IDIOMA_ACTUAL),
                                                                             stb(1, 547, IDIOMA_ACTUAL)))
                                .c_str());
        return MD_NO_LLEGIT | MD_ERROR;
    }
    if (v == 5 && DonaSubVersioMetadades(rel.c_str()) != 0) {
        std::string text = rel + ":\n" + FormataText("\n%s %s\n", stb(0, 546, IDIOMA_ACTUAL), stb(1, 510, IDIOMA_ACTUAL));
        if (MostraCaixaMissatge(nullptr, text.c_str(), DonaBannerPrograma(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                IDNO) != IDYES)
            return MD_NO_LLEGIT | MD_ERROR;
    }
    return 0;
}

int LlegeixAspectesTecnicsMD(const std::string &rel, METADADES_CAPA *md)
{
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    const char *s = SECCIO_ASPECTES_TECNICS_REL;
    LlegeixClauMD(rel.c_str(), s, "ArcSource", "", at.ArcSource, sizeof at.ArcSource);
    EsborraCiclatMetadades(md, -1);
    std::vector<std::string> noms;
    for (int i = 1; i <= MAX_CICLAT_LLEGITS; i++) {
        char v[MIDA_CAMI_MD];
        LlegeixClauMD(rel.c_str(), s, ("Ciclat" + std::to_string(i)).c_str(), "", v, sizeof v);
        if (!v[0]) break;
        noms.push_back(v);
    }
    if (noms.empty()) return 0;
    at.Ciclat = (char(*)[MIDA_CAMI_MD])calloc(noms.size(), MIDA_CAMI_MD);
    if (!at.Ciclat) {
        MostraMissatgeErrorId(264);
        return MD_VALOR_ERRONI;
    }
    for (const std::string &n : noms) CopiaCadenaAcotada(at.Ciclat[at.nCiclat++], n.c_str(), MIDA_CAMI_MD);
    return 0;
}

// The sections of a plain REL.
int LlegeixSeccionsRelMD(const std::string &rel, METADADES_CAPA *md, char lletra, int flags)
{
    int resultat = 0;
    const char *r = rel.c_str();
    if (LlegeixSeccioMETADADES(r, md, flags)) resultat |= MD_VALOR_ERRONI;
    LlegeixClauMD(r, SECCIO_METADADES_REL, "FileIdentifier", "", md->FileIdentifier, sizeof md->FileIdentifier);
    if (!md->FileIdentifier[0]) CopiaCadenaAcotada(md->FileIdentifier, GeneraFileIdentifier(r), sizeof md->FileIdentifier);
    md->VisioGeneral.objects = lletra;
    resultat |= LlegeixSistemesReferenciaMetadades(r, md, flags);
    resultat |= LlegeixAspectesTecnicsMD(rel, md);
    CopiaCadenaAcotada(md->FitxerRELPropi, "", sizeof md->FitxerRELPropi);
    return resultat;
}

int LlegeixRelMD(const std::string &rel, METADADES_CAPA **sortida, int flags);

// The donor named by "DONA_METADADES": its record becomes the result.
int LlegeixDonantMD(const std::string &rel, const char *nom, METADADES_CAPA **sortida, int flags)
{
    std::string donant = UneixARel(rel, nom);
    char tipus[512];
    LlegeixClauMD(rel.c_str(), kSeccioDonant, "TipusDonaMetaDades", "", tipus, sizeof tipus);
    if (!strcmp(tipus, "Tipus_BDPNT_f")) {
        // A points layer completed from its points table needs the points-table reader.
        MostraMissatgeError(FormataText("%s (%s)", stb(0, 508, IDIOMA_ACTUAL), "LlegeixMetadadesCapaPuntsDonada").c_str());
        return MD_NO_LLEGIT | MD_ERROR;
    }
    int r = LlegeixMetadades(donant.c_str(), sortida, nullptr, flags);
    if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT)) return r;
    if (*sortida) {
        DONANT_METADADES *d = (DONANT_METADADES *)calloc(1, sizeof *d);
        if (!d) {
            MostraMissatgeErrorId(264);
            return r | MD_SENSE_MEMORIA;
        }
        free((*sortida)->Donant);
        CopiaCadenaAcotada(d->NomFitxer, nom, sizeof d->NomFitxer);
        (*sortida)->Donant = d;
    }
    return r;
}

int LlegeixRelMD(const std::string &rel, METADADES_CAPA **sortida, int flags)
{
    if (!EntraRelMD(rel, kSeccioDonant)) return MD_NO_LLEGIT | MD_ERROR;
    SortidaRelMD sortida_rel;
    if (int r = ComprovaVersioMD(rel)) return r;

    char donant[512];
    LlegeixClauMD(rel.c_str(), kSeccioDonant, "NomFitxer", "", donant, sizeof donant);
    if (donant[0]) return LlegeixDonantMD(rel, donant, sortida, flags);

    METADADES_CAPA *md = CreaMetadades();
    if (!md) return MD_SENSE_MEMORIA | MD_ERROR;
    *sortida = md;
    CopiaCadenaAcotada(md->FitxerRELPropi, "", sizeof md->FitxerRELPropi);

    const char *sufix = DonaSufixRELDeNomREL(rel.c_str(), 0);
    char lletra = sufix && sufix[0] && strcmp(sufix, ".rel") ? sufix[0] : 0;
    if (lletra == 'V') lletra = 0;
    if (strchr("JG2CSBWF", lletra ? lletra : '-')) lletra = 'I';

    int resultat = 0;
    char propi[MIDA_CAMI_MD];
    LlegeixClauMD(rel.c_str(), SECCIO_METADADES_REL, "FitxerRELPropi", "", propi, sizeof propi);
    METADADES_CAPA *md_propi = nullptr;
    if (propi[0] && !(flags & LLEGEIX_MD_NOMES_AQUEST_REL)) {
        std::string nom_propi = UneixARel(rel, propi);
        int r = LlegeixMetadades(nom_propi.c_str(), &md_propi, nullptr, flags);
        if (r & (MD_SENSE_MEMORIA | MD_NO_LLEGIT | MD_ERROR)) {
            AlliberaMetadades(md_propi);
            return resultat | r;
        }
        resultat |= r;
    }

    int scope = MD_SCOPE_DATASET, nom_nivell = 0;
    if (DonaNivellJerarquic(rel.c_str(), &scope, &nom_nivell)) {
        AlliberaMetadades(md_propi);
        return resultat | MD_NO_LLEGIT | MD_ERROR;
    }
    md->hierarchyLevel = (uint8_t)scope;
    md->hierarchyLevelName = (uint8_t)nom_nivell;
    char pare[MIDA_CAMI_MD];
    LlegeixClauMD(rel.c_str(), SECCIO_METADADES_REL, "parentIdentifierFile1", "", pare, sizeof pare);
    if (pare[0]) CopiaCadenaAcotada(md->parent.Fitxer, UneixARel(rel, pare).c_str(), sizeof md->parent.Fitxer);

    resultat |= LlegeixSeccionsRelMD(rel, md, lletra, flags);
    if (md_propi) {
        // The own REL's reference systems stand, taken over: the writer leaves them out of this REL.
        CopiaCadenaAcotada(md->FitxerRELPropi, propi, sizeof md->FitxerRELPropi);
        if (CopiaSRHCapa(&md->SRH, &md_propi->SRH, 0)) resultat |= MD_SENSE_MEMORIA;
        md->SRH.MarcaDefinicio = md->SRH.MarcaResolucio = md->SRH.MarcaEscala = md->SRH.MarcaQualitat = 1;
        AlliberaMetadades(md_propi);
    }
    return resultat;
}

} // namespace

int LlegeixMetadades(const char *fitxer, METADADES_CAPA **md, void **documentacio, int flags)
{
    if (md) *md = nullptr;
    if (documentacio) *documentacio = nullptr;
    if (!fitxer || !md) return MD_NO_LLEGIT | MD_ERROR;
    if (!_strnicmp(fitxer, "ecwp://", 7)) {
        MostraMissatgeError(FormataText("%s (%s)", stb(0, 508, IDIOMA_ACTUAL), "LlegeixMetadades: ecwp").c_str());
        return MD_NO_LLEGIT | MD_ERROR;
    }
    char ext[MAX_PATH];
    DonaExtensioFitxer(ext, sizeof ext, fitxer);
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    std::string rel;
    char abs[MAX_PATH];
    if (!DonaCamiAbsolut(abs, fitxer)) CopiaCadenaAcotada(abs, fitxer, sizeof abs);
    if (_strnicmp(e, "rel", 8)) {
        char sufix[16];
        const char *n = DonaNomFitxerREL(abs, sufix, 1);
        if (!n || !n[0]) return MD_NO_LLEGIT | MD_ERROR;
        rel = n;
    } else
        rel = abs;
    if (!EsVersioMetadades4(rel.c_str())) {
        // Old documentation headers and image headers are read by the vector and raster modules.
        MostraMissatgeError(FormataText("%s (%s)", stb(0, 508, IDIOMA_ACTUAL), "LlegeixMetadades").c_str());
        return MD_NO_LLEGIT | MD_ERROR;
    }
    return LlegeixRelMD(rel, md, flags);
}
