// The value table of a categorical band: its legend categories as a DBF of "VALUE" and "CATEGORY" with its
// own REL, linked to the band. An existing table is never overwritten unless the user agrees to it: a table
// found without its REL (or with it) is asked about, and in silent mode, where nobody can be asked, a new
// name is taken instead. Back the other way, the categories of a band from its attribute table, a DBF or an
// ODBC table.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "rel/odbc_dbf.h"
#include "general/cadenes.h"
#include "general/camins.h"
#include "general/codipag.h"
#include "general/copiafit.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/llistcad.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/temporal.h"
#include "general/textcomu.h"
#include "metadata/bandesmd.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_consulta.h"
#include "odbc/odbc_taula.h"
#include "rel/BDGneric.h"
#include "rel/e_rel_qx.h"
#include "rel/taulesassoc.h"
#include "metadata/docmetadades.h"

namespace {

enum : unsigned { MSG_ESCRIPTURA = 40, MSG_TEMPORAL = 42, MSG_INTERN = 486, MSG_VALOR = 1066, MSG_CATEGORIA = 1068 };

bool Existeix(const std::string &f) { return AccesFitxer(f.c_str(), 0) == 0; }

// Whether the file can be created where it is named (it is removed again: the DBF is made later).
bool EsPotCrear(const std::string &f)
{
    FILE *p = ObreFitxer(f.c_str(), "wb");
    if (!p) return false;
    fclose(p);
    EsborraFitxer(f.c_str());
    return true;
}

// An existing table and REL may be written over only when the user says so; nobody is asked in silent mode.
bool PotSobreescriure(const std::string &dbf, const std::string &rel)
{
    if (ModeSAC && ModeMut) return false;
    if (Existeix(dbf) && !ConfirmaSobreescriure(dbf.c_str(), 1)) return false;
    if (Existeix(rel) && !ConfirmaSobreescriure(rel.c_str(), 1)) return false;
    return true;
}

} // namespace

