// Number and text formatting of the metadata documents. Numbers are written with the base library's writer
// of significant digits, which never depends on the locale; every text is composed at its own length, so
// no value is cut.
#include "mdhtml/htm_md_format.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/datahora.h"
#include "general/fitxer.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/Fmetadata.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_organisme.h"
#include "rel/codisiso.h"

namespace {

// Big enough for any text of the significant-digit writer (at most 17 digits, fixed up to 10^17).
const size_t kMidaNombre = 64;

// The value with that many significant digits and no trailing decimal zeros.
char *XifresSignificatives(char *buffer, double valor, int xifres)
{
    // The buffer must hold kMidaNombre characters. The result points into working storage, so
    // callers that hand it out must copy it.
    RealACadenaXifresSignificatives(buffer, xifres, valor);
    return TreuZerosDecimalsFinals(buffer);
}

// The getters' thread buffers and temporary strings pass through here to become values that the
// caller can release. A FormataText temporary lives only until the end of its full expression, so
// the copy has to be made in that same expression.
char *CopiaOBuida(const char *text) { return CopiaValorMD(text); }

} // namespace

// The tolerance is absolute, about 5.55e-15: 1e-15 counts as zero and 1e-14 does not. NaN gives 0,
// as its comparison is false.
int EsRealZeroMD(double valor) { return std::fabs(valor) <= 25 * DBL_EPSILON ? 1 : 0; }

char *DonaTextOctet(uint8_t valor)
{
    // Four characters hold the longest text, "255", and its terminator. The next call in the same
    // thread overwrites it, and it must not be released.
    thread_local char text[4];
    if (!valor) return CadenaBuidaMD;
    snprintf(text, sizeof text, "%d", valor);
    return text;
}

char *DonaTextOctet2(uint8_t valor)
{
    // This buffer is separate from that of DonaTextOctet, so one result of each can be used in the
    // same expression.
    thread_local char text[4];
    if (!valor) return CadenaBuidaMD;
    snprintf(text, sizeof text, "%d", valor);
    return text;
}

char *CopiaTextOctet(uint8_t valor) { return CopiaOBuida(DonaTextOctet(valor)); }
char *CopiaTextOctet2(uint8_t valor) { return CopiaOBuida(DonaTextOctet2(valor)); }

char *CopiaTextEnterCurtSiDefinit(uint16_t valor)
{
    // 0xFFFF marks an undefined value, so 0 is written as "0". CopiaTextEnterCurtNoNul does the
    // opposite: 0 gives the empty text and 65535 is written.
    return valor == 0xFFFF ? CadenaBuidaMD : CopiaOBuida(FormataText("%hu", valor).c_str());
}

char *CopiaTextEnterCurtNoNul(uint16_t valor) { return valor ? CopiaOBuida(FormataText("%hu", valor).c_str()) : CadenaBuidaMD; }

char *CopiaTextEnterLlargSiDefinit(uint32_t valor)
{
    return valor == 0xFFFFFFFFu ? CadenaBuidaMD : CopiaOBuida(FormataText("%" PRIu32, valor).c_str());
}

char *CopiaTextEnterLlargNoNul(uint32_t valor)
{
    return valor ? CopiaOBuida(FormataText("%" PRIu32, valor).c_str()) : CadenaBuidaMD;
}

char *CopiaTextEnterNoNul(uint32_t valor) { return CopiaTextEnterLlargNoNul(valor); }
char *CopiaTextEnter(uint32_t valor) { return CopiaOBuida(FormataText("%" PRIu32, valor).c_str()); }
char *CopiaTextEnterAmbSigne(int32_t valor) { return CopiaOBuida(FormataText("%" PRId32, valor).c_str()); }

char *DonaTextRealSiDefinit(double valor, int xifres)
{
    // DonaTextReal15 ends in this same buffer, so two results used in one expression would both
    // show the last value; the Copia variants avoid that.
    thread_local char text[kMidaNombre];
    if (!EsValorDefinit(valor)) return CadenaBuidaMD;
    return XifresSignificatives(text, valor, xifres);
}

char *DonaTextReal15(double valor) { return DonaTextRealSiDefinit(valor, 15); }
char *CopiaTextRealSiDefinit(double valor, int xifres) { return CopiaOBuida(DonaTextRealSiDefinit(valor, xifres)); }
char *CopiaTextReal15(double valor) { return CopiaOBuida(DonaTextReal15(valor)); }

