// Reading and writing the level-2 sections of a REL. The writer deletes every form a key of its parts can
// take (all language suffixes and numbers) before it writes the record's own values, so that nothing of
// an earlier REL stays behind, and hands the parties' readers and writers the same flags as their readers.
#include "metadata/md_niv2_seccions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "metadata/odbc_dbf_citacio.h"
#include "metadata/Fmetadata.h"
#include "rel/codisiso.h"
#include "metadata/convrel.h"
#include "metadata/md_niv2_comu.h"
#include "metadata/metadades.h"
#include "metadata/metadades_rel.h"
#include "metadata/qualitat.h"

namespace {

// This role is passed as the default to the readers and writers of party sections. A party that
// still has it after reading, and has no names, resources or database mark, counts as empty and is
// dropped by EsOrganismeDescartable.
#define ROL_DESCONEGUT_N2 13
#define ROL_AUTOR_N2 4
#define ROL_PROCESSADOR_N2 6
// An index in the record's own numbering, not the code kept in the file: the conversion functions
// go between the two. Reader and writer both force this index whenever a period or a note
// describes the frequency.
#define FREQUENCIA_SEGONS_CALGUI 9
// Old-form party keys past this number are not looked for: the count comes from the file.
#define MAX_CLAUS_ANTIGUES_N2 100000

const char *const kIdent = "IDENTIFICATION";
const char *const kOverview = "OVERVIEW";
const char *const kAspectes = "OVERVIEW:ASPECTES_TECNICS";
const char *const kExtent = "EXTENT";

// Joins a base and a number with nothing between them: Num("AlternateTitle", 3) gives
// "AlternateTitle3". A base that needs a separator must carry it, as
// "IDENTIFICATION:GRAPHIC_OVERVIEW_" does.
std::string Num(const char *base, uint32_t n) { return base + std::to_string(n); }
std::string SeccioConstraints(uint32_t n) { return "OVERVIEW:CONSTRAINTS" + std::to_string(n); }
// Numbers in section names start at 1 while the array starts at 0. Discarded or skipped parties
// also shift the two apart, so a section number can't be used to find a party in the record.
std::string SeccioOrganisme(uint32_t n) { return "OVERVIEW:ORGANISME_" + std::to_string(n); }

// The documentary database fills a value marked with MARCA_BD_DOCUMENTAL_N2; 0 only when it did. Without a
// database named by the record the request fails, so the marker stays as the value and is written back.
int OmpleDesDeBDDocumentalN2(int tipus, METADADES_CAPA *md, uint32_t posicio)
{
    if (!md->BD_Documental || EsCadenaBuida(md->BD_Documental)) return 2;
    // posicio is the index of the element to fill within its array, so the element must already
    // exist and be counted. Here the callers pass tipus 3 for an alternate title, 4 for a party, 6
    // for the summary and 7 for the user size.
    return OmpleCitacioDesDeBDDocumental((uint8_t)tipus, md, posicio);
}

// Infinity counts as undefined, and so does the undefined marker with either sign. The marker is
// compared through DoublesIguals rather than with ==.
bool EsDefinitN2(double x)
{
    return !std::isinf(x) && !DoublesIguals(x, NO_DEFINIT_MD) && !DoublesIguals(x, -NO_DEFINIT_MD);
}

// Has three results, which callers must tell apart: 0 for an empty text, with *n left untouched; 1
// for a number; -1 for a text that isn't a plain number. "12" gives 1 and sets *n to 12, while
// "12a" stops at the letter and gives -1.
int LlegeixNaturalN2(const char *text, uint32_t *n)
{
    if (!text[0]) return 0;
    char *fi = nullptr;
    // strtoul accepts a sign and would wrap "-1" round to a huge count, so a leading sign is
    // refused before the conversion.
    if (text[0] == '-' || text[0] == '+') return -1;
    unsigned long v = strtoul(text, &fi, 10);
    if (*fi || v > 0xFFFFFFFFul) return -1;
    *n = (uint32_t)v;
    return 1;
}

// Needs at least one digit and nothing after the number; *v is written only on success. Base 10 is
// fixed because the codes are written with leading zeros: "010" must be read as 10, not as octal
// 8.
bool EsEnterN2(const char *text, int *v)
{
    char *fi = nullptr;
    long x = strtol(text, &fi, 10);
    if (fi == text || *fi) return false;
    *v = (int)x;
    return true;
}

// ---- Reading ----

int LlegeixTitolsAlternatius(const char *rel, METADADES_CAPA *md)
{
    IDENTIFICACIO_MD &id = md->identificacio;
    // The count only sizes the array. Keys with a blank value are skipped below, so k, the number
    // of titles kept, can end lower than n and the kept ones lie together from index 0.
    int n = CompteClausNumeradesINI(kIdent, "AlternateTitle", rel, 1);
    if (n <= 0) return 0;
    id.AlternateTitle = (TITOL_ALTERNATIU *)calloc((size_t)n, sizeof(TITOL_ALTERNATIU));
    if (!id.AlternateTitle) {
        MostraMissatgeErrorId(264);
        return NIVELL2_SENSE_MEMORIA;
    }
    uint32_t k = 0;
    for (int i = 1; i <= n; i++) {
        char v[MIDA_TEXT_MD];
        LlegeixCadenaINI(kIdent, Num("AlternateTitle", (uint32_t)i).c_str(), "", v, sizeof v, rel);
        if (EsCadenaBuida(v)) continue;
        TITOL_ALTERNATIU &t = id.AlternateTitle[k];
        CopiaCadenaAcotada(t.text, v, sizeof t.text);
        t.Marca = 0;
        // The database fills the title at k: it is counted first.
        id.nAlternateTitle = k + 1;
        // The flag is set only when the database has supplied the title. The writer then puts the
        // marker back in the REL instead of the text, so the link to the database survives a read
        // and a write.
        if (!strcmp(v, MARCA_BD_DOCUMENTAL_N2) && OmpleDesDeBDDocumentalN2(3, md, k) == 0) t.DeBDDocumental = 1;
        k++;
    }
    id.nAlternateTitle = k;
    // With no title kept, the array is released, so a null pointer goes with a zero count.
    // Otherwise the spare tail is given back; if that realloc fails, the old block and its count k
    // are still valid and stay in the record.
    if (!k) {
        free(id.AlternateTitle);
        id.AlternateTitle = nullptr;
    } else if (k < (uint32_t)n) {
        TITOL_ALTERNATIU *p = (TITOL_ALTERNATIU *)realloc(id.AlternateTitle, k * sizeof(TITOL_ALTERNATIU));
        if (!p) {
            MostraMissatgeErrorId(264);
            return NIVELL2_SENSE_MEMORIA;
        }
        id.AlternateTitle = p;
    }
    return 0;
}

// Reads the summary of each language slot in use, then looks for the database marker in it. A
// marker in slot 0 asks for the fill directly; in another slot it is honoured only when the flags
// give slot 0 a suffix too.
int LlegeixResum(const char *rel, METADADES_CAPA *md, int flags)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    for (int i = 0; i < N_IDIOMES_MD; i++) {
        if (!SlotUsatN2(md, i)) continue;
        int r = LlegeixTextSlotN2(rel, kOverview, std::string("summary") + DonaSufixIdioma(md, i, flags), &vg.summary, i);
        if (r < 0) return NIVELL2_SENSE_MEMORIA;
        if (!vg.summary.text[i] || strcmp(vg.summary.text[i], MARCA_BD_DOCUMENTAL_N2)) continue;
        if (i == 0) {
            if (OmpleDesDeBDDocumentalN2(6, md, 0) == 0) vg.FlagSummary = 1;
        } else if (flags & NIVELL2_SUFIX_SLOT_0) {
            // The database fills slot 0, but the marker was found in slot i. Slot 0's text is
            // moved to slot i and slot 0 is set to null first, so that no string is owned by two
            // slots while the fill runs.
            char *marca = vg.summary.text[i];
            vg.summary.text[i] = vg.summary.text[0];
            vg.summary.text[0] = nullptr;
            if (OmpleDesDeBDDocumentalN2(6, md, 0) == 0) {
                vg.FlagSummary = 1;
                free(marca);
            } else {
                // The fill failed: whatever it left in slot 0 is released, the earlier text goes
                // back there and the marker returns to slot i. The record is then as it was read,
                // and the marker can be written out again as plain text.
                free(vg.summary.text[0]);
                vg.summary.text[0] = vg.summary.text[i];
                vg.summary.text[i] = marca;
            }
        }
    }
    // A zero mark makes the summary this record's own; EscriuSeccionsNivell2 writes the summary
    // only when this mark is zero.
    vg.MarcaSummary = 0;
    return 0;
}