int CreaTaulaValorsCategories(BD_TAULA *bd, const char *fitxer_banda, const char *descriptor,
                              const char *const *categories, uint32_t n, int hi_ha_nodata, double nodata,
                              int nomes_si_lliure, int nom_estes, BD_TAULA *taula_md, DESCRIPCIO_BANDA *banda)
{
    (void)hi_ha_nodata;
    (void)nodata;
    if (!bd || !fitxer_banda) return 1;
    // 1. The two fields.
    uint32_t amplada_text = 0;
    for (uint32_t i = 0; i < n; i++)
        if (categories && !EsTextBlanc(categories[i])) amplada_text = std::max<uint32_t>(amplada_text, (uint32_t)strlen(categories[i]));
    if (!categories) amplada_text = 50;
    if (amplada_text == 0) amplada_text = 1;
    const uint32_t amplada_valor = (uint32_t)NombreXifresEnter(n);
    BDXP *xp = CreaBDXP(2);
    if (!xp) return 1;
    struct Allibera {
        BDXP *p;
        bool propi = true;
        ~Allibera()
        {
            if (propi) DestrueixBDXP(p);
        }
    } allibera{xp};
    const std::string desc_cat = EsTextBlanc(descriptor) ? FormataMissatge(MSG_CATEGORIA) : std::string(descriptor);
    // The extended-name option is what the field filler takes as the field's visibility: without it the
    // "VALUE" field is written hidden.
    if (!OmpleCampBDXP(&xp->Camp[0], "VALUE", FormataMissatge(MSG_VALOR).c_str(), 'N', amplada_valor, 0,
                       nom_estes ? 1 : 0) ||
        !OmpleCampBDXP(&xp->Camp[1], "CATEGORY", desc_cat.c_str(), 'C', amplada_text, 0, 1))
        return 1;

    // 2. The file's name: beside the band when it may be used, else a new one.
    char base[MAX_PATH] = "";
    if (!TreuExtensio(base, sizeof base, fitxer_banda)) CopiaCadenaAcotada(base, fitxer_banda, sizeof base);
    std::string dbf = std::string(base) + ".dbf", rel = std::string(base) + ".rel";
    bool usable;
    if (!Existeix(dbf) && !Existeix(rel)) usable = EsPotCrear(dbf);
    else usable = !nomes_si_lliure && PotSobreescriure(dbf, rel);
    if (!usable) {
        char carpeta[MAX_PATH] = "", nom[MAX_PATH] = "";
        ExtreuDirectori(carpeta, sizeof carpeta, fitxer_banda);
        const char *barra = strrchr(base, '\\');
        const char *barra2 = strrchr(base, '/');
        if (!barra || (barra2 && barra2 > barra)) barra = barra2;
        std::string prefix = std::string(barra ? barra + 1 : base).substr(0, 4);
        snprintf(nom, sizeof nom, "%s.dbf", prefix.c_str());
        char *numerat = DonaNomFitxerUnicNumerat(carpeta, nom);
        bool fet = false;
        if (numerat) {
            std::string d = numerat, r;
            free(numerat);
            char b2[MAX_PATH] = "";
            if (!TreuExtensio(b2, sizeof b2, d.c_str())) CopiaCadenaAcotada(b2, d.c_str(), sizeof b2);
            r = std::string(b2) + ".rel";
            if (!Existeix(r) && EsPotCrear(d)) {
                dbf = d;
                rel = r;
                fet = true;
            }
        }
        if (!fet) {
            char *t = DonaNomFitxerTemporal(prefix.c_str(), ".dbf");
            if (!t) {
                MostraMissatgeErrorId(MSG_TEMPORAL, (prefix + "????.dbf").c_str());
                return 1;
            }
            dbf = t;
            free(t);
            char b2[MAX_PATH] = "";
            if (!TreuExtensio(b2, sizeof b2, dbf.c_str())) CopiaCadenaAcotada(b2, dbf.c_str(), sizeof b2);
            rel = std::string(b2) + ".rel";
            if (Existeix(rel)) {
                char *tr = DonaNomFitxerTemporal(prefix.c_str(), ".rel");
                if (!tr) {
                    MostraMissatgeErrorId(MSG_TEMPORAL, (prefix + "????.rel").c_str());
                    return 1;
                }
                rel = tr;
                free(tr);
            }
        }
    }

    // 3. The table and its records, in value order, written beside its place and renamed into it only when
    // complete, so that a table written over is left whole when the writing fails.
    char temporal[MAX_PATH] = "";
    if (FILE *t = ObreFitxerAlCostat(dbf.c_str(), temporal, sizeof temporal)) {
        fclose(t);
    } else {
        MostraMissatgeErrorId(MSG_ESCRIPTURA, dbf.c_str());
        return 1;
    }
    if (!CreaDBFDeBDXP(xp, temporal, 1)) {
        EsborraFitxer(temporal);
        return 1;
    }
    const int codi = DonaJocCaracDeLanguageDriverDBF(xp->CharSet, 0);
    FILE *f = ObreFitxer(temporal, "r+b");
    bool be = f && fseek(f, (long)xp->OffsetPrimerRegistre, SEEK_SET) == 0;
    uint32_t registres = 0;
    std::vector<char> registre(xp->BytesPerRegistre + 1);
    for (uint32_t v = 0; be && v < n; v++) {
        if (!categories || EsTextBlanc(categories[v])) continue;
        std::string text = categories[v];
        std::vector<char> t(text.begin(), text.end());
        t.push_back(0);
        if (codi) ConverteixANSIaDBF(t.data(), codi);
        const int escrits = snprintf(registre.data(), registre.size(), " %*lu%-*.*s", (int)amplada_valor,
                                     (unsigned long)v, (int)amplada_text, (int)amplada_text, t.data());
        if (escrits < 0 || (uint32_t)escrits != xp->BytesPerRegistre) {
            if (f) fclose(f);
            EsborraFitxer(temporal);
            MostraMissatgeErrorId(MSG_INTERN, (long)__LINE__, "metadata");
            return 1;
        }
        be = fwrite(registre.data(), 1, xp->BytesPerRegistre, f) == xp->BytesPerRegistre;
        registres++;
    }
    // The end-of-file mark, then the record count into the header.
    if (be) be = fputc(0x1A, f) != EOF;
    if (be) {
        const unsigned char c[4] = {(unsigned char)registres, (unsigned char)(registres >> 8),
                                    (unsigned char)(registres >> 16), (unsigned char)(registres >> 24)};
        be = fseek(f, 4, SEEK_SET) == 0 && fwrite(c, 1, 4, f) == 4;
        xp->nRegistres = registres;
    }
    if (f && fclose(f) != 0) be = false;
    if (!be) EsborraFitxer(temporal);
    else be = SubstitueixFitxer(dbf.c_str(), temporal) == 0;
    if (!be) {
        MostraMissatgeErrorId(MSG_ESCRIPTURA, dbf.c_str());
        return 1;
    }
    CopiaCadenaAcotada(xp->NomFitxer, dbf.c_str(), sizeof xp->NomFitxer);

    // 4. The handle: a DBF table N:1 with that REL, under its alias.
    InicialitzaBD(bd, BD_DBF, xp, RELACIO_N_1);
    allibera.propi = false;
    bd->NomREL = strdup(rel.c_str());
    if (!bd->NomREL) return 1;
    if (taula_md && banda) {
        if (CreaNomAliesJoin(taula_md, bd, nullptr, nullptr, banda, nullptr) != 0) return 1;
    } else {
        std::string a = DonaTextConnexioBD(bd) ? DonaTextConnexioBD(bd) : "";
        for (char &c : a)
            if (!isalnum((unsigned char)c)) c = '_';
        free(bd->alies);
        bd->alies = strdup(a.c_str());
    }
    // 5. Its REL, put on disk now so that a failed write is told.
    if (!EscriuTaulaAREL("TAULA_PRINCIPAL", bd, rel.c_str(), nullptr, 0)) return 1;
    if (!DesaIOblidaREL(rel.c_str())) {
        MostraMissatgeErrorId(MSG_ESCRIPTURA, rel.c_str());
        return 1;
    }
    return 0;
}