char *CopiaTextReal2Decimals(double valor)
{
    if (!EsValorDefinit(valor)) return CadenaBuidaMD;
    // The two decimals are kept, so 3 gives "3.00". A value such as 1e300 needs over 300
    // characters in fixed notation, far more than kMidaNombre, hence the string.
    std::string t = FormataText("%.*f", 2, valor);
    char *c = strdup(t.c_str());
    return c ? c : CadenaBuidaMD; // no box here: the key just stays empty
}

char *DonaTextRealNoNul(double valor)
{
    thread_local char text[kMidaNombre];
    // Only zero is left out here; unlike DonaTextRealSiDefinit, this getter does not test for the
    // undefined value.
    if (EsRealZeroMD(valor)) return CadenaBuidaMD;
    return XifresSignificatives(text, valor, 15);
}

char *CopiaTextRealNoNul(double valor) { return CopiaOBuida(DonaTextRealNoNul(valor)); }

// Writes zero too, and the local buffer is copied before the function ends.
char *CopiaTextReal(double valor)
{
    char text[kMidaNombre];
    return CopiaOBuida(XifresSignificatives(text, valor, 15));
}

char *CopiaTextRealPositiuFloat(double valor)
{
    const double limit = 5.3e37;
    // NaN, infinities, zero, negative values and anything from 5.3e37 up give the empty text.
    if (!std::isfinite(valor) || EsRealZeroMD(valor) || !(valor > 0) || !(valor < limit)) return CadenaBuidaMD;
    // A limit that was once held in a float can come back slightly under 5.3e37 and pass the test
    // above; the comparison with float tolerance catches it.
    if (DoublesIgualsTolFloat(valor, limit) || DoublesIgualsTolFloat(valor, -limit)) return CadenaBuidaMD;
    return CopiaTextReal(valor);
}

// Reorders the text of Data_a_CadenaDMA: "15-03-2004" becomes "2004-03-15" with guions and
// "20040315" without.
char *DonaDataISO(const DATA_HORA *data, int guions)
{
    if (!data) return CadenaBuidaMD;
    char dma[32] = "";
    Data_a_CadenaDMA(data, dma, sizeof dma);
    size_t llarg = strlen(dma);
    // "DD-MM-YYYY", blanks for an unknown day or month.
    if (llarg < 7 || dma[2] != '-' || dma[5] != '-') return CadenaBuidaMD;
    std::string dia(dma, 2), mes(dma + 3, 2), any(dma + 6);
    // An ISO date needs a month and a day, so an unknown one becomes the first: a blank day in
    // March 2004 gives "2004-03-01".
    if (EsCadenaBuida(dia.c_str())) dia = "01";
    if (EsCadenaBuida(mes.c_str())) mes = "01";
    const char *sep = guions ? "-" : "";
    return CopiaOBuida((any + sep + mes + sep + dia).c_str());
}

char *DonaVersioEstandardMD(const char *fitxer_rel, int tipus)
{
    static const char kEstandard[] = "ISO 19115 FDIS";
    // A reachable file supplies its own version and subversion. Without one, tipus 1 gives "1.0
    // (ISO 19115 FDIS)" and any other tipus "5.0 (ISO 19115 FDIS)".
    if (fitxer_rel && fitxer_rel[0] && AccesFitxer(fitxer_rel, 0) == 0)
        return CopiaOBuida(
            FormataText("%u.%u (%s)", DonaVersioMetadades(fitxer_rel), DonaSubVersioMetadades(fitxer_rel), kEstandard).c_str());
    if (tipus == 1) return CopiaOBuida(FormataText("1.0 (%s)", kEstandard).c_str());
    return CopiaOBuida(FormataText("%u.%u (%s)", 5u, 0u, kEstandard).c_str());
}

// Joins the parts that are not blank, for example "Main Street 1, 08001 Vic. Catalonia. Spain.".
// An index beyond the delivery points only leaves out the street.
char *DonaAdrecaCompleta(const DADES_ORGANISME *o, uint32_t index_adreca)
{
    if (!o) return CadenaBuidaMD;
    std::string t;
    if (index_adreca < o->nDeliveryPoint && o->deliveryPoint && o->deliveryPoint[index_adreca] &&
        !EsCadenaBuida(o->deliveryPoint[index_adreca]))
        t = o->deliveryPoint[index_adreca];
    bool postal = !EsCadenaBuida(o->postalCode), ciutat = !EsCadenaBuida(o->city);
    if (postal || ciutat) {
        if (!t.empty()) t += ", ";
        if (postal) t += std::string(o->postalCode) + " ";
        if (ciutat) t += o->city;
        t += ".";
    }
    for (const char *part : {o->administrativeArea, o->country}) {
        if (EsCadenaBuida(part)) continue;
        if (!t.empty()) t += " ";
        t += part;
        t += ".";
    }
    return CopiaOBuida(t.c_str());
}

