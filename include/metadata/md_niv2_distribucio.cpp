// The distribution information of a dataset: distributors with their order processes, formats and
// transfer options (on-line resources and medium), and the dataset's own formats and transfer options.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/md_niv2_comu.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"

namespace {

// Moves the distribution data between md->distribucio and numbered, nested sections of the REL
// file. Reading goes list by list: a count is read, bounded by the sections present, an array of
// that size is allocated and its entries are filled from sections numbered from 1. Results are
// bits joined with OR: a wrong value is noted and reading goes on, while lack of memory ends it.
// Writing first deletes the old sections and then writes the lists again with new consecutive
// numbers, so the section names and keys used by both directions must agree.
const char *const kDist = "DISTRIBUTION_INFO";
#define ROL_DISTRIBUIDOR_D 3
#define N_MITJANS_D 19

// Sub("DISTRIBUTION_INFO", "ORGANISME_", 2) gives "DISTRIBUTION_INFO:ORGANISME_2"; the result can
// be the parent of a further level.
std::string Sub(const std::string &s, const char *nom, uint32_t j) { return s + ":" + nom + std::to_string(j); }

// A count: 0 and *n 0 when empty (blank too, inside a distributor), 1 read, 0x10 wrong (reported).
int LlegeixCompteD(const char *rel, const std::string &seccio, const char *clau, bool blanc_buit, uint32_t *n)
{
    *n = 0;
    char v[512];
    LlegeixCadenaINI(seccio.c_str(), clau, "", v, sizeof v, rel);
    if (!v[0] || (blanc_buit && EsCadenaBuida(v))) return 0;
    char *fi = nullptr;
    unsigned long x = strtoul(v, &fi, 10);
    // strtoul accepts a sign and would wrap a negative number into a large count, so signs are
    // refused by hand. Anything left after the digits is refused too: "12x" gives message 398 and
    // a count of 0. With blanc_buit false, a value of blanks alone also ends here as wrong.
    if (v[0] == '-' || v[0] == '+' || *fi || x > 0xFFFFFFFFul) {
        MostraMissatgeErrorId(398, v, clau, seccio.c_str(), rel);
        return NIVELL2_VALOR_ERRONI;
    }
    *n = (uint32_t)x;
    return 0;
}

// An empty list is a null pointer and a success; false means that message 264 has been shown. The
// zeroed memory matters, because the text readers free whatever pointer an entry already holds.
template <class T> bool AllocaD(T **p, uint32_t n)
{
    *p = nullptr;
    if (!n) return true;
    *p = (T *)calloc(n, sizeof(T));
    if (!*p) MostraMissatgeErrorId(264);
    return *p != nullptr;
}

// Reads one key per used language slot, the base name plus that slot's suffix. The flags must be
// those used in writing, or the suffixes looked for would be different ones.
int LlegeixText4D(const char *rel, const std::string &s, const char *base, const METADADES_CAPA *md, int flags,
                  TEXT_4_LLENGUES *t)
{
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i) && LlegeixTextSlotN2(rel, s.c_str(), std::string(base) + DonaSufixIdioma(md, i, flags), t, i) < 0)
            return NIVELL2_SENSE_MEMORIA;
    return 0;
}

int LlegeixTextD(const char *rel, const std::string &s, const char *clau, char **text)
{
    // The reader puts a new heap copy in *text, so the old one is released first; *text must
    // therefore be null or come from the heap on entry.
    free(*text);
    return LlegeixTextLlargPresentN2(rel, s.c_str(), clau, text) < 0 ? NIVELL2_SENSE_MEMORIA : 0;
}

int LlegeixFormatD(const char *rel, const std::string &s, const METADADES_CAPA *md, int flags, FORMAT_DISTRIBUCIO *f)
{
    memset(f, 0, sizeof *f);
    // These helpers return nonzero only for lack of memory, so the chain stops at the first such
    // failure and an absent key does not interrupt it.
    if (LlegeixText4D(rel, s, "name", md, flags, &f->name) || LlegeixTextD(rel, s, "version", &f->version) ||
        LlegeixTextD(rel, s, "amendmentNumber", &f->amendmentNumber) ||
        LlegeixText4D(rel, s, "specification", md, flags, &f->specification) ||
        LlegeixTextD(rel, s, "fileDecompressionTechnique", &f->fileDecompressionTechnique))
        return NIVELL2_SENSE_MEMORIA;
    return 0;
}