int LlegeixVisionsGrafiques(const char *rel, METADADES_CAPA *md, int flags)
{
    IDENTIFICACIO_MD &id = md->identificacio;
    int n = CompteSeccionsNumeradesINI("IDENTIFICATION:GRAPHIC_OVERVIEW_", rel);
    if (n <= 0) return 0;
    id.GraphicOverview = (GRAPHIC_OVERVIEW *)calloc((size_t)n, sizeof(GRAPHIC_OVERVIEW));
    if (!id.GraphicOverview) {
        MostraMissatgeErrorId(264);
        return NIVELL2_SENSE_MEMORIA;
    }
    // The count is stored before the loop because each section fills its own element: section j
    // goes to index j - 1, and a section without a file name still keeps its place.
    id.nGraphicOverview = (uint32_t)n;
    std::string dir = DonaDirectoriFitxer(rel);
    for (int j = 1; j <= n; j++) {
        GRAPHIC_OVERVIEW &g = id.GraphicOverview[j - 1];
        std::string s = Num("IDENTIFICATION:GRAPHIC_OVERVIEW_", (uint32_t)j);
        std::string nom = LlegeixTextLlargN2(rel, s.c_str(), "fileName");
        CopiaCadenaAcotada(g.fileName, nom.c_str(), sizeof g.fileName);
        // The name in the REL is combined with the REL's own directory. An empty name is left
        // empty, since composing it would turn a missing file into a path to the directory.
        if (g.fileName[0]) ComposaCamiFitxer(dir.c_str(), g.fileName, true);
        for (int i = 0; i < N_IDIOMES_MD; i++) {
            if (!SlotUsatN2(md, i)) continue;
            std::string d = LlegeixTextLlargN2(rel, s.c_str(), (std::string("fileDescription") + DonaSufixIdioma(md, i, flags)).c_str());
            CopiaCadenaAcotada(g.fileDescription[i], d.c_str(), sizeof g.fileDescription[i]);
        }
        CopiaCadenaAcotada(g.fileType, LlegeixTextLlargN2(rel, s.c_str(), "fileType").c_str(), sizeof g.fileType);
    }
    return 0;
}

// An absent key returns 0 and leaves the list already in the record alone. A key that is present
// replaces it: the old list is freed even when the new text can't be parsed, in which case the
// list becomes null, the count 0 and the result a wrong value.
int LlegeixPeriodesN2(const char *rel, const char *clau, int32_t *n, PERIODE **p)
{
    char *v = nullptr;
    int r = LlegeixTextLlargPresentN2(rel, kOverview, clau, &v);
    if (r < 0) return NIVELL2_SENSE_MEMORIA;
    if (!r) return 0;
    static const uint8_t sense_solar = 0;
    int32_t compte = 0;
    PERIODE *llista = Cadena_a_LlistaPeriodes(&compte, 0, nullptr, v, kOverview, clau, rel, &sense_solar, 1);
    // The text belongs to this function and is used up by the parse, so it is released before the
    // outcome is examined and no path leaks it.
    free(v);
    free(*p);
    *p = llista;
    *n = llista ? compte : 0;
    return llista ? 0 : NIVELL2_VALOR_ERRONI;
}

// Reads two forms. If ContentMaintenanceCode exists, the code, the period and the notes are read
// by their own keys; if not, the single older ContentMaintenance text is tried. The block is
// created only once there is something to hold, so a REL with neither leaves the pointer as it
// was.
int LlegeixManteniment(const char *rel, METADADES_CAPA *md, int flags)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    char v[512];
    auto crea = [&]() {
        vg.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
        if (!vg.Manteniment) MostraMissatgeErrorId(264);
        vg.MarcaManteniment = 0;
        return vg.Manteniment != nullptr;
    };
    if (HiHaClauINI(kOverview, "ContentMaintenanceCode", rel)) {
        LlegeixCadenaINI(kOverview, "ContentMaintenanceCode", "", v, sizeof v, rel);
        if (EsCadenaBuida(v)) return NIVELL2_VALOR_ERRONI;
        if (!crea()) return NIVELL2_SENSE_MEMORIA;
        int resultat = 0, codi;
        if (!EsEnterN2(v, &codi)) {
            MostraMissatgeErrorId(456, "ContentMaintenanceCode", kOverview, rel);
            resultat = NIVELL2_VALOR_ERRONI;
            // Index 0 stands in for a code that isn't a number. Reading goes on, because the
            // period or the note below may still set the frequency; the error is kept in resultat.
            vg.Manteniment->ContentMaintenanceCode = 0;
        } else
            vg.Manteniment->ContentMaintenanceCode = DonaIndexMD_MaintenanceFrequencyCode(codi);
        LlegeixCadenaINI(kOverview, "ContentMaintenancePeriode", "", v, sizeof v, rel);
        if (!EsCadenaBuida(v)) {
            vg.Manteniment->ContentMaintenancePeriode = LlegeixDuradaISO8601(v);
            // A valid period outranks both the code and the notes: the index is forced and the
            // function returns without reading the notes. A period text that yields nothing falls
            // through to them.
            if (vg.Manteniment->ContentMaintenancePeriode) vg.Manteniment->ContentMaintenanceCode = FREQUENCIA_SEGONS_CALGUI;
            return resultat;
        }
        for (int i = 0; i < N_IDIOMES_MD; i++) {
            if (!SlotUsatN2(md, i)) continue;
            TEXT_4_LLENGUES &nota = vg.Manteniment->ContentMaintenance;
            int r = LlegeixTextSlotN2(rel, kOverview, std::string("ContentMaintenance") + DonaSufixIdioma(md, i, flags), &nota, i);
            if (r < 0) return resultat | NIVELL2_SENSE_MEMORIA;
            // One note in any language is enough to override the code read above, so a note and a
            // different frequency can't stand together in the record.
            if (r > 0) vg.Manteniment->ContentMaintenanceCode = FREQUENCIA_SEGONS_CALGUI;
        }
        return resultat;
    }
    LlegeixCadenaINI(kOverview, "ContentMaintenance", "", v, sizeof v, rel);
    if (EsCadenaBuida(v)) return 0;
    if (!crea()) return NIVELL2_SENSE_MEMORIA;
    // The older form names the frequency in words; a text naming none stays as the note.
    int index = DonaCodiFrequenciaManteniment(v);
    if (index >= 1 && index <= 11) {
        vg.Manteniment->ContentMaintenanceCode = index;
        return 0;
    }
    vg.Manteniment->ContentMaintenance.text[0] = strdup(v);
    if (!vg.Manteniment->ContentMaintenance.text[0]) {
        MostraMissatgeErrorId(264);
        return NIVELL2_SENSE_MEMORIA;
    }
    vg.Manteniment->ContentMaintenanceCode = FREQUENCIA_SEGONS_CALGUI;
    return 0;
}