char *DonaSiHiHaDadesContacte(const DADES_ORGANISME *o, int tipus, int llengua, int slot)
{
    // The slot takes part in the search for content, while llengua only chooses the language of
    // the answer.
    if (!o || !HiHaDadesContacte(o, tipus, slot)) return CadenaBuidaMD;
    return CopiaOBuida(stb(0, 506, llengua));
}

char *DonaNomRolOrganisme(const DADES_ORGANISME *o, int llengua)
{
    // The role indexes CI_RoleCode, so it is checked against the table size first.
    if (!o || o->role >= N_CI_RoleCode) return CadenaBuidaMD;
    return CopiaOBuida(stb(0, CI_RoleCode[o->role].IdMissatge, llengua));
}

char *DonaNomISORolOrganisme(const DADES_ORGANISME *o)
{
    // The unknown role has no ISO name and gives the empty text here, whereas DonaNomRolOrganisme
    // still writes its message.
    if (!o || o->role >= N_CI_RoleCode || o->role == INDEX_ROL_DESCONEGUT) return CadenaBuidaMD;
    // ISO 19139 has no coordinator nor funder role: the nearest ones are written.
    if (o->role == 0) return CopiaOBuida("originator");
    if (o->role == 12) return CopiaOBuida("resourceProvider");
    return CopiaOBuida(CI_RoleCode[o->role].NomISO);
}

char *DonaNomFuncioRecursEnLinia(const RECURS_EN_LINIA *r, int llengua)
{
    if (!r || r->function >= N_CI_OnLineFunctionCode) return CadenaBuidaMD;
    return CopiaOBuida(stb(0, CI_OnLineFunctionCode[r->function].IdMissatge, llengua));
}

char *DonaNomISOFuncioRecursEnLinia(const RECURS_EN_LINIA *r)
{
    // Function 0 gives no ISO name, although DonaNomFuncioRecursEnLinia has a readable message for
    // it.
    if (!r || r->function == 0 || r->function >= N_CI_OnLineFunctionCode) return CadenaBuidaMD;
    return CopiaOBuida(CI_OnLineFunctionCode[r->function].NomISO);
}

char *DonaTextPuntGeograficMD(const METADADES_CAPA *md, const PUNT_3D *punt, int amb_sistema, int llengua)
{
    if (!md || !punt) return CadenaBuidaMD;
    int no_aplicable = 0;
    // The text comes from the heap and is freed after the copy. When it is null, no_aplicable
    // tells a system without geographic form from other causes.
    char *t = DonaTextLongLat(md, punt, amb_sistema, llengua, &no_aplicable);
    if (t) {
        char *c = CopiaOBuida(t);
        free(t);
        return c;
    }
    // The record's whole extent is tested, not the given point. A cartographic system with an
    // undefined bound therefore gives the empty text, while any other system gives message 1126
    // whatever its bounds.
    const ENVOLUPANT &e = md->DescEspacial.env;
    bool definit = EsValorDefinit(e.MinX) && EsValorDefinit(e.MaxX) && EsValorDefinit(e.MinY) && EsValorDefinit(e.MaxY);
    // An undefined extent gives nothing; a system without a geographic form says so.
    if (no_aplicable && (md->SRH.tipus != SRH_CARTOGRAFIC || definit)) return CopiaOBuida(stb(0, 1126, llengua));
    return CadenaBuidaMD;
}

char *DonaTextCentreGeograficMD(const METADADES_CAPA *md, int amb_sistema, int llengua)
{
    if (!md) return CadenaBuidaMD;
    // Starts at zero, so a coordinate that CentreEnvolupant does not set stays 0. The centre is in
    // the record's own system, and DonaTextPuntGeograficMD makes it geographic.
    PUNT_3D centre{};
    if (CentreEnvolupant(&md->DescEspacial.env, &centre) != 0) return CadenaBuidaMD;
    return DonaTextPuntGeograficMD(md, &centre, amb_sistema, llengua);
}