int LlegeixFormatsD(const char *rel, const std::string &s, bool blanc_buit, const METADADES_CAPA *md, int flags,
                    uint32_t *n, FORMAT_DISTRIBUCIO **f)
{
    uint32_t c;
    int r = LlegeixCompteD(rel, s, "nFormat", blanc_buit, &c);
    // With nFormat=4000000000 and only FORMAT_1 and FORMAT_2 in the file, c becomes 2, so the
    // allocation follows what the file holds. A wrong count has already left c at 0 and gives an
    // empty list, with the error bit kept in r.
    c = LimitaCompteSeccionsN2(rel, s + ":FORMAT_", c);
    if (!AllocaD(f, c)) return r | NIVELL2_SENSE_MEMORIA;
    *n = c;
    // *n is already set here, so if memory runs out halfway the count covers the whole array, and
    // the entries not reached are still zero bytes.
    for (uint32_t j = 1; j <= c; j++)
        if (LlegeixFormatD(rel, Sub(s, "FORMAT_", j), md, flags, &(*f)[j - 1])) return r | NIVELL2_SENSE_MEMORIA;
    return r;
}

int LlegeixOpcioD(const char *rel, const std::string &s, const METADADES_CAPA *md, int flags, OPCIO_TRANSFERENCIA *o)
{
    memset(o, 0, sizeof *o);
    if (LlegeixText4D(rel, s, "unitsOfDistribution", md, flags, &o->unitsOfDistribution)) return NIVELL2_SENSE_MEMORIA;
    double x = LlegeixDoubleINI(rel, s.c_str(), "transferSize", MIDA_TRANSFERENCIA_NO_DEFINIDA, 15);
    // Zero, negative, NaN and anything above the undefined mark are reduced to that single mark,
    // so later code has one value to test.
    if (x > MIDA_TRANSFERENCIA_NO_DEFINIDA || fabs(x) <= 5.551115e-15 || x < 0 || std::isnan(x)) x = MIDA_TRANSFERENCIA_NO_DEFINIDA;
    o->transferSize = x;
    int resultat = 0;
    {
        int rr = LlegeixRecursosEnLinia(&o->Recursos, &o->nRecursos, s.c_str(), rel, md->metadades.idiomes.idioma,
                                        FlagsOrganismeN2(flags));
        // Bit 1 of this result is the memory failure; from the rest only the wrong-value bit is
        // passed on.
        if (rr & 1) return NIVELL2_SENSE_MEMORIA;
        resultat |= rr & NIVELL2_VALOR_ERRONI;
    }
    std::string m = s + ":MEDIUM";
    // The section's presence alone decides whether there is a medium; without it the pointer stays
    // null from the memset.
    if (HiHaSeccioINI(m.c_str(), rel)) {
        o->MEDIUM = (MITJA_DISTRIBUCIO *)calloc(1, sizeof(MITJA_DISTRIBUCIO));
        if (!o->MEDIUM) {
            MostraMissatgeErrorId(264);
            return resultat | NIVELL2_SENSE_MEMORIA;
        }
        char defecte[16], v[512];
        // The default is the code of row 0 as three digits, so an absent name key passes through
        // the same parsing as a written one.
        snprintf(defecte, sizeof defecte, "%03d", DonaCodiMD_MediumNameCode(0));
        LlegeixCadenaINI(m.c_str(), "name", defecte, v, sizeof v, rel);
        char *fi = nullptr;
        long codi = strtol(v, &fi, 10);
        // No digits at all, or something after them, is a wrong value: message 456 is shown, row 0
        // is taken and reading continues.
        if (fi == v || *fi) {
            MostraMissatgeErrorId(456, "name", m.c_str(), rel);
            resultat |= NIVELL2_VALOR_ERRONI;
            o->MEDIUM->name = 0;
        } else
            o->MEDIUM->name = DonaIndexMD_MediumNameCode((int32_t)codi);
        LlegeixCadenaINI(m.c_str(), "volumes", "1", v, sizeof v, rel);
        const char *complet = DonaNumeroCompletatPrecisioDouble(v);
        double vol;
        char resta;
        // The %c catches text after the number: "2x" converts two items and is refused. The range
        // is tested before the cast because converting a double outside uint32_t is undefined; a
        // value of 3.7 is stored as 3.
        if (sscanf(complet ? complet : v, "%lf%c", &vol, &resta) == 1 && vol >= 0 && vol <= 4294967295.0)
            o->MEDIUM->volumes = (uint32_t)vol;
        else {
            // The fallback of 1 volume is the same value an absent key gets; only the message and
            // the error bit tell them apart.
            MostraMissatgeErrorId(206, "volumes", rel, "1");
            resultat |= NIVELL2_VALOR_ERRONI;
            o->MEDIUM->volumes = 1;
        }
        if (LlegeixText4D(rel, m, "mediumNote", md, flags, &o->MEDIUM->mediumNote)) return resultat | NIVELL2_SENSE_MEMORIA;
    }
    return resultat;
}