int CreaTaulaCategoriesCamp(CAMP_BDXP *camp, const char *taula, const char *descriptor, const char *const *categories,
                            uint32_t n, int hi_ha_indicador, double indicador, int flags, BD_TAULA *taula_md)
{
    if (!camp || !taula) return 1;
    BD_TAULA t;
    InicialitzaBD(&t, BD_CAP, nullptr, RELACIO_N_1);
    // The table goes where it is named (asked before an existing one is written over), else beside it.
    if (CreaTaulaValorsCategories(&t, taula, descriptor, categories, n, hi_ha_indicador, indicador, 0,
                                  flags & CATEGORIES_CAMP_CLAU_VISIBLE ? 1 : 0, nullptr, nullptr) != 0 ||
        (taula_md && CreaNomAliesJoin(taula_md, &t, camp, nullptr, nullptr, nullptr) != 0)) {
        AlliberaBD(&t);
        return 1;
    }
    // Joined by its first field, "VALUE"; the field takes over the handle.
    if (AfegeixTaulaAssociadaCamp(&t, 0, camp, nullptr, nullptr) != 0) {
        AlliberaBD(&t);
        return 1;
    }
    camp->TractamentVariable = TRACTAMENT_VARIABLE_CATEGORIC;
    return 0;
}

namespace {

enum : unsigned { MSG_CATEGORIA_MEMORIA = 268, MSG_SENSE_CAMP = 379, MSG_SENSE_MEMORIA = 264, MSG_ZERO_CAMPS = 9151 };

} // namespace

