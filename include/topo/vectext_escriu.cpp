// Writing a polygon layer as an IDRISI polygon text file (".vec") with its documentation file (".dvc"),
// the identifiers taken from a field, an access path through related tables, or a constant.
#include "topo/vectext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "dbf/CapcaDBF.h"
#include "dbf/funcions_rel.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/substfitx.h"
#include "geometry/elements_vector.h"
#include "metadata/docmetadades.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "metadata/srhciclat.h"
#include "metadata/taula_capa.h"
#include "rel/accescamp.h"
#include "topo/anells_llegits.h"
#include "topo/vectext_intern.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/TopDBF.h"
#include "vector/lectvec.h"

namespace {

// Identifier types by their class of ClassificaCadenaNumerica: text, integer, real.
const int kIdVecText = CLASSE_NO_NUMERO;
// The writer lowers the type by comparing these values with "<", so their numeric order is part of
// the logic, not just their being distinct.
const int kIdVecEnter = CLASSE_ENTER;
const int kIdVecReal = CLASSE_REAL;

// Where the identifiers come from, and what a polygon's k-th one is.
struct FontIdentificadorsVec {
    // Owned: set as soon as the table is loaded, so that a later failure in the preparation still
    // releases it through the destructor.
    BDXP *taula = nullptr;
    int32_t propietari = PROPIETARI_VEC_TAULA;
    uint32_t camp = 0;
    std::vector<INDEX_ID_GRAFIC> index; // per polygon: its first record and count
    BD_TAULA bd{};
    // Tells the destructor whether bd was opened, as the structure itself has no null state;
    // acces_llegit does the same for acces.
    bool bd_obert = false;
    AccesACampBD4 acces{};
    bool acces_llegit = false;
    RESOLUCIO_ACCES_CAMP_BD4 *resolucio = nullptr;
    // Indexed by polygon number: the first entry of the polygon in resolucio and how many follow
    // it. It stays null when the resolution has no entries.
    ID_RESOLUCIO *index_resolucio = nullptr;
    // Longest value in characters without the terminator; it stays 0 when the identifiers come
    // from the table.
    uint32_t llargada_valor = 0;
    ~FontIdentificadorsVec()
    {
        if (taula) {
            TancaIAlliberaBDXP(taula);
        }
        // What was obtained through the database goes first, and the database itself is closed
        // last.
        free(index_resolucio);
        AlliberaResolucioAccesACampBD4(&resolucio);
        if (acces_llegit) AlliberaAccesACampBD4(&acces);
        if (bd_obert) AlliberaBD(&bd);
    }
};

// The identifier type of a field: text for 'C', real with decimals, else integer.
int TipusIdDeCamp(char tipus, unsigned decimals)
{
    if (tipus == 'C') return kIdVecText;
    return decimals > 0 ? kIdVecReal : kIdVecEnter;
}

// Opens the layer's P.dbf, and the associated file when the field belongs to one, and indexes the
// records by polygon. Whatever was opened before a failure stays in `font`, whose destructor
// releases it.
bool PreparaTaulaVec(FontIdentificadorsVec *font, const std::string &base, uint32_t n, int32_t propietari, int32_t camp,
                     bool mostra, int *tipus)
{
    const std::string rel = base + "P.rel", dbf = base + "P.dbf";
    // This way serves layers whose relations are not version 4; PreparaAccesVec requires version
    // 4, so a layer fits one of the two.
    if (EsVersioREL4(rel.c_str()) == 1) {
        if (mostra) MostraMissatgeErrorId(9078, 1, rel.c_str(), 4);
        return false;
    }
    BDXP *t = LlegeixBDXPAmbREL(dbf.c_str());
    if (!t) return false;
    font->taula = t;
    if (LlegeixEnllacosREL1(t) != 0) return false;
    // Without a graphic identifier field the records cannot be tied to polygons; an index at or
    // past the field count stands for its absence.
    if (t->IdGrafic >= t->ncamps) {
        if (mostra) MostraMissatgeErrorId(359);
        return false;
    }
    // The sign is tested before the cast, as a negative owner turned unsigned would be a huge
    // index. The table's own mark, -1, is let through.
    if (propietari != PROPIETARI_VEC_TAULA && (propietari < 0 || uint32_t(propietari) >= t->ncamps)) {
        MostraMissatgeErrorId(486, long(__LINE__), "GiraArc");
        return false;
    }
    // The field number counts within its owner: the main table's fields, or those of the file
    // associated with field `propietari`.
    const uint32_t n_camps = propietari == PROPIETARI_VEC_TAULA ? t->ncamps : t->Camp[propietari].NSubCamps;
    if (camp < 0 || uint32_t(camp) >= n_camps) {
        MostraMissatgeErrorId(486, long(__LINE__), "GiraArc");
        return false;
    }
    strcpy(t->ModeLectura, "rb");
    if (ObreFitxerBDXP(t, -1) != 0) {
        if (mostra) MostraMissatgeErrorId(3, dbf.c_str());
        return false;
    }
    if (propietari != PROPIETARI_VEC_TAULA && ObreFitxerBDXP(t, propietari) != 0) return false;
    INDEX_ID_GRAFIC *ix = CreaIndexIdGrafic_BDXP(t, n);
    if (!ix) return false;
    // The n entries are copied into the vector and the block freed at once, so the destructor has
    // nothing to do for them.
    font->index.assign(ix, ix + n);
    free(ix);
    font->propietari = propietari;
    font->camp = uint32_t(camp);
    *tipus = TipusIdDeCamp(DonaTipusCampBDXP(t, propietari, uint32_t(camp)), DonaDecimalsCampBDXP(t, propietari, uint32_t(camp)));
    return true;
}

// Counterpart of PreparaTaulaVec for an access path: it opens the layer's database, resolves the
// path in one go and indexes the resulting entries by polygon number.
bool PreparaAccesVec(FontIdentificadorsVec *font, const std::string &base, uint32_t n, const char *acces, bool mostra,
                     int *tipus)
{
    const std::string rel = base + "P.rel";
    if (EsVersioREL4(rel.c_str()) != 1) {
        if (mostra) MostraMissatgeErrorId(9078, 4, rel.c_str(), 1);
        return false;
    }
    if (ObreTaulaDeCapa(rel.c_str(), &font->bd, nullptr, 0) != 0) return false;
    font->bd_obert = true;
    if (font->bd.TipusBD != BD_DBF) {
        if (mostra) MostraMissatgeErrorId(9074);
        return false;
    }
    const BDXP *t = static_cast<const BDXP *>(font->bd.descriptor);
    if (!t || t->IdGrafic >= t->ncamps) {
        if (mostra) MostraMissatgeErrorId(359);
        return false;
    }
    if (Cadena_a_AccesACampBD4(&font->bd, &font->acces, acces, 7, 1) != 1) return false;
    font->acces_llegit = true;
    // Empty values keep their rows, so that the rule for empty identifiers reaches them as it does through
    // the table.
    font->resolucio = ResolAccesACampBD4(&font->bd, &font->acces, 1, 99, nullptr, 1, 0);
    if (!font->resolucio) return false;
    font->index_resolucio = IndexaResolucioPerId(font->resolucio, n);
    // A null index is a failure only if there were entries to index; with none, the writer counts
    // zero records for each polygon.
    if (!font->index_resolucio && font->resolucio->n) return false;
    // The width counts the terminator, so 11 gives 10 characters. A width of 0 is kept at 0,
    // because subtracting from it would wrap round, and 400 ends up as 255.
    font->llargada_valor = font->resolucio->AmpladaValor ? font->resolucio->AmpladaValor - 1 : 0;
    if (font->llargada_valor > 255) font->llargada_valor = 255;
    *tipus = TipusIdDeCamp(DonaTipusCampAccesACampBD4(&font->bd, &font->acces),
                           DonaDecimalsCampAccesACampBD4(&font->bd, &font->acces));
    return true;
}

} // namespace