int LlegeixOpcionsD(const char *rel, const std::string &s, bool blanc_buit, const METADADES_CAPA *md, int flags,
                    uint32_t *n, OPCIO_TRANSFERENCIA **o)
{
    uint32_t c;
    int r = LlegeixCompteD(rel, s, "nTransferOptions", blanc_buit, &c);
    c = LimitaCompteSeccionsN2(rel, s + ":TRANSFER_OPTIONS_", c);
    if (!AllocaD(o, c)) return r | NIVELL2_SENSE_MEMORIA;
    *n = c;
    for (uint32_t j = 1; j <= c; j++) {
        // A wrong value in one option is kept in r and the next option is still read; only the
        // memory bit ends the loop.
        r |= LlegeixOpcioD(rel, Sub(s, "TRANSFER_OPTIONS_", j), md, flags, &(*o)[j - 1]);
        if (r & NIVELL2_SENSE_MEMORIA) return r;
    }
    return r;
}

int LlegeixProcessosD(const char *rel, const std::string &s, const METADADES_CAPA *md, int flags, DISTRIBUIDOR *d)
{
    uint32_t c;
    int r = LlegeixCompteD(rel, s, "nOrderProcess", true, &c);
    c = LimitaCompteSeccionsN2(rel, s + ":ORDER_PROCESS_", c);
    if (!AllocaD(&d->ProcessosComanda, c)) return r | NIVELL2_SENSE_MEMORIA;
    d->nProcessosComanda = c;
    for (uint32_t j = 1; j <= c; j++) {
        PROCES_COMANDA &p = d->ProcessosComanda[j - 1];
        std::string ps = Sub(s, "ORDER_PROCESS_", j);
        // The date is initialised before the key is looked for, so a process without the key keeps
        // an initialised date.
        IniciaDataHora(&p.plannedAvailableDateTime);
        if (LlegeixText4D(rel, ps, "fees", md, flags, &p.fees)) return r | NIVELL2_SENSE_MEMORIA;
        char *data = nullptr;
        int hi_es = LlegeixTextLlargPresentN2(rel, ps.c_str(), "plannedAvailableDateTime", &data);
        if (hi_es < 0) return r | NIVELL2_SENSE_MEMORIA;
        if (hi_es) {
            int rd = Cadena_a_DataHora(data, &p.plannedAvailableDateTime, ps.c_str(), "plannedAvailableDateTime", rel, 1, nullptr);
            // The text is released before rd is examined, so neither the wrong-value case (1) nor
            // the early return for lack of memory (2) leaks it.
            free(data);
            if (rd == 1) r |= NIVELL2_VALOR_ERRONI;
            if (rd == 2) {
                MostraMissatgeErrorId(264);
                return r | NIVELL2_SENSE_MEMORIA | NIVELL2_VALOR_ERRONI;
            }
        }
        if (LlegeixText4D(rel, ps, "orderingInstructions", md, flags, &p.orderingInstructions) ||
            LlegeixText4D(rel, ps, "turnaround", md, flags, &p.turnaround))
            return r | NIVELL2_SENSE_MEMORIA;
    }
    return r;
}

// ---- Writing ----

int EscriuText4D(const char *rel, const std::string &s, const char *base, const METADADES_CAPA *md, int flags,
                 const TEXT_4_LLENGUES *t)
{
    return EscriuText4N2(rel, s.c_str(), base, md, flags, t);
}

// Tells a real size from the marks for "no size": infinities, NaN, the undefined constant and the
// largest float, with either sign. The comparison has float tolerance, so a mark that went through
// a float and lost digits is still recognised.
bool MidaTransferenciaDefinida(double x)
{
    if (std::isinf(x) || std::isnan(x)) return false;
    for (double u : {MIDA_TRANSFERENCIA_NO_DEFINIDA, -MIDA_TRANSFERENCIA_NO_DEFINIDA, 3.4028235e38, -3.4028235e38})
        if (DoublesIgualsTolFloat(x, u)) return false;
    return true;
}