// All the conditions must hold: a party with just one name, one resource or a database mark is
// kept even when its role is the default one.
bool EsOrganismeDescartable(const DADES_ORGANISME &o)
{
    return o.role == ROL_DESCONEGUT_N2 && !o.DeBDDocumental && !o.IndividualName[0] && !o.PositionName[0] &&
           !o.OrganisationName[0] && !o.nRecursos;
}

// From metadata version 4.2 on, each party has its own numbered section and nOrganismes gives
// their count. Earlier versions name parties by role in plain OVERVIEW keys. Version 4.1 takes the
// old path, while 4.2 and 5.0 take the new one.
int LlegeixOrganismesN2(const char *rel, METADADES_CAPA *md, int flags)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    unsigned versio = DonaVersioMetadades(rel), sub = DonaSubVersioMetadades(rel);
    bool numerades = versio > 4 || (versio == 4 && sub >= 2);
    int resultat = 0;
    uint32_t n = 0, presos = 0;
    if (numerades) {
        char v[512];
        LlegeixCadenaINI(kOverview, "nOrganismes", "", v, sizeof v, rel);
        int r = LlegeixNaturalN2(v, &n);
        if (r == 0) return 0;
        if (r < 0) {
            MostraMissatgeErrorId(398, v, "nOrganismes", kOverview, rel);
            return NIVELL2_VALOR_ERRONI;
        }
        // This count comes from the file and sizes the allocation below, so it goes through the
        // limit for existing sections first. When nothing is left, there are no parties and no
        // array is made.
        n = LimitaCompteSeccionsN2(rel, "OVERVIEW:ORGANISME_", n);
        if (!n) return 0;
        vg.Organismes = (DADES_ORGANISME *)calloc(n, sizeof(DADES_ORGANISME));
        if (!vg.Organismes) {
            MostraMissatgeErrorId(264);
            return NIVELL2_SENSE_MEMORIA;
        }
        for (uint32_t i = 1; i <= n; i++) {
            // The slot is chosen by presos, not by i, so a rejected party leaves no gap: the next
            // section is read into the same slot. With sections 1 and 3 good and 2 empty, section
            // 3 ends at index 1.
            DADES_ORGANISME &o = vg.Organismes[presos];
            int r2 = LlegeixOrganisme(&o, SeccioOrganisme(i).c_str(), rel, ROL_DESCONEGUT_N2,
                                      md->metadades.idiomes.idioma, FlagsOrganismeN2(flags), 1, md, presos, nullptr);
            if (r2 || EsOrganismeDescartable(o)) {
                resultat |= r2;
                // A failed or empty party may have allocated members. They are released and the
                // slot is zeroed, so that the next read starts clean and a later release of the
                // record finds no stale pointers.
                AlliberaOrganisme(&o);
                memset(&o, 0, sizeof o);
                if (r2 & NIVELL2_SENSE_MEMORIA) {
                    // The count is set before leaving, so that the parties already read stay
                    // reachable and can be released with the record.
                    vg.nOrganismes = presos;
                    return resultat;
                }
                continue;
            }
            presos++;
        }
    } else {
        // The initial 1 leaves room for the unnumbered "Coordinador" key; the numbered keys of the
        // four roles are added to it. With two Promotor keys and one Editor key, n is 4.
        n = 1;
        for (const char *base : {"Coordinador", "Promotor", "Editor", "Distribuidor"})
            n += (uint32_t)std::max(0, CompteClausNumeradesINI(kOverview, base, rel, 1));
        vg.Organismes = (DADES_ORGANISME *)calloc(n, sizeof(DADES_ORGANISME));
        if (!vg.Organismes) {
            MostraMissatgeErrorId(264);
            return NIVELL2_SENSE_MEMORIA;
        }
        auto afegeix = [&](const char *nom, int rol) {
            // The keys are counted again when they are read below, so the bound is tested on each
            // addition and the array can't be overrun if the two counts differ.
            if (!nom[0] || presos >= n) return;
            DADES_ORGANISME &o = vg.Organismes[presos++];
            o.role = (uint8_t)rol;
            CopiaCadenaAcotada(o.OrganisationName, nom, sizeof o.OrganisationName);
        };
        char v[MIDA_CAMI_MD];
        // The unnumbered key is taken only when there are no numbered ones, so the same
        // coordinator isn't entered twice.
        if (CompteClausNumeradesINI(kOverview, "Coordinador", rel, 1) <= 0) {
            LlegeixCadenaINI(kOverview, "Coordinador", "", v, sizeof v, rel);
            if (!EsCadenaBuida(v)) afegeix(v, 0);
        }
        // The role follows the order of the list: Coordinador is 0, Promotor 1, Editor 2 and
        // Distribuidor 3. Reordering the names would change the roles of every old REL.
        int rol = 0;
        for (const char *base : {"Coordinador", "Promotor", "Editor", "Distribuidor"}) {
            int c = CompteClausNumeradesINI(kOverview, base, rel, 1);
            for (int i = 1; i <= c && i <= MAX_CLAUS_ANTIGUES_N2; i++) {
                char w[MIDA_TEXT_MD];
                LlegeixCadenaINI(kOverview, Num(base, (uint32_t)i).c_str(), "", w, sizeof w, rel);
                afegeix(w, rol);
            }
            rol++;
        }
    }
    vg.nOrganismes = presos;
    if (!presos) {
        free(vg.Organismes);
        vg.Organismes = nullptr;
    } else if (presos < n) {
        DADES_ORGANISME *p = (DADES_ORGANISME *)realloc(vg.Organismes, presos * sizeof(DADES_ORGANISME));
        if (!p) {
            MostraMissatgeErrorId(264);
            return resultat | NIVELL2_SENSE_MEMORIA;
        }
        vg.Organismes = p;
        std::stable_sort(vg.Organismes, vg.Organismes + presos, [](const DADES_ORGANISME &a, const DADES_ORGANISME &b) {
            return ComparaOrganismesPerOrdenar(&a, &b) < 0;
        });
    }
    // Only the first author marked as coming from the database is filled. The request names the
    // party by its index, so it must come after the array and vg.nOrganismes have settled.
    for (uint32_t i = 0; i < presos; i++) {
        DADES_ORGANISME &o = vg.Organismes[i];
        if (o.role == ROL_AUTOR_N2 && o.DeBDDocumental) {
            if (OmpleDesDeBDDocumentalN2(4, md, i)) resultat |= NIVELL2_VALOR_ERRONI;
            break;
        }
    }
    return resultat;
}

