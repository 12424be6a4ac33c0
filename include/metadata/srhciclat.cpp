// The horizontal system of a record from a name, and the arc-polygon links kept in the layers' RELs.
#include "metadata/srhciclat.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "metadata/convrel.h"
#include "metadata/srsrel.h"
#include "refsys/ids_sr.h"
#include "metadata/docdvc.h"
#include "refsys/unitats_sr.h"
#include "rel/metadades_capa.h"
#include "rel/versrel.h"

namespace {

// More links than this are not looked at: the numbers come from the file.
#define MAX_CICLAT 10000

// One test for both directions of the link: a REL of the current form (its "Vers" or its metadata
// version 4 or more) holds the link in its keys; older layers keep it in their documentation headers.
bool RelFormaActualCiclat(const char *rel)
{
    return EsVersioREL4(rel) || EsVersioMetadades4(rel);
}

// The value of the line "ARC source" of an old polygon documentation file, trimmed; "" after a message when
// the file cannot be opened or has no such line.
std::string ArcSourceDeDocPoligons(const std::string &dvp)
{
    FILE *f = ObreFitxer(dvp.c_str(), "rb");
    if (!f) {
        MostraMissatgeErrorId(3, dvp.c_str());
        return "";
    }
    char linia[1024];
    std::string valor;
    bool trobada = false;
    while (!trobada && fgets(linia, sizeof linia, f)) {
        const char *dos_punts = strchr(linia, ':');
        if (strncmp(linia, "ARC source", 10) || !dos_punts) continue;
        valor = dos_punts + 1;
        trobada = true;
    }
    fclose(f);
    if (!trobada) {
        // Two steps: both texts come from the message tables' shared buffers.
        std::string m = FormataMissatge(568, 0, dvp.c_str());
        m += stb(0, 575, IDIOMA_ACTUAL);
        MostraMissatgeError(m.c_str());
        return "";
    }
    size_t a = valor.find_first_not_of(" \t\r\n"), b = valor.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : valor.substr(a, b - a + 1);
}

// The data file's name without its extension (the file itself when it has none), absolute.
std::string BaseAbsoluta(const char *fitxer, bool nomes_arc)
{
    char abs[MAX_PATH];
    if (!DonaCamiAbsolut(abs, fitxer)) CopiaCadenaAcotada(abs, fitxer, sizeof abs);
    std::string b = abs;
    size_t punt = b.rfind('.');
    size_t barra = b.find_last_of("\\/");
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) {
        if (!nomes_arc || b.compare(punt + 1, std::string::npos, "arc") == 0) b.erase(punt);
    }
    return b;
}

} // namespace

void AssignaSRHMetadades(METADADES_CAPA *md, const char *nom)
{
    char id[MIDA_ID_SRH];
    CopiaCadenaAcotada(id, nom ? nom : "", sizeof id);
    ConverteixAIdGeodes(id, sizeof id, nullptr, 0);
    SRH_CAPA &s = md->SRH;
    if (!strcmp(id, NOM_SRH_SENSE_GEOREF)) {
        s.tipus = SRH_SENSE_GEOREF;
        s.HorizontalSystemIdentifier[0] = 0;
        return;
    }
    CopiaCadenaAcotada(s.HorizontalSystemIdentifier, id, sizeof s.HorizontalSystemIdentifier);
    if (strcmp(id, "plane") && DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT) != PROPIETAT_PRJ_DESCONEGUDA) {
        s.tipus = SRH_CARTOGRAFIC;
        DonaUnitatsSistemaReferencia(s.unitats, sizeof s.unitats, id, nullptr);
        CopiaCadenaAcotada(s.unitatsY, s.unitats, sizeof s.unitatsY);
        s.FactorDistorsio = 1.0;
    } else
        s.tipus = SRH_LOCAL;
}

char *DonaArcSourceDePol(char *out, const char *fitxer_pol)
{
    out[0] = 0;
    std::string base = BaseAbsoluta(fitxer_pol, false), rel = base + "P.rel";
    char valor[MIDA_CAMI_MD];
    // A REL of the current form made by the table writer (its "Vers" alone) holds the link too.
    if (RelFormaActualCiclat(rel.c_str())) {
        LlegeixClauMD(rel.c_str(), SECCIO_ASPECTES_TECNICS_REL, "ArcSource", "", valor, sizeof valor);
        if (!valor[0]) {
            MostraValorErroniMD("", "ArcSource", SECCIO_ASPECTES_TECNICS_REL, rel.c_str());
            return out;
        }
    } else {
        // An older layer keeps the link in its polygon documentation file.
        std::string v = ArcSourceDeDocPoligons(base + ".dvp");
        if (v.empty()) return out;
        CopiaCadenaAcotada(valor, v.c_str(), sizeof valor);
    }
    size_t n = strlen(valor);
    if (n > 4 && !_stricmp(valor + n - 4, ".arc")) valor[n - 4] = 0;
    if (TeAlgunaExtensio(fitxer_pol) && strlen(valor) + 4 < sizeof valor) strcat(valor, ".arc");
    // A relative name lies in the polygon file's folder, whatever the current folder is.
    char abs_pol[MAX_PATH];
    if (!DonaCamiAbsolut(abs_pol, fitxer_pol)) return out;
    std::string dir = DonaDirectoriFitxer(abs_pol);
    if (!ComposaCamiFitxer(dir.c_str(), valor, true)) return out;
    char abs[MAX_PATH];
    if (!DonaCamiAbsolut(abs, valor)) return out;
    CopiaCadenaAcotada(out, abs, MIDA_CAMI_MD);
    return out;
}