void EsborraOpcioD(const char *rel, const std::string &t)
{
    // Deleting a section does not touch those nested under its name, so each is deleted by its own
    // name. The loop ends at the first number not found and relies on the unbroken numbering from
    // 1 that EscriuOpcioD produces.
    for (uint32_t m = 1; HiHaSeccioINI(Sub(t, "ONLINE_RESOURCE_", m).c_str(), rel); m++)
        EscriuCadenaINI(Sub(t, "ONLINE_RESOURCE_", m).c_str(), nullptr, nullptr, rel);
    EscriuCadenaINI((t + ":MEDIUM").c_str(), nullptr, nullptr, rel);
    EscriuCadenaINI(t.c_str(), nullptr, nullptr, rel);
}

int EscriuOpcioD(const char *rel, const std::string &t, const METADADES_CAPA *md, int flags, const OPCIO_TRANSFERENCIA &o)
{
    int r = EscriuText4D(rel, t, "unitsOfDistribution", md, flags, &o.unitsOfDistribution);
    // An undefined size writes no key, and LlegeixOpcioD turns the missing key back into the
    // undefined mark.
    if (MidaTransferenciaDefinida(o.transferSize)) {
        char b[512];
        snprintf(b, sizeof b, "%lf", o.transferSize);
        r |= EscriuValorN2(rel, t.c_str(), "transferSize", b);
    }
    if (o.nRecursos && o.Recursos) {
        char b[16];
        snprintf(b, sizeof b, "%u", o.nRecursos);
        EscriuCadenaINI(t.c_str(), "n_onlineResource", b, rel);
        for (uint32_t m = 0; m < o.nRecursos; m++) {
            const RECURS_EN_LINIA &rc = o.Recursos[m];
            std::string s = Sub(t, "ONLINE_RESOURCE_", m + 1);
            const char *S = s.c_str();
            // Blank fields are skipped instead of deleted: EscriuInfoDistribucio has already
            // removed the old sections, so no earlier value can remain under these keys.
            if (!EsCadenaBuida(rc.linkage)) r |= EscriuValorN2(rel, S, "linkage", rc.linkage);
            if (!EsCadenaBuida(rc.protocol)) r |= EscriuValorN2(rel, S, "protocol", rc.protocol);
            if (!EsCadenaBuida(rc.aplicationProfile)) r |= EscriuValorN2(rel, S, "aplicationProfile", rc.aplicationProfile);
            for (int i = 0; i < N_IDIOMES_MD; i++)
                if (SlotUsatN2(md, i) && !EsCadenaBuida(rc.name[i]))
                    r |= EscriuValorN2(rel, S, std::string("name") + DonaSufixIdioma(md, i, flags), rc.name[i]);
            r |= EscriuText4N2(rel, S, "description", md, flags, &rc.description);
            // Function 0 stands for none given and leaves the key out.
            if (rc.function) {
                snprintf(b, sizeof b, "%03d", DonaCodiCI_OnLineFunctionCode(rc.function));
                r |= EscriuValorN2(rel, S, "function", b);
            }
        }
    }
    if (o.MEDIUM) {
        std::string m = t + ":MEDIUM";
        char b[16];
        // An index of N_MITJANS_D or more is not converted to a code, and the name key is left
        // out.
        if (o.MEDIUM->name < N_MITJANS_D) {
            snprintf(b, sizeof b, "%03d", DonaCodiMD_MediumNameCode(o.MEDIUM->name));
            EscriuCadenaINI(m.c_str(), "name", b, rel);
        }
        snprintf(b, sizeof b, "%u", o.MEDIUM->volumes);
        // volumes is written whatever its value, so the section exists even with no name or note,
        // and its existence is what the reader tests.
        r |= EscriuValorN2(rel, m.c_str(), "volumes", b);
        r |= EscriuText4D(rel, m, "mediumNote", md, flags, &o.MEDIUM->mediumNote);
    }
    return r;
}