// Reads numbered multilingual texts "base<suffix><m>" (or the unnumbered key) into a new array.
int LlegeixTextsNumeratsN2(const char *rel, const char *seccio, const char *base, METADADES_CAPA *md, int flags,
                           uint32_t c, bool sense_numero, uint32_t *n, TEXT_4_LLENGUES **texts)
{
    *texts = (TEXT_4_LLENGUES *)calloc(c, sizeof(TEXT_4_LLENGUES));
    // The caller's pointer and count are set before any text is read. If a text runs out of memory
    // midway, the partial array is already in the record with its full count, and unread texts are
    // null.
    if (!*texts) {
        MostraMissatgeErrorId(264);
        return NIVELL2_SENSE_MEMORIA;
    }
    *n = c;
    // Text m goes to element m - 1 for all languages. The number follows the language suffix, so
    // the key for "useLimitation" with suffix "_cat" and m = 2 is "useLimitation_cat2".
    for (uint32_t m = 1; m <= c; m++)
        for (int i = 0; i < N_IDIOMES_MD; i++) {
            if (!SlotUsatN2(md, i)) continue;
            std::string clau = std::string(base) + DonaSufixIdioma(md, i, flags);
            if (!sense_numero) clau += std::to_string(m);
            if (LlegeixTextSlotN2(rel, seccio, clau, &(*texts)[m - 1], i) < 0) return NIVELL2_SENSE_MEMORIA;
        }
    return 0;
}

// Takes the largest count among the languages in use, so that a language with fewer texts doesn't
// cut off another. With three texts in one and two in another the result is 3, and the third text
// has only one language. Negative counts are ignored because c starts at 0.
uint32_t CompteMaximSlotsN2(const char *rel, const char *seccio, const char *base, const METADADES_CAPA *md, int flags)
{
    int c = 0;
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i))
            c = std::max(c, CompteClausNumeradesINI(seccio, (std::string(base) + DonaSufixIdioma(md, i, flags)).c_str(), rel, 1));
    return (uint32_t)c;
}

// Each constraint has its own section with numbered use limitations, a type and, for the legal
// type, two sets of codes and further texts. A wrong type is reported and becomes 0 without losing
// the limitations already read.
int LlegeixRestriccionsN2(const char *rel, METADADES_CAPA *md, int flags)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    char v[512];
    LlegeixCadenaINI(kOverview, "nConstraints", "", v, sizeof v, rel);
    uint32_t n = 0;
    int r = LlegeixNaturalN2(v, &n);
    // A REL may have the first section without giving a count. That one section is then read;
    // later ones are not looked for.
    if (r == 0 && HiHaSeccioINI(SeccioConstraints(1).c_str(), rel)) r = 1, n = 1;
    if (r == 0) return 0;
    if (r < 0) {
        MostraMissatgeErrorId(398, v, "nConstraints", kOverview, rel);
        return NIVELL2_VALOR_ERRONI;
    }
    n = LimitaCompteSeccionsN2(rel, "OVERVIEW:CONSTRAINTS", n);
    if (!n) return 0;
    vg.CONSTRAINTS = (RESTRICCIO *)calloc(n, sizeof(RESTRICCIO));
    if (!vg.CONSTRAINTS) {
        MostraMissatgeErrorId(264);
        return NIVELL2_SENSE_MEMORIA;
    }
    // The array is zeroed and its count set before the sections are read, so an early return for
    // lack of memory leaves a record that can be released whole.
    vg.nConstraints = vg.nMaxConstraints = n;
    int resultat = 0;
    for (uint32_t k = 1; k <= n; k++) {
        RESTRICCIO &rs = vg.CONSTRAINTS[k - 1];
        std::string s = SeccioConstraints(k);
        const char *S = s.c_str();
        uint32_t c = CompteMaximSlotsN2(rel, S, "useLimitation", md, flags);
        bool sense_numero = false;
        // With no numbered limitation in any language, an unnumbered key is accepted as a single
        // text. sense_numero makes the reader leave the number off the key.
        if (!c)
            for (int i = 0; i < N_IDIOMES_MD && !c; i++)
                if (SlotUsatN2(md, i) && HiHaClauINI(S, (std::string("useLimitation") + DonaSufixIdioma(md, i, flags)).c_str(), rel))
                    c = 1, sense_numero = true;
        if (c && LlegeixTextsNumeratsN2(rel, S, "useLimitation", md, flags, c, sense_numero, &rs.nTexts, &rs.Texts))
            return resultat | NIVELL2_SENSE_MEMORIA;
        LlegeixCadenaINI(S, "tipusConstraints", "", v, sizeof v, rel);
        uint32_t tipus = 0;
        int rt = LlegeixNaturalN2(v, &tipus);
        // The type is stored in one byte, so a number above 255 is refused here instead of being
        // cut down to another type: 257 would otherwise become 1.
        if (rt < 0 || (rt > 0 && tipus > 255)) {
            MostraMissatgeErrorId(398, v, "tipusConstraints", S, rel);
            resultat |= NIVELL2_VALOR_ERRONI;
            tipus = 0;
        }
        rs.tipusConstraints = (uint8_t)tipus;
        rs.Marca = 0;
        if (tipus == TIPUS_RESTRICCIO_LEGAL) {
            rs.Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
            if (!rs.Legal) {
                MostraMissatgeErrorId(264);
                // The type goes back to 0 so that the constraint doesn't claim to be legal with a
                // null Legal block.
                rs.tipusConstraints = 0;
                return resultat | NIVELL2_SENSE_MEMORIA;
            }
            for (auto [clau, conjunt] : {std::pair{"accessConstraints", &rs.Legal->accessConstraints},
                                         std::pair{"useConstraints", &rs.Legal->useConstraints}}) {
                LlegeixCadenaINI(S, clau, "", v, sizeof v, rel);
                // An unknown code is reported, but doesn't add an error to the result; reading
                // goes on with the other set.
                if (v[0] && LlegeixCodisRestriccio(v, conjunt)) MostraMissatgeErrorId(398, v, clau, S, rel);
            }
            uint32_t o = CompteMaximSlotsN2(rel, S, "otherConstraints", md, flags);
            if (o) {
                if (LlegeixTextsNumeratsN2(rel, S, "otherConstraints", md, flags, o, false, &rs.Legal->nOtherConstraints,
                                           &rs.Legal->otherConstraints))
                    return resultat | NIVELL2_SENSE_MEMORIA;
                // ISO: other constraints need otherRestrictions in one of the sets.
                if (!((rs.Legal->accessConstraints | rs.Legal->useConstraints) & 0x80)) {
                    // Both sets receive the bit, and only when neither has it. If one of them
                    // already names it, the sets stay exactly as the file gave them.
                    rs.Legal->accessConstraints |= 0x80;
                    rs.Legal->useConstraints |= 0x80;
                }
            }
        } else if (tipus == 2) {
            // Security constraints aren't kept as a type: the user is told, and the constraint
            // goes on as type 0 with its use limitations. Writing the record back therefore stores
            // 0 in place of 2.
            rs.tipusConstraints = 0;
            // Message 508 and the box each take a result slot of their own.
            std::string text = FormataText("SECURITY_CONSTRAINTS %s", stb(0, 508, IDIOMA_ACTUAL));
            MostraMissatgeError(text.c_str());
        }
    }
    return resultat;
}

