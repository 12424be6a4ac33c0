// Texts read from files and command lines by the date, angle, switch and path routines: each input is
// given to every reader, as a whole and split at its first line end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/angles.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/ordres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ModeMut = 1;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    std::string primer = text.substr(0, text.find('\n')), segon;
    if (primer.size() < text.size()) segon = text.substr(primer.size() + 1);

    DATA_HORA d;
    int llegida = Cadena_a_DataHora(text.c_str(), &d, "S", "K", "F", 1, nullptr);
    char compacte[64];
    DataHora_a_Cadena(compacte, &d);
    // A date read is written in the compact form and read again as the same date; a text such as "12"
    // reads as a date of year 0, no date, whose compact form is empty.
    if (llegida == 0 && d.any != 0) {
        DATA_HORA d2;
        if (Cadena_a_DataHora(compacte, &d2, "S", "K", "F", 1, nullptr) != 0 || DifereixenDataHora(&d, &d2)) abort();
    }
    DataHora_a_CadenaISO8601(&d);
    char llegible[128];
    DataHora_a_CadenaLlegible(&d, 1, llegible, sizeof llegible);
    CadenaISO8601_a_DataHora(&d, text.c_str());
    int16_t despl;
    Cadena_a_DesplacamentUTC(text.c_str(), &despl);

    int32_t n = 0;
    free(Cadena_a_LlistaPeriodes(&n, 0, nullptr, text.c_str(), nullptr, nullptr, nullptr, nullptr, 1));
    free(Cadena_a_LlistaDatesHora(&n, 0, nullptr, text.c_str(), nullptr, nullptr, nullptr, nullptr, 0));
    PERIODE propi[4];
    Cadena_a_LlistaPeriodes(&n, 4, propi, text.c_str(), nullptr, nullptr, nullptr, nullptr, 0);
    char *llista = nullptr;
    // A list of periods read, written and read again is the same list, but for the periods without a
    // begin year (a text such as "12" reads as a date of year 0, no date), which the writer leaves out. An
    // end without a year is no date either, whatever offset it keeps (an end equal to its begin is cleared
    // but keeps the begin's offset): such ends are compared as fresh ones.
    if (LlistaPeriodes_a_Cadena(&llista, n, propi, 0) == 0 && llista && n > 0) {
        PERIODE altres[4], escrits[4];
        int32_t m = 0, k = 0;
        for (int32_t i = 0; i < n && i < 4; i++)
            if (propi[i].inici.any != 0) escrits[k++] = propi[i];
        Cadena_a_LlistaPeriodes(&m, 4, altres, llista, nullptr, nullptr, nullptr, nullptr, 0);
        for (int32_t i = 0; i < k; i++)
            if (escrits[i].fi.any == 0) IniciaDataHora(&escrits[i].fi);
        for (int32_t i = 0; i < m && i < 4; i++)
            if (altres[i].fi.any == 0) IniciaDataHora(&altres[i].fi);
        if (!ComparaLlistesPeriodes(k, escrits, m, altres)) abort();
    }
    free(llista);

    std::vector<char> hora(text.begin(), text.end());
    hora.resize(std::max<size_t>(text.size() + 1, 9), '\0');
    NormalitzaTextHora(hora.data(), 1);

    LlegeixGrausMinutsSegons(text.c_str(), 7);

    std::vector<char> linia(text.begin(), text.end());
    linia.push_back(0);
    char valor[16];
    ExtreuParametreLiniaComandes(linia.data(), "/DT=", 0, 1, valor, sizeof valor, 0);
    ExtreuParametreLiniaComandes(linia.data(), "/SQX=", 0, 1, valor, 3, 1);
    int32_t nargs = 0;
    char **args = DivideixLiniaComandes(text.c_str(), &nargs);
    for (int32_t i = 0; args && i < nargs; i++) free(args[i]);
    free(args);

    if (primer.size() < 260 && segon.size() < 260) {
        char nom[260], cami[260];
        strcpy(nom, segon.c_str());
        ComposaCamiFitxer(primer.c_str(), nom, true);
        strcpy(nom, segon.c_str());
        ComposaCamiFitxer(primer.c_str(), nom, false);
        strcpy(cami, primer.c_str());
        SimplificaCami(cami);
        strcpy(cami, primer.c_str());
        DonaDirectoriFitxer(cami);
        DonaDirectoriSenseSeparador(cami);
        DonaNomSenseExtensio(cami);
        DonaExtensioFinsCoixinet(cami);
        char arrel[260];
        DonaArrelCami(arrel, cami);
        EsArrelCami(cami);
        char invers[260];
        DonaCamiInversRelatiu(invers, cami);
    }
    return 0;
}