int ReubicaArcSourceDePol(const char *fitxer_pol, const char *final_pol)
{
    const std::string rel = BaseAbsoluta(fitxer_pol, false) + "P.rel";
    // An older layer's documentation file names no arcs relative to its REL: nothing to move.
    if (!RelFormaActualCiclat(rel.c_str())) return 0;
    char arcs[MAX_PATH];
    if (!DonaArcSourceDePol(arcs, fitxer_pol)[0]) return 1;
    const std::string rel_final = BaseAbsoluta(final_pol, false) + "P.rel";
    if (EscriuClauMD(rel.c_str(), SECCIO_ASPECTES_TECNICS_REL, "ArcSource",
                     CamiRelatiuAlFitxer(rel_final.c_str(), arcs).c_str()) != 0 ||
        DesaFitxerINIMemoria(DonaFitxerINIMemoria(rel.c_str(), 1)) != 0) {
        MostraMissatgeErrorId(40, rel.c_str());
        return 1;
    }
    return 0;
}

int AfegeixCiclatAArc(const char *fitxer_arc, const char *fitxer_pol)
{
    std::string rel = BaseAbsoluta(fitxer_arc, true) + "A.rel";
    // An older arc layer keeps its polygon files in its documentation file.
    if (!RelFormaActualCiclat(rel.c_str())) return ActualitzaEnllacDocArcs(BaseAbsoluta(fitxer_arc, true).c_str(), fitxer_pol);
    char abs_arc[MAX_PATH], valor[MAX_PATH];
    if (!DonaCamiAbsolut(abs_arc, fitxer_arc) || !DonaCamiAbsolut(valor, fitxer_pol)) return 1;
    std::string dir = DonaDirectoriFitxer(abs_arc);
    if (!DonaCamiRelatiu(dir.c_str(), valor)) return 1;
    size_t n = strlen(valor);
    if ((n < 4 || _stricmp(valor + n - 4, ".pol")) && n + 4 < sizeof valor) strcat(valor, ".pol");
    char valor_abs[MAX_PATH];
    CopiaCadenaAcotada(valor_abs, valor, sizeof valor_abs);
    if (!ComposaCamiFitxer(dir.c_str(), valor_abs, true)) return 1;
    for (int i = 1; i <= MAX_CICLAT; i++) {
        std::string clau = "Ciclat" + std::to_string(i);
        char actual[MIDA_CAMI_MD];
        LlegeixClauMD(rel.c_str(), SECCIO_ASPECTES_TECNICS_REL, clau.c_str(), "", actual, sizeof actual);
        if (!actual[0]) {
            if (!EscriuCadenaINI(SECCIO_ASPECTES_TECNICS_REL, clau.c_str(), valor, rel.c_str()) ||
                DesaFitxerINIMemoria(DonaFitxerINIMemoria(rel.c_str(), 1)) != 0) {
                MostraMissatgeErrorId(40, rel.c_str());
                return 1;
            }
            return 0;
        }
        char existent[MAX_PATH];
        CopiaCadenaAcotada(existent, actual, sizeof existent);
        if (ComposaCamiFitxer(dir.c_str(), existent, true) &&
            (!_stricmp(existent, valor_abs) || EsMateixFitxer(existent, valor_abs, 0, nullptr) == 1))
            return 0;
    }
    return 1;
}

int AssignaCiclatAArc(const char *fitxer_arc, const char *fitxer_pol)
{
    char base[MAX_PATH];
    CopiaCadenaAcotada(base, fitxer_arc, sizeof base);
    std::string rel = BaseAbsoluta(fitxer_arc, false) + "A.rel";
    if (!RelFormaActualCiclat(rel.c_str())) {
        // An older arc layer: its documentation file loses its polygon links first.
        std::string dva = BaseAbsoluta(fitxer_arc, false) + ".dva";
        DOC_VECTOR *doc = LlegeixDocVector(dva.c_str(), ".dva", 0);
        if (!doc) return 1;
        BuidaCiclatsDocVector(doc);
        int r = EscriuDocVector(doc, dva.c_str(), ".dva");
        AlliberaDocVector(doc);
        if (r) return 1;
        return AfegeixCiclatAArc(fitxer_arc, fitxer_pol);
    }
    for (int i = 1; i <= MAX_CICLAT; i++) {
        std::string clau = "Ciclat" + std::to_string(i);
        if (!HiHaClauINI(SECCIO_ASPECTES_TECNICS_REL, clau.c_str(), rel.c_str())) break;
        EscriuCadenaINI(SECCIO_ASPECTES_TECNICS_REL, clau.c_str(), nullptr, rel.c_str());
    }
    return AfegeixCiclatAArc(fitxer_arc, fitxer_pol);
}