int LlegeixMidaUsuari(const char *rel, METADADES_CAPA *md, int flags)
{
    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    at.MidaUsuari = NO_DEFINIT_MD;
    char v[512];
    LlegeixCadenaINI(kAspectes, "MidaUsuari", "", v, sizeof v, rel);
    if (!strcmp(v, MARCA_BD_DOCUMENTAL_N2)) {
        if (OmpleDesDeBDDocumentalN2(7, md, 0) == 0) at.FlagMidaUsuari = 1;
    } else if (!EsCadenaBuida(v)) {
        const char *complet = DonaNumeroCompletatPrecisioDouble(v);
        double x;
        char fi;
        // The extra %c catches anything after the number, since sscanf then returns 2 instead of
        // 1. "12.5" is accepted and "12.5m" is reported, leaving the size undefined.
        if (sscanf(complet ? complet : v, "%lf%c", &x, &fi) == 1)
            at.MidaUsuari = x;
        else
            MostraMissatgeErrorId(206, "MidaUsuari", rel, "");
    }
    // A description has meaning only beside a size. Without a defined size or one supplied by the
    // database, the descriptions aren't read; the writer follows the same rule and deletes them.
    if (!EsDefinitN2(at.MidaUsuari) && !at.FlagMidaUsuari) return 0;
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i) &&
            LlegeixTextSlotN2(rel, kAspectes, std::string("DescMidaUsuari") + DonaSufixIdioma(md, i, flags), &at.DescMidaUsuari, i) < 0)
            return NIVELL2_SENSE_MEMORIA;
    return 0;
}

// ---- Writing ----

int EscriuTitolsAlternatius(const char *rel, const METADADES_CAPA *md)
{
    const IDENTIFICACIO_MD &id = md->identificacio;
    // n counts the titles written and i those in the record. Marked titles are skipped without
    // using up a number, so the keys in the REL run from 1 with no gaps.
    uint32_t n = 0;
    for (uint32_t i = 0; i < id.nAlternateTitle; i++) {
        if (!id.AlternateTitle || EsCadenaBuida(id.AlternateTitle[i].text)) {
            MostraMissatgeErrorId(486, 8642L, "..\\..\\..\\..\\..\\include\\docrel\\md_niv2");
            return NIVELL2_VALOR_ERRONI;
        }
        const TITOL_ALTERNATIU &t = id.AlternateTitle[i];
        if (t.Marca) continue;
        n++;
        if (EscriuValorN2(rel, kIdent, Num("AlternateTitle", n), t.DeBDDocumental ? MARCA_BD_DOCUMENTAL_N2 : t.text))
            return NIVELL2_VALOR_ERRONI;
    }
    // Removes what a longer earlier list left behind. If two titles were written and the file had
    // four, numbers 3 and 4 are deleted and the loop stops at 5, the first key with no value.
    for (uint32_t i = n + 1;; i++) {
        char v[MIDA_CAMI_MD];
        std::string clau = Num("AlternateTitle", i);
        LlegeixCadenaINI(kIdent, clau.c_str(), "", v, sizeof v, rel);
        if (!v[0]) break;
        EscriuCadenaINI(kIdent, clau.c_str(), nullptr, rel);
    }
    return 0;
}

// Without periods, or when the caller says they aren't the record's own, the key is deleted and
// the result is 0. A negative result means that the text couldn't be built, and callers stop on
// it; other values are added to their result.
int EscriuPeriodesN2(const char *rel, const char *clau, int32_t n, const PERIODE *p, bool propis)
{
    if (!n || !p || !propis) {
        EscriuCadenaINI(kOverview, clau, nullptr, rel);
        return 0;
    }
    char *text = nullptr;
    if (LlistaPeriodes_a_Cadena(&text, n, p, 1) || !text) {
        free(text);
        MostraMissatgeErrorId(264);
        return -1;
    }
    int r = EsCadenaBuida(text) ? (EscriuCadenaINI(kOverview, clau, nullptr, rel), 0) : EscriuValorN2(rel, kOverview, clau, text);
    // The text is allocated by the conversion and owned here; it is freed only after the write has
    // used it.
    free(text);
    return r;
}

// The old keys go first, so switching from a note to a period, say, leaves no trace of the note. A
// null or marked block ends there, with the keys deleted.
int EscriuManteniment(const char *rel, const METADADES_CAPA *md, int flags)
{
    const VISIO_GENERAL &vg = md->VisioGeneral;
    EscriuCadenaINI(kOverview, "ContentMaintenanceCode", nullptr, rel);
    EscriuCadenaINI(kOverview, "ContentMaintenancePeriode", nullptr, rel);
    EsborraMultilingueN2(rel, kOverview, "ContentMaintenance");
    if (!vg.Manteniment || vg.MarcaManteniment) return 0;
    const MANTENIMENT_CONTINGUT &m = *vg.Manteniment;
    int r = 0, frequencia = m.ContentMaintenanceCode;
    // Period, note and plain code are tried in that order, matching the reader's priority. When
    // there is a period the note isn't written, and the frequency index is forced whatever the
    // record holds.
    if (m.ContentMaintenancePeriode) {
        char periode[128];
        FormataDuradaISO8601(periode, sizeof periode, m.ContentMaintenancePeriode);
        r |= EscriuValorN2(rel, kOverview, "ContentMaintenancePeriode", periode);
        frequencia = FREQUENCIA_SEGONS_CALGUI;
    } else if (!EsText4LlenguesBuit(&m.ContentMaintenance)) {
        r |= EscriuText4N2(rel, kOverview, "ContentMaintenance", md, flags, &m.ContentMaintenance);
        frequencia = FREQUENCIA_SEGONS_CALGUI;
    }
    char codi[16];
    // The record's index is converted to the file's code and padded to three digits, so a code of
    // 2 is written as "002". The reader converts it back as a decimal number.
    snprintf(codi, sizeof codi, "%03d", DonaCodiMD_MaintenanceFrequencyCode(frequencia));
    return r | EscriuValorN2(rel, kOverview, "ContentMaintenanceCode", codi);
}