int DonaCategoriesDeTaulaBanda(char ***categories, uint32_t *n_categories, char *descriptor, const char *separador,
                               const METADADES_CAPA *md, uint32_t i_banda, int32_t *primer_camp)
{
    if (categories) *categories = nullptr;
    if (n_categories) *n_categories = 0;
    if (descriptor) descriptor[0] = 0;
    if (!categories || !n_categories || !md) return 1;
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, i_banda);
    // 1. Only a band linked to an attribute table has categories; its first table is used.
    if (!b || b->visible != CAMP_AMB_TAULES_ASSOCIADES || !b->NTaulesAssociades || !b->TaulesAssociades) return 0;
    const BD_TAULA *bd = &b->TaulesAssociades[0];
    BDXP *xp = bd->TipusBD == BD_DBF ? DonaBDXPDeBD(bd) : nullptr;
    BDODBC *odbc = bd->TipusBD == BD_ODBC ? (BDODBC *)bd->descriptor : nullptr;
    const TAULA_ODBC *t_odbc = odbc && odbc->NConsultesSQL ? odbc->consultes[0].descripcio : nullptr;
    if (!xp && !t_odbc) {
        MostraMissatgeErrorId(508);
        return 1;
    }
    const char *fitxer = DonaTextConnexioBD(bd) ? DonaTextConnexioBD(bd) : "";
    if (xp && DonaNomFitxerBD(bd)) fitxer = DonaNomFitxerBD(bd);
    // 2.
    const uint32_t n_camps = DonaNCampsBD(bd);
    if (n_camps == 0) {
        MostraMissatgeError(FormataText("%s (%s)", FormataMissatge(MSG_ZERO_CAMPS).c_str(), fitxer).c_str());
        return 1;
    }
    uint32_t n_reg = xp ? LlegeixNRegistresDBF(xp->NomFitxer) : t_odbc->NRegistres;
    if (n_reg == 0) return 0;
    if (xp) {
        // The header's record count bounds nothing until checked against the file's length.
        const uint64_t longitud = (uint64_t)DonaMidaFitxer(xp->NomFitxer);
        const uint64_t mida = xp->BytesPerRegistre;
        const uint64_t primer = xp->OffsetPrimerRegistre;
        const uint64_t cap = mida && longitud > primer ? (longitud - primer) / mida : 0;
        n_reg = (uint32_t)std::min<uint64_t>(n_reg, cap);
    }
    // 3. The value field and the text fields.
    const uint32_t valor = DonaCampRelacionalBD(bd) < n_camps ? DonaCampRelacionalBD(bd) : 0;
    std::vector<uint32_t> textos;
    for (uint32_t i = 0; i < n_camps; i++) {
        const uint8_t t = DonaTractamentVariableCampBD(bd, 0, i);
        if (i != valor && (t == TRACTAMENT_VARIABLE_CATEGORIC || t == TRACTAMENT_VARIABLE_ORDINAL)) textos.push_back(i);
    }
    if (textos.empty())
        for (uint32_t i = 0; i < n_camps; i++) {
            const uint8_t enllac = DonaTipusEnllacCampBD(bd, i);
            if (i != valor && DonaTipusCampBD(bd, 0, i) == 'C' && (enllac == 1 || enllac == 4)) textos.push_back(i);
        }
    if (textos.empty()) {
        MostraMissatgeError(
            FormataText("%s (%s)", FormataMissatge(MSG_SENSE_CAMP, 'C').c_str(), fitxer).c_str());
        return 1;
    }

    // 4. The category list, grown by value as the records come.
    uint32_t capacitat = std::max<uint32_t>(n_reg, 256);
    char **llista = (char **)calloc(capacitat, sizeof(char *));
    if (!llista) return 1;
    uint32_t comptador = 0;
    const std::string sep = separador ? separador : "";
    // One record: its value field's text and its text fields' texts. False after a failure (all released).
    auto Afegeix = [&](const std::string &v, const std::vector<std::string> &parts) {
        char *fi = nullptr;
        const long long num = v.empty() ? -1 : strtoll(v.c_str(), &fi, 10);
        // 5. Only whole values up to 999,999.
        if (v.empty() || *fi || num < 0 || num > 999999) return true;
        const uint32_t k = (uint32_t)num;
        if (k >= capacitat) {
            const uint32_t nova = k + 10;
            char **l = (char **)realloc(llista, (size_t)nova * sizeof(char *));
            if (!l) {
                AlliberaLlistaCadenesSeparades(llista, capacitat);
                llista = nullptr;
                return false;
            }
            memset(l + capacitat, 0, (size_t)(nova - capacitat) * sizeof(char *));
            llista = l;
            capacitat = nova;
        }
        std::string text;
        for (size_t t = 0; t < parts.size(); t++) {
            if (t) text += sep;
            text += parts[t];
        }
        if (llista[k]) text = std::string(llista[k]) + sep + text;
        char *nou = strdup(text.c_str());
        if (!nou) {
            MostraMissatgeErrorId(MSG_CATEGORIA_MEMORIA, (long)k);
            AlliberaLlistaCadenesSeparades(llista, capacitat);
            llista = nullptr;
            return false;
        }
        free(llista[k]);
        llista[k] = nou;
        comptador = std::max(comptador, k + 1);
        return true;
    };

    std::vector<std::string> parts(textos.size());
    if (xp) {
        // Every record the DBF holds, read as its bytes.
        FILE *f = ObreFitxer(xp->NomFitxer, "rb");
        if (!f) {
            AlliberaLlistaCadenesSeparades(llista, capacitat);
            MostraMissatgeErrorId(3, xp->NomFitxer);
            return 1;
        }
        const uint32_t mida = xp->BytesPerRegistre;
        const uint32_t n = n_reg;
        std::vector<char> reg(mida);
        bool be = fseek(f, (long)xp->OffsetPrimerRegistre, SEEK_SET) == 0;
        for (uint32_t r = 0; be && r < n; r++) {
            if (fread(reg.data(), 1, mida, f) != mida) break;
            const CAMP_BDXP &cv = xp->Camp[valor];
            if (cv.BytesAcumulats + cv.BytesPerCamp > mida) break;
            for (size_t t = 0; t < textos.size(); t++) {
                const CAMP_BDXP &c = xp->Camp[textos[t]];
                const bool dins = c.BytesAcumulats + c.BytesPerCamp <= mida;
                parts[t] = dins ? RetallaEspais(std::string_view(reg.data() + c.BytesAcumulats, c.BytesPerCamp)) : std::string();
            }
            if (!Afegeix(RetallaEspais(std::string_view(reg.data() + cv.BytesAcumulats, cv.BytesPerCamp)), parts)) {
                fclose(f);
                return 1;
            }
        }
        fclose(f);
    } else {
        // The rows of the ODBC table, the value field first and each field ended by a zero byte.
        std::vector<uint32_t> camps;
        camps.push_back(valor);
        camps.insert(camps.end(), textos.begin(), textos.end());
        std::vector<int32_t> amplades(camps.size(), 0);
        char **files = nullptr;
        uint32_t n_files = 0;
        if (!LlegeixValorsCampsODBC(odbc, (int32_t)camps.size(), camps.data(), 0, SENSE_CONDICIO_RESOLUCIO, nullptr,
                                    &files, &n_files, amplades.data(), VALORS_ODBC_AMB_ZERO)) {
            AlliberaLlistaCadenesSeparades(llista, capacitat);
            return 1;
        }
        std::vector<size_t> offsets(camps.size(), 0);
        for (size_t k = 1; k < camps.size(); k++) offsets[k] = offsets[k - 1] + (size_t)amplades[k - 1] + 1;
        bool be = true;
        for (uint32_t r = 0; be && files && r < n_files; r++) {
            const char *fila = files[r];
            auto Camp = [&](size_t k) {
                return RetallaEspais(std::string_view(fila + offsets[k], strnlen(fila + offsets[k], (size_t)amplades[k])));
            };
            for (size_t t = 0; t < textos.size(); t++) parts[t] = Camp(t + 1);
            be = Afegeix(Camp(0), parts);
        }
        if (files) AlliberaMatriu2DGlobal((void **)files);
        if (!be) return 1;
    }
    // 6.
    if (descriptor) {
        std::string d;
        for (size_t t = 0; t < textos.size(); t++) {
            if (t) d += sep;
            const char *nom = DonaDescripcioONomCampBD(bd, -1, textos[t], 0, 0);
            d += nom ? nom : "";
        }
        CopiaCadenaAcotada(descriptor, d.c_str(), 133);
    }
    if (primer_camp) *primer_camp = (int32_t)textos[0];
    *categories = llista;
    *n_categories = comptador;
    return 0;
}

int AlliberaTaulesAtributsBanda(METADADES_CAPA *md, uint32_t i_banda)
{
    DESCRIPCIO_BANDA *b = md ? DonaBandaMD(md, i_banda) : nullptr;
    if (!b) return 1;
    for (uint32_t i = 0; b->TaulesAssociades && i < b->NTaulesAssociades; i++) {
        BD_TAULA *t = &b->TaulesAssociades[i];
        if (b->TaulesTemporals) {
            if (const char *fitxer = DonaNomFitxerBD(t)) EsborraFitxer(fitxer);
            if (t->NomREL) EsborraFitxer(t->NomREL);
        }
        AlliberaBD(t);
    }
    free(b->TaulesAssociades);
    b->TaulesAssociades = nullptr;
    b->NTaulesAssociades = 0;
    return 0;
}