int EscriuFormatD(const char *rel, const std::string &f, const METADADES_CAPA *md, int flags, const FORMAT_DISTRIBUCIO &x)
{
    int r = EscriuText4D(rel, f, "name", md, flags, &x.name);
    // A null text passed here deletes the key, so the optional fields need no test of their own.
    r |= EscriuValorN2(rel, f.c_str(), "version", x.version);
    r |= EscriuValorN2(rel, f.c_str(), "amendmentNumber", x.amendmentNumber);
    r |= EscriuText4D(rel, f, "specification", md, flags, &x.specification);
    r |= EscriuValorN2(rel, f.c_str(), "fileDecompressionTechnique", x.fileDecompressionTechnique);
    return r;
}

void EscriuCompteD(const char *rel, const std::string &s, const char *clau, uint32_t n)
{
    char b[16];
    snprintf(b, sizeof b, "%u", n);
    EscriuCadenaINI(s.c_str(), clau, b, rel);
}

} // namespace

// Fills the distributors first, then the dataset's own transfer options and formats. The array
// pointers in md->distribucio are overwritten without being freed, so they must hold nothing on
// entry. A return with the memory bit leaves the structure partly filled, with the lists after
// that point not read.
int LlegeixInfoDistribucio(const char *rel, METADADES_CAPA *md, int flags)
{
    INFO_DISTRIBUCIO &di = md->distribucio;
    const std::string arrel = kDist;
    uint32_t n;
    int r = LlegeixCompteD(rel, arrel, "nDistributors", false, &n);
    n = LimitaCompteSeccionsN2(rel, arrel + ":ORGANISME_", n);
    if (!AllocaD(&di.Distributors, n)) return r | NIVELL2_SENSE_MEMORIA;
    di.nDistributors = n;
    for (uint32_t i = 1; i <= n; i++) {
        DISTRIBUIDOR &d = di.Distributors[i - 1];
        std::string s = Sub(arrel, "ORGANISME_", i);
        int ro = LlegeixOrganisme(&d.organisme, s.c_str(), rel, ROL_DISTRIBUIDOR_D, md->metadades.idiomes.idioma,
                                  FlagsOrganismeN2(flags), 1, md, i - 1, nullptr);
        // A distributor whose party has a wrong value keeps its place in the array, but its
        // formats, options and order processes are not read and stay empty; the loop goes on with
        // the next one.
        if (ro) {
            r |= ro;
            if (ro & NIVELL2_SENSE_MEMORIA) return r;
            continue;
        }
        r |= LlegeixFormatsD(rel, s, true, md, flags, &d.nFormat, &d.Format);
        if (r & NIVELL2_SENSE_MEMORIA) return r;
        r |= LlegeixOpcionsD(rel, s, true, md, flags, &d.nTransferOptions, &d.TransferOptions);
        if (r & NIVELL2_SENSE_MEMORIA) return r;
        r |= LlegeixProcessosD(rel, s, md, flags, &d);
        if (r & NIVELL2_SENSE_MEMORIA) return r;
    }
    r |= LlegeixOpcionsD(rel, arrel, false, md, flags, &di.nTransferOptions, &di.TransferOptions);
    if (r & NIVELL2_SENSE_MEMORIA) return r;
    return r | LlegeixFormatsD(rel, arrel, false, md, flags, &di.nFormat, &di.Format);
}