// May change the record: the configured party with the processor role is appended when no equal
// one is in the list, which is why md isn't const. Own parties are then written to consecutive
// sections, and sections and keys left from earlier lists are removed.
int EscriuOrganismesN2(const char *rel, METADADES_CAPA *md, int flags)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    if (!(flags & NIVELL2_SENSE_ORGANISME)) {
        // The configured party is looked for by comparison before it is added, so writing the same
        // record repeatedly doesn't make the list grow.
        const DADES_ORGANISME *config = DonaOrganismeAmbRol(nullptr, ROL_PROCESSADOR_N2);
        if (config) {
            bool hi_es = false;
            for (uint32_t i = 0; i < vg.nOrganismes && !hi_es; i++)
                hi_es = ComparaOrganisme(&vg.Organismes[i], config, 0) == 0;
            // The list and its count are passed by address because the append can move the array.
            // Pointers to parties taken before this call must not be used after it.
            if (!hi_es) AfegeixOrganismeALlista(&vg.Organismes, &vg.nOrganismes, config);
        }
    }
    uint32_t k = 0;
    bool autor_bd = false;
    for (uint32_t i = 0; i < vg.nOrganismes; i++) {
        const DADES_ORGANISME &o = vg.Organismes[i];
        // Inherited parties aren't written, and k doesn't advance for them. With the second of
        // three parties inherited, the third goes to section 2.
        if (o.NivellHerencia) continue;
        if (o.role == ROL_AUTOR_N2 && o.DeBDDocumental) {
            // Only one author from the database is written; the reader fills just the first one it
            // finds.
            if (autor_bd) continue;
            autor_bd = true;
        }
        if (!k) {
            char n[16];
            snprintf(n, sizeof n, "%u", ComptaOrganismesPropis(md));
            EscriuValorN2(rel, kOverview, "nOrganismes", n);
        }
        k++;
        // The whole section is cleared before the party is written, so that a field now empty
        // doesn't keep the value of whichever party had this number before.
        EscriuCadenaINI(SeccioOrganisme(k).c_str(), nullptr, nullptr, rel);
        EscriuOrganisme(&o, SeccioOrganisme(k).c_str(), rel, ROL_DESCONEGUT_N2, md->metadades.idiomes.idioma,
                        FlagsOrganismeN2(flags));
    }
    if (!k) EscriuCadenaINI(kOverview, "nOrganismes", nullptr, rel);
    // Sections past the last one written belong to an earlier, longer list. Their online resources
    // are sections of their own, so they are removed with each party; the search ends at the first
    // missing number.
    for (uint32_t i = k + 1; HiHaSeccioINI(SeccioOrganisme(i).c_str(), rel); i++) {
        std::string s = SeccioOrganisme(i);
        for (uint32_t c = 1; HiHaSeccioINI((s + ":ONLINE_RESOURCE_" + std::to_string(c)).c_str(), rel); c++)
            EscriuCadenaINI((s + ":ONLINE_RESOURCE_" + std::to_string(c)).c_str(), nullptr, nullptr, rel);
        EscriuCadenaINI(s.c_str(), nullptr, nullptr, rel);
    }
    // The old role keys are removed whatever the version, since the same parties have now been
    // written as sections. Each role's numbers are followed until the first empty value.
    for (const char *base : {"Coordinador", "Promotor", "Editor", "Distribuidor"}) {
        for (uint32_t i = 1; i <= MAX_CLAUS_ANTIGUES_N2; i++) {
            char v[MIDA_CAMI_MD];
            std::string clau = Num(base, i);
            LlegeixCadenaINI(kOverview, clau.c_str(), "", v, sizeof v, rel);
            if (!v[0]) break;
            EscriuCadenaINI(kOverview, clau.c_str(), nullptr, rel);
        }
        if (!strcmp(base, "Coordinador")) EscriuCadenaINI(kOverview, "Coordinador", nullptr, rel);
    }
    return 0;
}

int EscriuMidaUsuari(const char *rel, const METADADES_CAPA *md, int flags)
{
    const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    int r = 0;
    // Clears the descriptions in every language before writing the current ones. It is shared by
    // the two cases that have a size, and adds its errors to r by reference.
    auto descripcio = [&]() {
        EsborraMultilingueN2(rel, kAspectes, "DescMidaUsuari");
        r |= EscriuText4N2(rel, kAspectes, "DescMidaUsuari", md, flags, &at.DescMidaUsuari);
    };
    if (at.FlagMidaUsuari) {
        // The marker is written in place of the number, so the next read asks the database again
        // instead of keeping a fixed size.
        r |= EscriuValorN2(rel, kAspectes, "MidaUsuari", MARCA_BD_DOCUMENTAL_N2);
        descripcio();
    } else if (EsDefinitN2(at.MidaUsuari)) {
        char b[64];
        RealACadenaXifresSignificatives(b, 16, at.MidaUsuari);
        TreuZerosDecimalsFinals(b);
        r |= EscriuValorN2(rel, kAspectes, "MidaUsuari", b);
        descripcio();
    } else {
        r |= EscriuValorN2(rel, kAspectes, "MidaUsuari", nullptr);
        for (const char *sufix : {"", "_cat", "_spa", "_eng", "_alt"})
            r |= EscriuValorN2(rel, kAspectes, std::string("DescMidaUsuari") + sufix, nullptr);
    }
    return r;
}

