// Quality-report getters of the metadata documents: the ISO 19115 data-quality element that names a report
// in an ISO 19139 document, and the texts of one measure (description, result value and units, kind of
// values). The quality blocks of a field or band take their tree from here too.
#include <cstdlib>
#include <cstring>
#include <string>

#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/qualitat_parametres.h"
#include "rel/BDGneric.h"

namespace {

const MESURA_QUALITAT *MesuraHtmMdQualitat(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura)
{
    if (!p || !p->Indicadors || indicador >= p->nIndicadors) return nullptr;
    const INDICADOR_QUALITAT &i = p->Indicadors[indicador];
    return i.Mesures && mesura < i.nMesures ? &i.Mesures[mesura] : nullptr;
}

// A heap text of the quality model taken over as a string.
std::string PrenHtmMdQualitat(char *heap)
{
    std::string s = heap ? heap : "";
    free(heap);
    return s;
}

char *Resultat(const std::string &s) { return EsCadenaBuida(s.c_str()) ? CadenaBuidaMD : CopiaValorMD(s.c_str()); }

} // namespace

char *DonaNomElementQualitatISO(const PARAMETRE_QUALITAT *p, uint32_t indicador)
{
    return CopiaValorMD(DonaNomElementDQ(p, indicador));
}

char *DonaEtiquetaTipusReportISO(const PARAMETRE_QUALITAT *p, uint32_t indicador, int tancament, int prefix)
{
    const char *nom = DonaNomElementDQ(p, indicador);
    if (EsCadenaBuida(nom)) return CadenaBuidaMD;
    std::string t = tancament ? "</" : "<";
    if (prefix) t += "gmd:";
    t += nom;
    t += ">";
    return CopiaValorMD(t.c_str());
}

char *DonaDescripcioMesuraQualitat(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura)
{
    if (!MesuraHtmMdQualitat(p, indicador, mesura)) return CadenaBuidaMD;
    std::string nom_mesura = PrenHtmMdQualitat(DonaNomMesuraQualitat(p, indicador, mesura));
    if (EsCadenaBuida(nom_mesura.c_str())) return CadenaBuidaMD;
    std::string t = PrenHtmMdQualitat(DuplicaTextEtiquetaSTB(&p->etiqueta));
    std::string ind = PrenHtmMdQualitat(DonaNomIndicadorQualitat(p, indicador));
    if (!EsCadenaBuida(ind.c_str())) t += ":" + ind;
    return CopiaValorMD((t + ":" + nom_mesura).c_str());
}

char *DonaDescripcioMesuraQualitatText(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura)
{
    const MESURA_QUALITAT *m = MesuraHtmMdQualitat(p, indicador, mesura);
    if (!m) return CadenaBuidaMD;
    // Each text is copied at once: the label texts share the message module's result buffer.
    std::string nom_mesura = DonaTextEtiquetaSTB(&m->etiqueta);
    if (EsCadenaBuida(nom_mesura.c_str())) return CadenaBuidaMD;
    std::string t = DonaTextEtiquetaSTB(&p->etiqueta);
    std::string ind = DonaTextEtiquetaSTB(&p->Indicadors[indicador].etiqueta);
    if (!EsCadenaBuida(ind.c_str())) t += ":" + ind;
    return CopiaValorMD((t + ":" + nom_mesura).c_str());
}

char *DonaValorResultatMesura(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura)
{
    const MESURA_QUALITAT *m = MesuraHtmMdQualitat(p, indicador, mesura);
    if (!m) return CadenaBuidaMD;
    // A logical value is written as a word, in the program's language whatever the document's.
    if (m->TipusValor == 'L') return CopiaValorMD(stb(0, strcmp(m->valor, "0") ? 51320 : 51321, IDIOMA_ACTUAL));
    return Resultat(m->valor);
}

char *DonaUnitatsResultatMesura(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura)
{
    const MESURA_QUALITAT *m = MesuraHtmMdQualitat(p, indicador, mesura);
    if (!m || m->TipusValor == 'L') return CadenaBuidaMD;
    return Resultat(m->unitats);
}

char *DonaTipusValorsMesura(const PARAMETRE_QUALITAT *p, uint32_t indicador, uint32_t mesura, int llengua)
{
    const MESURA_QUALITAT *m = MesuraHtmMdQualitat(p, indicador, mesura);
    if (!m) return CadenaBuidaMD;
    uint16_t id = 0;
    switch (m->TipusValor) {
    case 'C': id = 1103; break;
    case 'F': id = 1105; break;
    case 'L': id = 9102; break;
    case 'N': id = 1104; break;
    case 'S': id = 8069; break;
    default: return CadenaBuidaMD;
    }
    return CopiaValorMD(stb(0, id, llengua));
}

const PARAMETRES_QUALITAT *DonaQualitatCampMD(const BD_TAULA *taula, uint32_t camp)
{
    if (!taula || !taula->descriptor || camp >= DonaNCampsBD(taula)) return nullptr;
    // A band keeps its quality in its own description; the field lists are those of DBF and ODBC tables.
    if (taula->TipusBD == BD_BANDES) return &((const BD_GENERICA *)taula->descriptor)->banda[camp].qualitat;
    if (taula->TipusBD != BD_DBF && taula->TipusBD != BD_ODBC) return nullptr;
    return DonaParametresQualitatCampBD(taula, camp);
}
