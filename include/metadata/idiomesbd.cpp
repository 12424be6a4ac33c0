// Language remapping of table descriptions.
#include "metadata/idiomesbd.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// The slots of Catalan, Spanish, English and the other language, in that order.
void Slots(const IDIOMES_METADADES *t, int32_t out[4])
{
    out[0] = t->slot_catala;
    out[1] = t->slot_castella;
    out[2] = t->slot_angles;
    out[3] = t->slot_altre;
}

// Moves each language's text from its slot in origen to its slot in desti. With Catalan in slot 0
// and Spanish in slot 1 of origen, and the reverse in desti, the texts of slots 0 and 1 change
// places.
template <size_t N> void ReassignaFixos(char (*slots)[N], const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen)
{
    // The texts are read from a copy because slots may be exchanged: writing in place would
    // overwrite a text before it had been moved.
    char apart[4][N];
    memcpy(apart, slots, sizeof apart);
    for (int i = 0; i < 4; i++) slots[i][0] = '\0';
    int32_t d[4], o[4];
    Slots(desti, d);
    Slots(origen, o);
    // A language whose slot is outside 0 to 3 in either record is passed over; its text is lost,
    // since all slots were emptied above.
    for (int l = 0; l < 4; l++)
        if (d[l] >= 0 && d[l] < 4 && o[l] >= 0 && o[l] < 4) CopiaCadenaAcotada(slots[d[l]], apart[o[l]], N);
}

} // namespace

void ReassignaLlenguesDescripcionsCamp(CAMP_BDXP *camp, const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen)
{
    ReassignaFixos(camp->DescripcioCamp, desti, origen);
}

void ReassignaLlenguesDescripcionsBanda(DESCRIPCIO_BANDA *banda, const IDIOMES_METADADES *desti,
                                        const IDIOMES_METADADES *origen)
{
    ReassignaFixos(banda->descripcio, desti, origen);
}

// Same remapping for texts held on the heap. Returns 1 when a copy cannot be allocated; the texts
// placed before that stay in the result, and the old ones are released either way.
int ReassignaLlenguesText4Llengues(TEXT_4_LLENGUES *texts, const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen)
{
    // The copy takes over the old pointers and the record is zeroed, so the old texts have one
    // owner until they are released at the end.
    TEXT_4_LLENGUES apart = *texts;
    memset(texts, 0, sizeof *texts);
    int32_t d[4], o[4];
    Slots(desti, d);
    Slots(origen, o);
    int resultat = 0;
    for (int l = 0; l < 4 && !resultat; l++) {
        if (d[l] < 0 || d[l] >= 4 || o[l] < 0 || o[l] >= 4) continue;
        const char *t = apart.text[o[l]];
        if (!t || EsCadenaBuida(t)) continue;
        // Duplicated rather than moved, because the release below covers the whole old record,
        // including texts that found no place.
        texts->text[d[l]] = strdup(t);
        if (!texts->text[d[l]]) {
            MostraErrorMancaMemoria();
            resultat = 1;
        }
    }
    AlliberaText4Llengues(&apart);
    return resultat;
}

// Remaps a table's field texts in place and goes down through the tables linked to its fields and
// subfields. The first failure stops the walk with 1, leaving what was already visited remapped.
// Run it once per change of slots: a second run with the same records would move the texts again,
// and a swap of two slots would be undone.
int ReassignaLlenguesBD(BD_TAULA *bd, const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen)
{
    if (!bd) return 1;
    bd->NivellJerarquic = MARCA_NIVELL_REASSIGNAT;
    if (!bd->descriptor) return 0;
    if (bd->TipusBD != BD_DBF) {
        // Band tables and ODBC queries have no descriptor in this build.
        MostraMissatgeErrorId(486, (long)__LINE__, "odbc_dbf");
        return 1;
    }
    BDXP *bd_xp = (BDXP *)bd->descriptor;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        c->NivellJerarquic = MARCA_NIVELL_REASSIGNAT;
        ReassignaLlenguesDescripcionsCamp(c, desti, origen);
        if (c->visible == CAMP_AMB_FITXER_ASSOCIAT && c->SubCamp) {
            for (uint32_t k = 0; k < c->NSubCamps; k++) {
                CAMP_BDXP *s = &c->SubCamp[k];
                s->NivellJerarquic = MARCA_NIVELL_REASSIGNAT;
                ReassignaLlenguesDescripcionsCamp(s, desti, origen);
                // The pointer is tested along with the count, so a count without an array is
                // passed over.
                for (uint32_t j = 0; j < s->NTaulesAssociades && s->TaulesAssociades; j++)
                    if (ReassignaLlenguesBD(&s->TaulesAssociades[j], desti, origen)) return 1;
            }
        }
        for (uint32_t j = 0; j < c->NTaulesAssociades && c->TaulesAssociades; j++)
            if (ReassignaLlenguesBD(&c->TaulesAssociades[j], desti, origen)) return 1;
    }
    return 0;
}

// Sets only the mark, leaving the texts alone. A table that is not a DBF gets its own mark and the
// walk ends there without an error, unlike the remapping above.
void EstableixNivellJerarquicBD(BD_TAULA *bd, uint8_t marca)
{
    if (!bd) return;
    bd->NivellJerarquic = marca;
    if (!bd->descriptor || bd->TipusBD != BD_DBF) return;
    BDXP *bd_xp = (BDXP *)bd->descriptor;
    for (uint32_t i = 0; i < bd_xp->ncamps; i++) {
        CAMP_BDXP *c = &bd_xp->Camp[i];
        c->NivellJerarquic = marca;
        if (c->visible == CAMP_AMB_FITXER_ASSOCIAT && c->SubCamp)
            for (uint32_t k = 0; k < c->NSubCamps; k++) c->SubCamp[k].NivellJerarquic = marca;
        for (uint32_t j = 0; j < c->NTaulesAssociades && c->TaulesAssociades; j++)
            EstableixNivellJerarquicBD(&c->TaulesAssociades[j], marca);
    }
}

// The result lives in one static buffer, so the next call overwrites it; copy it before asking for
// another band. A null band gives an empty text.
const char *DonaTextBandaAmbFitxer(const DESCRIPCIO_BANDA *banda, int slot)
{
    static char text[720];
    text[0] = '\0';
    if (!banda) return text;
    std::string nom;
    if (banda->descriptor && banda->descriptor[0])
        nom = banda->descriptor;
    else if (banda->NomFitxer)
        nom = DonaNomFitxer(banda->NomFitxer);
    const char *descripcio = slot >= 0 && slot < 4 ? banda->descripcio[slot] : "";
    const char *paraula = stb(0, 9222, IDIOMA_ACTUAL);
    std::string t = std::string(paraula) + " ";
    auto cometes = [](std::string s) {
        if (s.find(' ') != std::string::npos || s.find('\t') != std::string::npos) s = "\"" + s + "\"";
        return s;
    };
    // Room is always counted for two quotes and the colon with its space. With a word of 5
    // characters and a name of 10, 700 remain, so a description of up to 699 fits with the final
    // null; a longer one is left out whole, not cut.
    long lliure = 720 - (long)(strlen(paraula) + 1 + nom.size() + 2 + 2 + strlen(descripcio));
    if (descripcio[0] && lliure > 0) {
        t += cometes(nom) + ": " + descripcio;
    } else {
        long maxim = 717 - (long)strlen(paraula);
        if (maxim < 0) maxim = 0;
        t += cometes(nom.substr(0, (size_t)maxim));
    }
    CopiaCadenaAcotada(text, t.c_str(), sizeof text);
    return text;
}