int EscriuRestriccionsN2(const char *rel, const METADADES_CAPA *md, int flags)
{
    const VISIO_GENERAL &vg = md->VisioGeneral;
    // The old sections are counted and cleared before anything is written, because marked
    // constraints are skipped and the rest renumbered: an old section could otherwise mix with a
    // different constraint.
    int n_fitxer = CompteSeccionsNumeradesINI("OVERVIEW:CONSTRAINTS", rel);
    for (int i = 1; i <= n_fitxer; i++) EsborraClausRestriccions(rel, (uint32_t)i);
    EscriuCadenaINI(kOverview, "nConstraints", nullptr, rel);
    int r = 0;
    uint32_t c = 0;
    for (uint32_t i = 0; i < vg.nConstraints && vg.CONSTRAINTS; i++) {
        const RESTRICCIO &rs = vg.CONSTRAINTS[i];
        if (rs.Marca) continue;
        // c advances only for constraints that are written, so sections are consecutive. It also
        // becomes the final nConstraints, which is left out of the REL when c is 0.
        std::string s = SeccioConstraints(++c);
        const char *S = s.c_str();
        for (uint32_t e = 0; rs.Texts && e < rs.nTexts; e++)
            r |= EscriuText4N2(rel, S, "useLimitation", md, flags, &rs.Texts[e], std::to_string(e + 1).c_str());
        char t[16];
        snprintf(t, sizeof t, "%u", (unsigned)rs.tipusConstraints);
        EscriuCadenaINI(S, "tipusConstraints", t, rel);
        if (rs.tipusConstraints == TIPUS_RESTRICCIO_LEGAL && rs.Legal) {
            // An empty set deletes its key. The codes come in one shared buffer: each is written at once.
            for (auto [clau, conjunt] : {std::pair{"accessConstraints", &rs.Legal->accessConstraints},
                                         std::pair{"useConstraints", &rs.Legal->useConstraints}}) {
                const char *codis = DonaCodisRestriccio(conjunt);
                EscriuCadenaINI(S, clau, codis && codis[0] ? codis : nullptr, rel);
            }
            for (uint32_t e = 0; rs.Legal->otherConstraints && e < rs.Legal->nOtherConstraints; e++)
                r |= EscriuText4N2(rel, S, "otherConstraints", md, flags, &rs.Legal->otherConstraints[e],
                                   std::to_string(e + 1).c_str());
        }
    }
    if (c) {
        char t[16];
        snprintf(t, sizeof t, "%u", c);
        EscriuCadenaINI(kOverview, "nConstraints", t, rel);
    }
    return r;
}

// Each key is either written or deleted, so a value no longer in the record doesn't linger.
// Identifiers and description apply to all layers; the principal point and global bounds only to
// those whose objects value is 'I'.
int EscriuExtentN2(const char *rel, const METADADES_CAPA *md, int flags)
{
    const DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    int r = 0;
    EsborraMultilingueN2(rel, kExtent, "GeographicIdentifierCode");
    if (!d.MarcaGeographicIdentifier)
        for (int i = 0; i < N_IDIOMES_MD; i++)
            if (SlotUsatN2(md, i) && !EsCadenaBuida(d.geographicIdentifier[i]))
                r |= EscriuValorN2(rel, kExtent, std::string("GeographicIdentifierCode") + DonaSufixIdioma(md, i, flags),
                                   d.geographicIdentifier[i]);
    EsborraMultilingueN2(rel, kExtent, "description");
    if (!d.MarcaDescripcioExtensio) r |= EscriuText4N2(rel, kExtent, "description", md, flags, &d.DescripcioExtensio);
    if (EsCadenaBuida(d.CentreEscenaNominal) || d.MarcaCentreEscenaNominal)
        EscriuCadenaINI(kExtent, "CentreEscenaNominal", nullptr, rel);
    else
        r |= EscriuValorN2(rel, kExtent, "CentreEscenaNominal", d.CentreEscenaNominal);
    if (md->VisioGeneral.objects != 'I') return r;
    bool algun = EsDefinitN2(d.PuntPrincipal[0]) || EsDefinitN2(d.PuntPrincipal[1]) || EsDefinitN2(d.PuntPrincipal[2]);
    // The point is kept only with a cartographic reference and at least one defined coordinate.
    // All three are then written, separated by commas, so that each keeps its position even when
    // another is undefined.
    if (md->SRH.tipus != SRH_CARTOGRAFIC || !algun)
        EscriuCadenaINI(kExtent, "CartographicPrincipalPointOfSymmetry", nullptr, rel);
    else {
        std::string v;
        for (int i = 0; i < 3; i++) {
            char b[64];
            RealACadenaXifresSignificatives(b, 15, d.PuntPrincipal[i]);
            TreuZerosDecimalsFinals(b);
            v += (i ? "," : "") + std::string(b);
        }
        r |= EscriuValorN2(rel, kExtent, "CartographicPrincipalPointOfSymmetry", v.c_str());
    }
    const double global[4] = {d.EnvGlobal.MinX, d.EnvGlobal.MaxX, d.EnvGlobal.MinY, d.EnvGlobal.MaxY};
    const double propi[4] = {d.env.MinX, d.env.MaxX, d.env.MinY, d.env.MaxY};
    const char *claus[4] = {"MinXGlobal", "MaxXGlobal", "MinYGlobal", "MaxYGlobal"};
    for (int i = 0; i < 4; i++) {
        // An undefined bound is no value to write.
        if (!DifereixenDoublesSimple(global[i], propi[i]) || !EsDefinitN2(global[i])) {
            EscriuCadenaINI(kExtent, claus[i], nullptr, rel);
            continue;
        }
        char b[64];
        RealACadenaXifresSignificatives(b, 16, global[i]);
        TreuZerosDecimalsFinals(b);
        r |= EscriuValorN2(rel, kExtent, claus[i], b);
    }
    return r;
}

} // namespace