bool IdentificadorVecValid(const std::string &id)
{
    // The header line is the identifier, one blank and the count: a line break or tab in it breaks the
    // lines, and a blank inside makes two words of it. Blanks before it (numbers are written " 12") and
    // after it are read past.
    size_t a = id.find_first_not_of(' '), b = id.find_last_not_of(' ');
    // Empty or made of blanks alone: the header line would have no identifier before its count.
    if (a == std::string::npos) return false;
    for (size_t i = 0; i < id.size(); i++) {
        // Taken as unsigned, since with a signed char an accented letter would be negative and
        // fail the test for control characters. With " 12", a is 1 and b is 2, so the leading
        // blank passes; in "a b" the blank at 1 lies between 0 and 2 and is refused.
        const unsigned char c = uint8_t(id[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == ' ' && i > a && i < b) return false;
    }
    return true;
}

// Line breaks and tabs are shown as escapes, so the message itself stays on its lines and the user
// sees which character caused the refusal; other characters go through as they are.
void InformaIdentificadorVecInvalid(const char *fitxer, const std::string &id, uint32_t poligon)
{
    std::string vist;
    for (char c : id) {
        if (c == '\n') vist += "\\n";
        else if (c == '\r') vist += "\\r";
        else if (c == '\t') vist += "\\t";
        else vist += c;
    }
    MostraMissatgeError(FormataText("%s\n%s %lu: \"%s\"", FormataMissatge(128, fitxer).c_str(), FormataMissatge(9067).c_str(),
                                    (unsigned long)poligon, vist.c_str())
                            .c_str());
}

int EscriuPoligonsVec(const char *sortida, const char *pol, int32_t propietari, int32_t camp, const char *acces,
                      const char *constant, uint8_t regla, int decimals, uint8_t ambit, uint8_t mostra, uint8_t opcions)
{
    // A null selection means that no polygon is left out by choice.
    return EscriuPoligonsVecTriats(sortida, pol, propietari, camp, acces, constant, regla, decimals, ambit, mostra, opcions,
                                   nullptr);
}

// Prepares the source of identifiers, loads polygons and arcs, writes the rings as text in a
// working folder, adds the documentation and then puts both files in place. `triats`, when given,
// holds one flag per polygon number, and those with 0 are skipped.
int EscriuPoligonsVecTriats(const char *sortida, const char *pol, int32_t propietari, int32_t camp, const char *acces,
                            const char *constant, uint8_t regla, int decimals, uint8_t ambit, uint8_t mostra,
                            uint8_t opcions, const std::vector<uint8_t> *triats)
{
    if (!sortida || !pol || !TeExtensio(pol, "pol")) return 1;
    const std::string base = NomSenseExtensio(pol);
    const char *text_constant = constant ? constant : "";
    FILE *fpol = ObreFitxer(pol, "rb");
    CAPCALERA_VECTOR cap{};
    if (!fpol || LlegeixCapcaleraVector(fpol, ".pol", &cap) != 0) {
        // Acaba does not exist yet, so this exit closes the file by hand.
        if (fpol) fclose(fpol);
        if (mostra) MostraMissatgeErrorId(3, pol);
        return 1;
    }
    FILE *farc = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_Z *zarcs = nullptr;
    METADADES_CAPA *md = nullptr;
    DOC_VECTOR *doc = nullptr;
    AnellsLlegits anells;
    // Common exit once the polygon file is open. It captures by reference, so it releases whatever
    // is held at that moment, and pointers not yet filled are still null. The text being written
    // is not among them: exits inside the loop close f first.
    auto Acaba = [&](int r) {
        free(zarcs);
        free(arcs);
        free(poligons);
        if (farc) fclose(farc);
        fclose(fpol);
        if (doc) AlliberaDocVector(doc);
        AlliberaMetadades(md);
        return r;
    };
    const uint32_t n = cap.nElements;
    FontIdentificadorsVec font;
    int tipus = kIdVecText;
    // An access path goes before owner and field. With neither a path nor a table, each polygon is
    // written once with the constant and the type stays text.
    const bool amb_taula = !acces && propietari != PROPIETARI_VEC_SENSE_TAULA && camp != -1;
    if (acces) {
        if (!PreparaAccesVec(&font, base, n, acces, mostra, &tipus)) return Acaba(1);
    } else if (amb_taula) {
        if (!PreparaTaulaVec(&font, base, n, propietari, camp, mostra, &tipus)) return Acaba(1);
    }
    if (LlegeixMetadades(pol, &md, nullptr, 0) != 0 || !md) return Acaba(1);
    if (!(doc = CreaDocVectorDesDeMetadades(md, (base + "P.rel").c_str()))) return Acaba(1);
    char arc_source[MAX_PATH] = "";
    if (!DonaArcSourceDePol(arc_source, pol) || !arc_source[0]) return Acaba(1);
    std::string nom_arcs = arc_source;
    // The extension is added only when the arc source comes without it.
    if (!TeExtensio(nom_arcs.c_str(), "arc")) nom_arcs += ".arc";
    CAPCALERA_VECTOR cap_arcs{};
    if (!(farc = ObreFitxer(nom_arcs.c_str(), "rb")) || LlegeixCapcaleraVector(farc, ".arc", &cap_arcs) != 0) {
        if (mostra) MostraMissatgeErrorId(3, nom_arcs.c_str());
        return Acaba(1);
    }
    // The arc count is passed to the polygon reader, which is why the arc header has to be read
    // first.
    if (!(poligons = LlegeixPoligonsVector(fpol, n, cap_arcs.nElements, pol, mostra))) return Acaba(1);
    if (cap_arcs.nElements && !(arcs = LlegeixArcsVector(farc, cap_arcs.nElements, nom_arcs.c_str(), mostra))) return Acaba(1);
    // Z is written when the arcs carry it, the caller has not declined it and there is at least
    // one arc to read it from.
    const bool amb_z = (cap_arcs.flags & VEC_3D) && !(opcions & ESCRIU_VEC_SENSE_Z) && cap_arcs.nElements;
    double zmin, zmax;
    if (amb_z && !(zarcs = LlegeixSeccio3DArcs(farc, arcs, cap_arcs.nElements, &zmin, &zmax))) return Acaba(1);
    // If both options are set, the highest Z wins.
    const int mode_z = (opcions & ESCRIU_VEC_Z_MAXIM) ? COMBINA_Z_MAXIM : (opcions & ESCRIU_VEC_Z_MINIM) ? COMBINA_Z_MINIM : COMBINA_Z_PRIMER;

    // The text goes to a working folder beside the output, with its documentation file; both take their
    // places as one once whole.
    EscripturaConjunta escriptura(sortida);
    std::string carpeta;
    if (!escriptura.CarpetaTreball(&carpeta)) {
        if (mostra) MostraMissatgeErrorId(68, sortida);
        return Acaba(1);
    }
    // The working file bears the output's own name. The folder is joined without a separator, so
    // it has to end in one.
    const std::string nom_treball = carpeta + DonaNomFitxer(NomSenseExtensio(sortida).c_str()) + ".vec";
    FILE *f = ObreFitxer(nom_treball.c_str(), "wb");
    if (!f) {
        if (mostra) MostraMissatgeErrorId(68, sortida);
        return Acaba(1);
    }
    if (ambit && n > 0) {
        // The extent starts inside out, so the first vertex replaces both ends: fmin(2.9e301,
        // 430000) is 430000. Without `ambit` the extent from the metadata stays.
        doc->MinX = doc->MinY = 2.9e301;
        doc->MaxX = doc->MaxY = -2.9e301;
    }
    const char *fi_linia = "\r\n";
    bool be = true, refusat = false;
    // One buffer for both sources: the resolved width is at most 255 and 0 for the table, so it
    // comes to 4098 bytes in either case.
    std::vector<char> cella(std::max<size_t>(font.llargada_valor, 4096) + 2);
    // Polygon 0 is left out, though it counts in n.
    for (uint32_t p = 1; p < n && be && !refusat; p++) {
        // A selection shorter than the layer leaves out the polygons beyond its end.
        if (triats && (p >= triats->size() || !(*triats)[p])) continue;
        if (anells.Llegeix(fpol, farc, arcs, zarcs, poligons, p, false, amb_z, mode_z) != 0) {
            fclose(f);
            return Acaba(1);
        }
        // The rings are repeated per record: a polygon with three records is written three times,
        // and one with no record not at all, unless the identifier is the constant.
        uint32_t n_registres = 1;
        if (acces) n_registres = font.index_resolucio ? font.index_resolucio[p].n : 0;
        else if (amb_taula) n_registres = font.index[p].NRegistresId;
        for (uint32_t k = 0; k < n_registres && be && !refusat; k++) {
            std::string id;
            if (!acces && !amb_taula) id = text_constant;
            else {
                if (acces) {
                    const ENTRADA_RESOLUCIO_ACCES_CAMP_BD4 &e = font.resolucio->entrada[font.index_resolucio[p].primera + k];
                    // A missing value becomes an empty string, so that it meets the rule for empty
                    // identifiers further on.
                    CopiaCadenaAcotada(cella.data(), e.valor && !e.SenseValor ? e.valor : "", font.llargada_valor + 1);
                } else if (!LlegeixCellaDUnIdGrafic_DBF(cella.data(), font.taula, font.propietari, font.camp, int32_t(k),
                                                        -int64_t(font.index[p].OffsetPrimerRegistre), font.index[p].NRegistresId)) {
                    fclose(f);
                    return Acaba(1);
                }
                // An optional hook may alter the text in place; it runs before the classification,
                // so the class is that of the text to be written.
                if (GanxoTextAFitxer) GanxoTextAFitxer(cella.data());
                const int classe = ClassificaCadenaNumerica(cella.data(), nullptr);
                if (classe != CLASSE_BUIDA) {
                    // Text goes as stored, while a number is trimmed and given one leading blank:
                    // "  12 " becomes " 12".
                    if (tipus == kIdVecText) id = cella.data();
                    else id = std::string(" ") + TreuBlancsExtrems(cella.data());
                } else if (regla == REGLA_ID_VEC_CONSTANT) {
                    id = text_constant;
                    // The classifier is handed a writable, terminated copy, which leaves the
                    // constant itself alone.
                    std::vector<char> c(id.begin(), id.end());
                    c.push_back('\0');
                    const int classe_constant = ClassificaCadenaNumerica(c.data(), nullptr);
                    // The type is shared by the whole file: a constant of a lower class lowers it
                    // for the records that follow, and for the documentation too.
                    if (classe_constant < tipus) tipus = classe_constant;
                    if (tipus != kIdVecText && tipus != kIdVecReal) tipus = kIdVecEnter;
                } else if (regla == REGLA_ID_VEC_NUMERO) {
                    // For polygon 7 this gives "_Id_7_" in a text field, "7.00" in a real one with
                    // 2 decimals ("7" when decimals is negative) and "7" in an integer one.
                    if (tipus == kIdVecText) id = FormataText("_Id_%lu_", (unsigned long)p);
                    else if (tipus == kIdVecReal) id = FormataText("%.*f", decimals < 0 ? 0 : decimals, double(p));
                    else id = FormataText("%lu", (unsigned long)p);
                } else
                    break;
            }
            // Checked whatever the source, the constant included, and before the record's first
            // byte is written. One refusal ends the whole export, with the existing output still
            // in place.
            if (!IdentificadorVecValid(id)) {
                InformaIdentificadorVecInvalid(sortida, id, p);
                refusat = true;
                break;
            }
            // Index of the current ring's first vertex: the rings lie one after another in a
            // single array.
            uint32_t inici = 0;
            for (uint32_t a = 0; a < anells.n_anells && be; a++) {
                be = fprintf(f, "%s %u%s", id.c_str(), anells.n_vertexs[a], fi_linia) > 0;
                // Walks backwards: a ring of 4 vertices that starts at 10 gives 13, 12, 11, 10.
                // The test comes before the decrement, so the unsigned counter also serves for
                // index 0.
                for (uint32_t i = anells.n_vertexs[a]; i-- > 0 && be;) {
                    const PUNT_2D &v = anells.vertexs[inici + i];
                    double z = amb_z ? anells.z[inici + i] : 0;
                    // The layer's mark for a missing Z is not the one of the text format, so it is
                    // translated before writing.
                    if (amb_z && z == VALOR_Z_NUL) z = Z_SENSE_VALOR_VEC;
                    be = EscriuVertexVec(f, v.x, v.y, amb_z ? &z : nullptr, decimals, fi_linia) > 0;
                    if (ambit) {
                        doc->MinX = std::fmin(doc->MinX, v.x);
                        doc->MaxX = std::fmax(doc->MaxX, v.x);
                        doc->MinY = std::fmin(doc->MinY, v.y);
                        doc->MaxY = std::fmax(doc->MaxY, v.y);
                    }
                }
                inici += anells.n_vertexs[a];
            }
        }
    }
    be = be && fputs("0 0", f) >= 0;
    // fclose comes first in the expression so that the file is closed even after a failed write,
    // and its own failure counts as one.
    be = fclose(f) == 0 && be;
    // The refusal has already been reported by name, so no write error is added to it.
    if (refusat) return Acaba(1);
    if (!be) {
        if (mostra) MostraMissatgeErrorId(24);
        return Acaba(1);
    }
    // Decided after the loop, because an empty value replaced by the constant may have changed the
    // type on the way.
    CopiaCadenaAcotada(doc->TipusId, tipus == kIdVecText ? "string" : tipus == kIdVecReal ? "real" : "long", sizeof doc->TipusId);
    doc->CodiTipusId = int16_t(tipus == kIdVecText ? 0 : tipus == kIdVecReal ? 4 : 2);
    doc->TipusFitxer = FITXER_DOC_ASCII;
    const std::string dvc = NomSenseExtensio(sortida) + ".dvc";
    // Written next to the working text, while the message names the final file, which is the one
    // the user knows.
    if (EscriuDocVector(doc, nom_treball.c_str(), ".dvc") != 0) {
        MostraMissatgeErrorId(51, dvc.c_str());
        return Acaba(1);
    }
    // Both files must be closed and complete by now, as this moves them into place; a nonzero
    // result is a failure.
    if (SubstitueixCarpetaTreball(escriptura, carpeta, 40)) return Acaba(1);
    return Acaba(0);
}