int EscriuInfoDistribucio(const char *rel, const METADADES_CAPA *md, int flags)
{
    const std::string arrel = kDist;
    // The deletion is driven by what the file holds, not by the lists in memory, because the file
    // may have more distributors than are about to be written.
    int n_fitxer = CompteSeccionsNumeradesINI("DISTRIBUTION_INFO:ORGANISME_", rel);
    for (int i = 1; i <= n_fitxer; i++) {
        std::string s = Sub(arrel, "ORGANISME_", (uint32_t)i);
        for (uint32_t j = 1; HiHaSeccioINI(Sub(s, "FORMAT_", j).c_str(), rel); j++)
            EscriuCadenaINI(Sub(s, "FORMAT_", j).c_str(), nullptr, nullptr, rel);
        for (uint32_t j = 1; HiHaSeccioINI(Sub(s, "TRANSFER_OPTIONS_", j).c_str(), rel); j++)
            EsborraOpcioD(rel, Sub(s, "TRANSFER_OPTIONS_", j));
        for (uint32_t j = 1; HiHaSeccioINI(Sub(s, "ORDER_PROCESS_", j).c_str(), rel); j++)
            EscriuCadenaINI(Sub(s, "ORDER_PROCESS_", j).c_str(), nullptr, nullptr, rel);
        EscriuCadenaINI(s.c_str(), nullptr, nullptr, rel);
    }
    for (uint32_t j = 1; HiHaSeccioINI(Sub(arrel, "TRANSFER_OPTIONS_", j).c_str(), rel); j++)
        EsborraOpcioD(rel, Sub(arrel, "TRANSFER_OPTIONS_", j));
    for (uint32_t j = 1; HiHaSeccioINI(Sub(arrel, "FORMAT_", j).c_str(), rel); j++)
        EscriuCadenaINI(Sub(arrel, "FORMAT_", j).c_str(), nullptr, nullptr, rel);
    // The root section goes as well, and with it the old counts. That is why a count is written
    // below only when it is above zero: a missing one reads as 0.
    EscriuCadenaINI(kDist, nullptr, nullptr, rel);

    const INFO_DISTRIBUCIO &di = md->distribucio;
    int r = 0;
    uint32_t c = 0;
    for (uint32_t i = 0; di.Distributors && i < di.nDistributors; i++) {
        const DISTRIBUIDOR &d = di.Distributors[i];
        // Marked distributors are left out and c advances only for written ones, so numbers stay
        // consecutive: of three with the second marked, the file gets ORGANISME_1, ORGANISME_2 and
        // nDistributors=2.
        if (d.Marca) continue;
        std::string s = Sub(arrel, "ORGANISME_", ++c);
        EscriuOrganisme(&d.organisme, s.c_str(), rel, ROL_DISTRIBUIDOR_D, md->metadades.idiomes.idioma,
                        FlagsOrganismeN2(flags));
        uint32_t h = 0;
        // h numbers the sections from 1 and ends as the count to write; it goes back to 0 before
        // each following list.
        for (uint32_t j = 0; d.Format && j < d.nFormat; j++) r |= EscriuFormatD(rel, Sub(s, "FORMAT_", ++h), md, flags, d.Format[j]);
        if (h) EscriuCompteD(rel, s, "nFormat", h);
        h = 0;
        for (uint32_t j = 0; d.TransferOptions && j < d.nTransferOptions; j++)
            r |= EscriuOpcioD(rel, Sub(s, "TRANSFER_OPTIONS_", ++h), md, flags, d.TransferOptions[j]);
        if (h) EscriuCompteD(rel, s, "nTransferOptions", h);
        h = 0;
        for (uint32_t j = 0; d.ProcessosComanda && j < d.nProcessosComanda; j++) {
            const PROCES_COMANDA &p = d.ProcessosComanda[j];
            std::string ps = Sub(s, "ORDER_PROCESS_", ++h);
            r |= EscriuText4D(rel, ps, "fees", md, flags, &p.fees);
            // Year 0 means that there is no date, and then the key is not written.
            if (p.plannedAvailableDateTime.any != 0) {
                char data[128] = "";
                DataHora_a_Cadena(data, &p.plannedAvailableDateTime);
                if (!EsCadenaBuida(data)) r |= EscriuValorN2(rel, ps.c_str(), "plannedAvailableDateTime", data);
            }
            r |= EscriuText4D(rel, ps, "orderingInstructions", md, flags, &p.orderingInstructions);
            r |= EscriuText4D(rel, ps, "turnaround", md, flags, &p.turnaround);
        }
        if (h) EscriuCompteD(rel, s, "nOrderProcess", h);
    }
    if (c) EscriuCompteD(rel, arrel, "nDistributors", c);
    uint32_t h = 0;
    // The dataset's own options and formats are filtered by Marca, as distributors are; the lists
    // inside a distributor are written whole. A failed write adds its bit to r and the remaining
    // entries are still written.
    for (uint32_t j = 0; di.TransferOptions && j < di.nTransferOptions; j++)
        if (!di.TransferOptions[j].Marca)
            r |= EscriuOpcioD(rel, Sub(arrel, "TRANSFER_OPTIONS_", ++h), md, flags, di.TransferOptions[j]);
    if (h) EscriuCompteD(rel, arrel, "nTransferOptions", h);
    h = 0;
    for (uint32_t j = 0; di.Format && j < di.nFormat; j++)
        if (!di.Format[j].Marca) r |= EscriuFormatD(rel, Sub(arrel, "FORMAT_", ++h), md, flags, di.Format[j]);
    if (h) EscriuCompteD(rel, arrel, "nFormat", h);
    return r;
}