// Errors are gathered as bits: a wrong value is noted and reading continues, while lack of memory
// returns at once with what has been read so far left in the record. Callers must test the bits,
// not just compare the result with one value.
int LlegeixSeccionsNivell2(const char *rel, METADADES_CAPA *md, int flags)
{
    if (!rel || !md) return NIVELL2_VALOR_ERRONI;
    // True when the record names no REL of its own. Creation date, coverage type, platform and
    // extent identifiers are read only in that case; the other parts are read for both kinds of
    // record.
    bool conjunt = EsCadenaBuida(md->FitxerRELPropi);
    int resultat = LlegeixTitolsAlternatius(rel, md);
    if (resultat & NIVELL2_SENSE_MEMORIA) return resultat;
    IDENTIFICACIO_MD &id = md->identificacio;
    {
        char *temes = nullptr;
        int p = LlegeixTextLlargPresentN2(rel, kIdent, "topicCategory", &temes);
        if (p < 0) return resultat | NIVELL2_SENSE_MEMORIA;
        // An unknown category is reported with the original text, so the text is freed only after
        // the message. It doesn't add an error to the result.
        if (p > 0 && LlegeixTopicCategories(temes, &id.topicCategory))
            MostraMissatgeErrorId(398, temes, "topicCategory", kIdent, rel);
        free(temes);
    }
    // The current list is handed over and the returned pointer takes its place, so the result must
    // be stored back together with the updated count.
    id.language = LlegeixLlistaIdiomes(&id.nLanguage, id.language, kIdent, "language", rel);
    if ((resultat |= LlegeixParaulesClau(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    if ((resultat |= LlegeixResum(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    VISIO_GENERAL &vg = md->VisioGeneral;
    for (int i = 0; i < N_IDIOMES_MD; i++)
        if (SlotUsatN2(md, i) &&
            LlegeixTextSlotN2(rel, kOverview, std::string("purpose") + DonaSufixIdioma(md, i, flags), &vg.purpose, i) < 0)
            return resultat | NIVELL2_SENSE_MEMORIA;
    vg.MarcaPurpose = 0;
    if ((resultat |= LlegeixVisionsGrafiques(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    if (conjunt) resultat |= LlegeixDataCreacio(rel, md);
    if ((resultat |= LlegeixPeriodesN2(rel, "ActualizationDate", &vg.nActualizationDate, &vg.ActualizationDate)) &
        NIVELL2_SENSE_MEMORIA)
        return resultat;
    if ((resultat |= LlegeixManteniment(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    if ((resultat |= LlegeixOrganismesN2(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    if (conjunt) {
        if (vg.objects == 'I') {
            char v[512], defecte[16];
            // The default is the code of index 0, so an absent key passes through the same
            // conversion as a written one and isn't reported as an error. The writer relies on
            // this when it leaves the key out for index 0.
            Enter64ACadena(defecte, 3, DonaCodiMD_CoverageContentTypeCode(0));
            LlegeixCadenaINI(kOverview, "CoverageContentType", defecte, v, sizeof v, rel);
            int codi;
            if (EsEnterN2(v, &codi))
                vg.CoverageContentType = DonaIndexMD_CoverageContentTypeCode(codi);
            else {
                MostraMissatgeErrorId(456, "CoverageContentType", kOverview, rel);
                resultat |= NIVELL2_VALOR_ERRONI;
                vg.CoverageContentType = 0;
            }
        } else
            vg.CoverageContentType = 0;
    }
    if ((resultat |= LlegeixRestriccionsN2(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    if ((resultat |= LlegeixMidaUsuari(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    // The platform reader compares positions with the layer's own reference, so the caller must
    // have filled md's reference before asking for these sections.
    if (conjunt && md->VisioGeneral.objects == 'I' && LlegeixInfoPlataformaInstrument(rel, md))
        resultat |= NIVELL2_VALOR_ERRONI;
    if ((resultat |= LlegeixInfoDistribucio(rel, md, flags)) & NIVELL2_SENSE_MEMORIA) return resultat;
    if (conjunt) resultat |= LlegeixIdentificadorsExtent(rel, md, flags);
    return resultat;
}

// Writes the parts in sequence and deletes the keys of those that are empty or inherited. Some
// failures return at once, leaving the later sections of the REL as they were; others are only
// added to the result. md can change, since writing the parties may add one.
int EscriuSeccionsNivell2(const char *rel, METADADES_CAPA *md, int flags)
{
    if (!rel || !md) return NIVELL2_VALOR_ERRONI;
    int resultat = EscriuTitolsAlternatius(rel, md);
    if (resultat) return resultat;
    IDENTIFICACIO_MD &id = md->identificacio;
    {
        const char *temes = DonaCodisTopicCategory(&id.topicCategory);
        // An empty set gives no text, and passing null deletes the key instead of leaving it with
        // an empty value.
        EscriuCadenaINI(kIdent, "topicCategory", temes && temes[0] ? temes : nullptr, rel);
    }
    {
        IDIOMA_DADES propis[MAX_IDIOMES_LLISTA_MD];
        uint32_t n = 0;
        // Languages with a mark are left out. The copies are shallow and live only for this call,
        // and the bound on n keeps a long list within the fixed array.
        for (uint32_t i = 0; id.language && i < id.nLanguage && n < MAX_IDIOMES_LLISTA_MD; i++)
            if (!id.language[i].Marca) propis[n++] = id.language[i];
        char *llista = DonaTextLlistaIdiomes(n, propis);
        EscriuCadenaINI(kIdent, "language", llista && llista[0] ? llista : nullptr, rel);
        free(llista);
    }
    resultat |= EscriuParaulesClau(rel, md, flags);
    VISIO_GENERAL &vg = md->VisioGeneral;
    EsborraMultilingueN2(rel, kOverview, "summary");
    if (!vg.MarcaSummary) {
        // A shallow copy lets the marker take the place of slot 0 without touching the record's
        // own summary. The strings still belong to the record and the marker is a constant, so
        // nothing in this copy may be freed or modified.
        TEXT_4_LLENGUES resum = vg.summary;
        if (vg.FlagSummary) resum.text[0] = (char *)MARCA_BD_DOCUMENTAL_N2;
        resultat |= EscriuText4N2(rel, kOverview, "summary", md, flags, &resum);
    }
    EsborraMultilingueN2(rel, kOverview, "purpose");
    if (!vg.MarcaPurpose) resultat |= EscriuText4N2(rel, kOverview, "purpose", md, flags, &vg.purpose);
    if ((flags & NIVELL2_ESBORRA_DATA_CREACIO) || vg.CreationDate.marca == 7)
        EscriuCadenaINI(kOverview, "CreationDate", nullptr, rel);
    else if (EscriuDataCreacio(rel, md, flags))
        return resultat | NIVELL2_VALOR_ERRONI;
        // Update periods whose level byte is set are left out of the text.
    int r = EscriuPeriodesN2(rel, "ActualizationDate", vg.nActualizationDate, vg.ActualizationDate, true);
    // Only a negative result stops the writing here: the periods couldn't be turned into text. A
    // failed write of the key is added to the result and the rest goes on.
    if (r < 0) return resultat | NIVELL2_VALOR_ERRONI;
    resultat |= r;
    resultat |= EscriuManteniment(rel, md, flags);
    resultat |= EscriuOrganismesN2(rel, md, flags);
    if (md->VisioGeneral.objects == 'I' && vg.CoverageContentType) {
        char codi[16];
        snprintf(codi, sizeof codi, "%03d", DonaCodiMD_CoverageContentTypeCode(vg.CoverageContentType));
        EscriuCadenaINI(kOverview, "CoverageContentType", codi, rel);
    } else
        EscriuCadenaINI(kOverview, "CoverageContentType", nullptr, rel);
    resultat |= EscriuMidaUsuari(rel, md, flags);
    resultat |= EscriuRestriccionsN2(rel, md, flags);
    if (md->VisioGeneral.objects == 'I' && EscriuInfoPlataformaInstrument(rel, md)) {
        MostraMissatgeErrorId(40);
        resultat |= NIVELL2_VALOR_ERRONI;
    }
    resultat |= EscriuExtentN2(rel, md, flags);
    DESCRIPCIO_ESPACIAL &d = md->DescEspacial;
    // The content dates are written all together or not at all: one marked period is enough to
    // delete the key, even if the others are the record's own.
    bool dates_propies = d.nContentDate > 0;
    for (int32_t i = 0; i < d.nContentDate; i++)
        if (d.ContentDate[i].marca) dates_propies = false;
    r = EscriuPeriodesN2(rel, "ContentDate", d.nContentDate, d.ContentDate, dates_propies);
    if (r < 0) return resultat | NIVELL2_VALOR_ERRONI;
    resultat |= r;
    // Marked quality has its whole section deleted. Otherwise a failure to write it returns at
    // once, before the distribution section is reached.
    if (d.MarcaQualitat)
        EscriuCadenaINI("EXTENT:TEMPORAL:QUALITY", nullptr, nullptr, rel);
    else if (EscriuQualitat(&d.qualitat, "EXTENT:TEMPORAL:QUALITY", rel))
        return 1;
    return resultat | EscriuInfoDistribucio(rel, md, flags);
}
