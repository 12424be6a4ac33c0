// Header texts and date of a TIFF in its metadata record.
#include "tiff/capcalera_tiff.h"

#include <cstring>
#include <string>

#include <windows.h>

#include "general/datahora.h"
#include "general/missatge.h"
#include "general/tempsis.h"
#include "jpeg/libtif.h"
#include "metadata/Fmetadata.h"
#include "metadata/metadades.h"

namespace {

const unsigned kMsgDescripcioImatgeTIFF = 7769, kMsgMakeTIFF = 7631, kMsgModelTIFF = 7632,
               kMsgSoftwareTIFF = 7633;
const char kSeparadorComentarisTIFF[] = "\r\n";

TEXT_4_LLENGUES *ComentarisTIFF(METADADES_CAPA *md) { return &md->VisioGeneral.AspectesTecnics.comentari; }

} // namespace

void EscriuLiniesCapcaleraTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md)
{
    if (!d || !md) return;
    const struct {
        unsigned missatge;
        const char *text;
    } linies[] = {{kMsgDescripcioImatgeTIFF, d->ImageDescription},
                  {kMsgMakeTIFF, d->Make},
                  {kMsgModelTIFF, d->Model},
                  {kMsgSoftwareTIFF, d->Software}};
    for (const auto &l : linies) {
        if (!l.text) continue;
        std::string linia = FormataMissatge(l.missatge) + " = " + l.text;
        for (char &c : linia)
            if (c == '\n' || c == '\r') c = ' ';
        ConcatenaText4Llengues(ComentarisTIFF(md), linia.c_str(), kSeparadorComentarisTIFF, 0);
    }
    if (d->GDALMetadata) {
        // Line ends of the block become CR LF, as the comments keep them.
        std::string text;
        for (const char *p = d->GDALMetadata; *p; p++) {
            if (*p == '\n') text += '\r';
            text += *p;
        }
        ConcatenaText4Llengues(ComentarisTIFF(md), text.c_str(), kSeparadorComentarisTIFF, 0);
    }
}

int OmpleMetadadesExifGPSTIFF(DIRECTORI_TIFF *d, METADADES_CAPA *md)
{
    if (!d) return 0;
    if (d->DateTime && md) {
        std::string t = d->DateTime;
        // "year:month:day hour:minute:second" to the ODBC columns "0000-00-00 00:00:00.000".
        size_t p = t.find(':');
        if (p != std::string::npos) {
            t[p] = '-';
            size_t q = t.find(':', p + 1);
            if (q != std::string::npos) t[q] = '-';
        }
        SYSTEMTIME st{};
        DataHoraODBC_a_SYSTEMTIME(&st, t.c_str(), 0);
        PERIODE periode;
        IniciaPeriode(&periode);
        DATA_HORA &h = periode.inici;
        const size_t n = t.size();
        if (n > 3) h.any = (int16_t)st.wYear;
        if (n > 6) h.mes = (uint8_t)st.wMonth;
        if (n > 9) h.dia = (uint8_t)st.wDay;
        h.tipus_hora = 2;
        if (n > 12) h.hora = (uint8_t)st.wHour;
        if (n > 15) h.minut = (uint8_t)st.wMinute;
        h.segon = n >= 19 ? (uint8_t)st.wSecond : 99;
        h.centesimes = 100;
        if (AfegeixPeriodeALlista(&md->DescEspacial.ContentDate, &md->DescEspacial.nContentDate, &periode)) {
            MostraMissatgeErrorId(264);
            return 0;
        }
    }
    return 1;
}
