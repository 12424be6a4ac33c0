// ArcSDE raster columns: finding a table's raster column, the raster's description and bands, its reference
// system and extent, the data type of its pixels, the names of the tile files of an import, and the list of
// every raster a column holds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/LecQXPar.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "refsys/ids_sr.h"
#include "rel/tipusdada.h"
#include "sde/sde_intern.h"
#include "sdo/sdo_progres.h"

namespace {


// A delimited SQL identifier: the name between double quotes, its own double quotes doubled.
std::string IdentificadorSQLSDE(const std::string &nom)
{
    std::string r = "\"";
    for (char c : nom) {
        // A name such as a"b leaves here as "a""b", so a quote inside the name cannot end the
        // identifier early.
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// Reads the band's description; each failing call is reported. 0 or 1.
int LlegeixBandaSDE(SE_RASBANDINFO b, BANDA_SDE *banda)
{
    int32_t r = 0;
    // Keeps the first nonzero code in r and answers whether everything has gone well so far.
    // Chained with &&, the first failing call stops the rest, so r still holds that call's code
    // when it is reported.
    auto pas = [&](int32_t codi) {
        if (!r && codi) r = codi;
        return r == 0;
    };
    pas(FnSDE.SE_rasbandinfo_get_id(b, &banda->IdBanda)) && pas(FnSDE.SE_rasbandinfo_get_band_number(b, &banda->NumeroBanda)) &&
        pas(FnSDE.SE_rasbandinfo_get_band_name(b, banda->NomBanda)) &&
        pas(FnSDE.SE_rasbandinfo_get_band_size(b, &banda->Amplada, &banda->Alcada)) &&
        pas(FnSDE.SE_rasbandinfo_get_max_level(b, &banda->NivellMaxim));
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    // Ends the name within its array even if the library filled it to the last byte.
    banda->NomBanda[sizeof banda->NomBanda - 1] = 0;
    // These three calls return the flag itself instead of an error code, so they stay outside the
    // chains of pas.
    banda->TeMapaColors = FnSDE.SE_rasbandinfo_has_colormap(b);
    banda->TeEstadistiques = FnSDE.SE_rasbandinfo_has_stats(b);
    banda->TeTransformacions = FnSDE.SE_rasbandinfo_has_transform_list(b);
    SE_ENVELOPE e{};
    // r is still 0 here, because a failure in the first chain has already returned; this chain can
    // therefore reuse the same lambda.
    pas(FnSDE.SE_rasbandinfo_get_compression_type(b, &banda->TipusCompressio)) &&
        pas(FnSDE.SE_rasbandinfo_get_pixel_type(b, &banda->TipusPixel)) &&
        pas(FnSDE.SE_rasbandinfo_get_tile_size(b, &banda->AmpladaTessella, &banda->AlcadaTessella)) &&
        pas(FnSDE.SE_rasbandinfo_get_tile_origin(b, &banda->OrigenTessellaX, &banda->OrigenTessellaY)) &&
        pas(FnSDE.SE_rasbandinfo_get_extent(b, &e));
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    banda->Ambit[0] = e.minx;
    banda->Ambit[1] = e.miny;
    banda->Ambit[2] = e.maxx;
    banda->Ambit[3] = e.maxy;
    // The extent runs from the centre of the first cell to the centre of the last, so it spans one
    // interval fewer than there are columns: centres from 5 to 95 over 10 columns give 90 / 9 =
    // 10. Only the X axis is used.
    banda->MidaCel = (e.maxx - e.minx) / (banda->Amplada - 1);
    // The library keeps two times per band, chosen by this number: 1 fills Temps1 and 2 fills
    // Temps2.
    for (int kind : {1, 2}) {
        struct tm t{};
        if (!pas(FnSDE.SE_rasbandinfo_get_time(b, kind, &t))) {
            InformaErrorSDE(r);
            return 1;
        }
        int32_t *d = kind == 1 ? banda->Temps1 : banda->Temps2;
        // The fields are stored raw in the order of struct tm, so the month counts from 0 and the
        // year from 1900.
        const int v[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
        for (int i = 0; i < 9; i++) d[i] = v[i];
    }
    // The statistics are asked for only when the band says it has them.
    if (banda->TeEstadistiques) {
        if (!pas(FnSDE.SE_rasbandinfo_get_stats_max(b, &banda->MaximEstadistic)) ||
            !pas(FnSDE.SE_rasbandinfo_get_stats_min(b, &banda->MinimEstadistic))) {
            InformaErrorSDE(r);
            return 1;
        }
    } else {
        // Without statistics the minimum is left far above the maximum, a pair that real values
        // cannot give, so the absence also shows in the numbers.
        banda->MinimEstadistic = 2.9e301;
        banda->MaximEstadistic = -2.9e301;
    }
    return 0;
}

// The bands of a raster into a new zeroed array. 0 or 1.
int LlegeixBandesSDE(SE_CONNECTION c, SE_RASTERINFO info, int32_t *n_bandes, BANDA_SDE **bandes)
{
    // The library allocates this list, and it has to go back through SE_rasterband_free_info_list
    // on the failing path as well as at the end.
    SE_RASBANDINFO *llista = nullptr;
    int32_t n = 0;
    int32_t r = FnSDE.SE_raster_get_bands(c, info, &llista, &n);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    *bandes = (BANDA_SDE *)calloc((size_t)(n > 0 ? n : 1), sizeof(BANDA_SDE));
    if (!*bandes) {
        FnSDE.SE_rasterband_free_info_list(n, llista);
        MostraErrorMancaMemoria();
        return 1;
    }
    *n_bandes = n;
    int resultat = 0;
    // Stops at the first band that fails. The count already covers the whole array, and the
    // entries not reached stay zeroed, so a later release can walk all of them.
    for (int32_t i = 0; i < n && !resultat; i++) resultat = OmpleBandaSDE(llista[i], &(*bandes)[i]);
    // The list can go now because OmpleBandaSDE gave each band its own duplicate of the info.
    FnSDE.SE_rasterband_free_info_list(n, llista);
    return resultat;
}

} // namespace

// Releases what one raster of the list owns, but not the structure itself, which lives inside the
// column's array. Pointers are cleared after release, so a second call finds nothing to free.
void AlliberaRasterLlistaSDE(RASTER_LLISTA_SDE *raster)
{
    if (!raster) return;
    // Both null and -1 mean that there is no handle; neither may reach the library.
    if (raster->InfoRaster && raster->InfoRaster != (SE_RASTERINFO)(intptr_t)-1) FnSDE.SE_rasterinfo_free(raster->InfoRaster);
    raster->InfoRaster = nullptr;
    if (raster->Bandes) {
        for (int32_t i = 0; i < raster->NBandes; i++) AlliberaBandaSDE(&raster->Bandes[i]);
        free(raster->Bandes);
        raster->Bandes = nullptr;
    }
}

// Releases the column's info, then each raster's contents, and only then the array that holds
// them. The counts return to zero so that LlegeixColumnesRasterSDE can fill the same structure
// again from its first entry.
void AlliberaColumnaRasterLlistaSDE(COLUMNA_RASTER_LLISTA_SDE *columna)
{
    if (!columna) return;
    if (columna->InfoColumnaRaster) FnSDE.SE_rascolinfo_free(columna->InfoColumnaRaster);
    columna->InfoColumnaRaster = nullptr;
    if (columna->Rasters) {
        for (int32_t i = 0; i < columna->NRasters; i++) AlliberaRasterLlistaSDE(&columna->Rasters[i]);
        free(columna->Rasters);
        columna->Rasters = nullptr;
    }
    columna->NRasters = columna->CapacitatRasters = 0;
}

// Translates a pixel type of the library into the program's data type and, if asked, its bytes per
// cell. The outputs are written only on success; a refused type leaves them as they were.
int DonaTipusDadaPixelSDE(int32_t tipus_pixel, uint8_t *tipus_dada, uint8_t *bytes_cella)
{
    if (!tipus_dada) return 1;
    // A code that the switch does not list keeps these values: type 2, in 2 bytes.
    int tipus = 2, bytes = 2;
    switch (tipus_pixel) {
    case 0x08: tipus = 0, bytes = 1; break;
    case 0x40: tipus = 1, bytes = 1; break;
    case 0x80: tipus = 5, bytes = 2; break;
    case 0x81: tipus = 2, bytes = 2; break;
    case 0x101: tipus = 3, bytes = 4; break;
    case 0x102: tipus = 4, bytes = 4; break;
    case 0x200: tipus = 8, bytes = 8; break;
    // These types are refused with a message instead of taking the default.
    case 0x20:
    case 0x41:
    case 0x100: MostraMissatgeErrorId(251); return 1;
    }
    *tipus_dada = (uint8_t)tipus;
    if (bytes_cella) *bytes_cella = (uint8_t)bytes;
    return 0;
}

int DonaFilaTipusDadaPixelSDE(const TIPUS_DADA **fila, int32_t tipus_pixel)
{
    uint8_t tipus = 0;
    if (DonaTipusDadaPixelSDE(tipus_pixel, &tipus, nullptr)) return 1;
    // DonaTipusDada answers nonzero when it finds the row, while this function answers 0 for
    // success, hence the inversion.
    return DonaTipusDada(fila, (int8_t)tipus) ? 0 : 1;
}

// Finds the reference system's code once and keeps it in the layer. The raster column's info must
// already be loaded, as LlegeixRasterSDE does.
int DonaCodiEPSGRasterSDE(CAPA_SDE *capa)
{
    if (!capa || !capa->Raster || CarregaDLLSDE()) return 1;
    // -1 means not asked yet. A failure below leaves it at -1, so the next call tries again; 0 and
    // real codes are returned from the layer without calling the library.
    if (capa->CodiEPSGRaster != -1) return 0;
    // A coordinate reference that the layer already has is refilled rather than created again.
    int32_t r = capa->RefCoordenades ? 0 : FnSDE.SE_coordref_create(&capa->RefCoordenades);
    if (!r) r = FnSDE.SE_rascolinfo_get_coordref(capa->Raster->InfoColumnaRaster, capa->RefCoordenades);
    // A column without a reference system is a valid answer, remembered as 0, and not an error to
    // report.
    if (r == SE_NO_COORDREF) {
        capa->CodiEPSGRaster = 0;
        return 0;
    }
    int32_t id = 0;
    if (!r) r = FnSDE.SE_coordref_get_id(capa->RefCoordenades, &id);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    capa->CodiEPSGRaster = id;
    return 0;
}

// Writes the identifier into text, which must hold 80 bytes, and returns that same pointer.
char *DonaSistemaReferenciaRasterSDE(CAPA_SDE *capa, char *text)
{
    // Written first, so that each early return already leaves a usable answer: no connection, a
    // failed lookup, or a code of 0 or less.
    CopiaCadenaAcotada(text, "plane", 80);
    if (!capa || !capa->Connexio || DonaCodiEPSGRasterSDE(capa) || capa->CodiEPSGRaster <= 0) return text;
    CopiaCadenaAcotada(text, FormataText("EPSG:%ld", (long)capa->CodiEPSGRaster).c_str(), 80);
    // The conversion works in place and may leave text unusable when it fails, so the fallback is
    // written again.
    if (!ConverteixAIdGeodes(text, 80, nullptr, 0)) CopiaCadenaAcotada(text, "plane", 80);
    return text;
}

// Gives the outer envelope of one band, counted from 0 in the array. The envelope is initialised
// before the checks, so it is in a known state even when 1 is returned.
int DonaAmbitRasterSDE(const CAPA_SDE *capa, int32_t banda, ENVOLUPANT *env)
{
    InicialitzaEnvolupant(env);
    if (!capa || !capa->Raster || !capa->Raster->Bandes || banda < 0 || banda >= capa->Raster->NBandes) return 1;
    const BANDA_SDE &b = capa->Raster->Bandes[banda];
    // The band's extent holds the cells' centres; the envelope reaches their edges.
    double cx = (b.Ambit[2] - b.Ambit[0]) / (b.Amplada - 1), cy = (b.Ambit[3] - b.Ambit[1]) / (b.Alcada - 1);
    // Half a cell is added on each side: centres from 5 to 95 over 10 columns give cells of 10 and
    // edges at 0 and 100. X and Y use their own cell sizes, so cells need not be square.
    env->MinX = b.Ambit[0] - cx / 2;
    env->MaxX = b.Ambit[2] + cx / 2;
    env->MinY = b.Ambit[1] - cy / 2;
    env->MaxY = b.Ambit[3] + cy / 2;
    return 0;
}

// Finds a raster column in one of two ways. With *id_columna at -1 it searches the columns by
// table name and fills in the identifier; otherwise it goes straight to that identifier. Both ways
// fill the column name, whose buffer must hold 33 bytes, and create *info, which then belongs to
// the caller.
int CercaColumnaRasterSDE(CAPA_SDE *capa, const char *taula, char *columna, int32_t *id_columna, SE_RASCOLINFO *info)
{
    if (!capa || !taula || !columna || !id_columna || !info || EsCadenaBuida(taula) || CarregaDLLSDE()) return 1;
    int32_t r = 0;
    if (*id_columna == -1) {
        SE_RASCOLINFO *llista = nullptr;
        int32_t n = 0;
        r = FnSDE.SE_rastercolumn_get_info_list(capa->Connexio, &llista, &n);
        if (r) {
            InformaErrorSDE(r);
            return 1;
        }
        bool trobada = false;
        // Ends at the first column of the table or at the first error, so a table with several
        // raster columns yields the first one listed.
        for (int32_t i = 0; i < n && !trobada && !r; i++) {
            char t[SE_MAX_TABLE_LEN] = "", c[SE_MAX_COLUMN_LEN] = "";
            r = FnSDE.SE_rascolinfo_get_raster_column(llista[i], t, c);
            // The names must match exactly, including case and owner prefix.
            if (r || strcmp(t, taula) != 0) continue;
            trobada = true;
            r = FnSDE.SE_rascolinfo_get_id(llista[i], id_columna);
            CopiaCadenaAcotada(columna, c, 33);
            TextEntrantSDE(columna);
        }
        // Freed before r is examined, so that the error path does not leak the list.
        FnSDE.SE_rastercolumn_free_info_list(n, llista);
        if (r) {
            InformaErrorSDE(r);
            return 1;
        }
        // Not finding the table is no library error, so there is no code to report and it gets its
        // own message.
        if (!trobada) {
            MostraMissatgeError(FormataText("%s\n%s", FormataMissatge(7166).c_str(), taula).c_str());
            return 1;
        }
        // The list has been freed, so the info is fetched afresh by the identifier just found.
        r = FnSDE.SE_rascolinfo_create(info);
        if (!r) r = FnSDE.SE_rastercolumn_get_info_by_id(capa->Connexio, *id_columna, *info);
    } else {
        char t[SE_MAX_TABLE_LEN] = "", c[SE_MAX_COLUMN_LEN] = "";
        r = FnSDE.SE_rascolinfo_create(info);
        if (!r) r = FnSDE.SE_rastercolumn_get_info_by_id(capa->Connexio, *id_columna, *info);
        if (!r) r = FnSDE.SE_rascolinfo_get_raster_column(*info, t, c);
        if (!r) {
            CopiaCadenaAcotada(columna, c, 33);
            TextEntrantSDE(columna);
        }
    }
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    return 0;
}

// Gives the band its own copy of the info, then reads the description from the original. The copy
// is what lets LlegeixBandesSDE free its list while the bands live on.
int OmpleBandaSDE(SE_RASBANDINFO origen, BANDA_SDE *banda)
{
    if (!banda || CarregaDLLSDE()) return 1;
    int32_t r = FnSDE.SE_rasbandinfo_create(&banda->InfoBanda);
    if (!r) r = FnSDE.SE_rasbandinfo_duplicate(origen, banda->InfoBanda);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    return LlegeixBandaSDE(origen, banda);
}

int LlegeixRasterSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    HWND d = capa->hDlgProgres;
    if (d) MostraProgresSDE(d, capa->IdControlProgres, FormataText("%s...\n", FormataMissatge(8989).c_str()).c_str());
    // Clears the progress text on every way out of the function, including the early returns
    // below.
    struct Neteja {
        HWND d;
        uint32_t c;
        ~Neteja()
        {
            if (d) MostraProgresSDE(d, c, "");
        }
    } neteja{d, capa->IdControlProgres};
    RASTER_SDE *ras = capa->Raster;
    if (!ras || CarregaDLLSDE()) return 1;
    // An info already present means the raster has been read, and the call succeeds without
    // reading it again.
    if (ras->InfoRaster) return 0;
    if (CercaColumnaRasterSDE(capa, capa->Taula, capa->ColumnaEspacial, &ras->IdColumnaRaster, &ras->InfoColumnaRaster))
        return 1;
    int32_t r = FnSDE.SE_rasterinfo_create(&ras->InfoRaster);
    if (!r) r = FnSDE.SE_raster_get_info_by_id(capa->Connexio, ras->IdColumnaRaster, ras->IdRaster, ras->InfoRaster);
    if (!r) r = FnSDE.SE_rasterinfo_get_description(ras->InfoRaster, ras->DescripcioRaster);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    ras->DescripcioRaster[sizeof ras->DescripcioRaster - 1] = 0;
    return LlegeixBandesSDE(capa->Connexio, ras->InfoRaster, &ras->NBandes, &ras->Bandes);
}

// Connects the layer and, when it names a raster, reads its description and bands.
int ConnectaCapaRasterSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    CursorEsperaSDO cursor;
    if (ConnectaSDE(capa, capa->hDlgProgres, capa->IdControlProgres)) return 1;
    // With neither a table nor a raster column identifier, only the connection was wanted, and
    // that is a success.
    if (EsCadenaBuida(capa->Taula) && !(capa->Raster && capa->Raster->IdColumnaRaster != -1)) return 0;
    if (capa->TipusCapa != 1) return 1;
    if (LlegeixRasterSDE(capa)) {
        // A read that fails midway may leave InfoRaster set, which LlegeixRasterSDE would take as
        // already read on the next call; the partial raster is therefore released.
        AlliberaRasterSDE(capa->Raster);
        return 1;
    }
    return 0;
}

// Builds the path of one tile file in cami, which must hold MAX_PATH characters. Prefix "a_", name
// "b.c", raster 3, band 1, level 0, column 2, row 5 and extension ".img" give
// "a_b_c_r3_b1_l0_i2_j5.img", placed under the folder.
char *DonaNomFitxerTessellaSDE(char *cami, const char *carpeta, const char *prefix, const char *nom, int32_t raster,
                               int32_t banda, int32_t nivell, int32_t columna, int32_t fila, const char *extensio)
{
    std::string n = FormataText("%s%s_r%ld_b%ld_l%ld_i%ld_j%ld", prefix ? prefix : "", nom ? nom : "", (long)raster,
                                (long)banda, (long)nivell, (long)columna, (long)fila);
    // Dots are replaced too, so that nothing in the name can be taken for an extension. The real
    // extension is added afterwards and keeps its dot.
    for (char &c : n)
        if (c == '.' || !EsCaracterValidNomFitxer((unsigned char)c)) c = '_';
    n += extensio ? extensio : "";
    CopiaCadenaAcotada(cami, n.c_str(), MAX_PATH);
    ComposaCamiFitxer(carpeta ? carpeta : "", cami, true);
    return cami;
}

std::string ConsultaRastersColumnaSDE(const char *taula)
{
    // "owner.table": each part delimited, so that a name is only ever a name.
    std::string t = taula ? taula : "", r, part;
    // Each dot closes a part, and the last part is added after the loop: owner.table gives
    // "owner"."table".
    for (char c : t) {
        if (c == '.') {
            r += IdentificadorSQLSDE(part) + ".";
            part.clear();
        } else
            part += c;
    }
    return "select RASTER from " + r + IdentificadorSQLSDE(part);
}

// Lists the rasters of a column in two stages: a query collects the identifiers and descriptions,
// then the bands of each are read. The structure must arrive with no rasters and a count of 0. On
// failure, what was read stays in it, to be released with AlliberaColumnaRasterLlistaSDE.
int LlegeixColumnesRasterSDE(CAPA_SDE *capa, COLUMNA_RASTER_LLISTA_SDE *columna)
{
    if (!capa || !capa->Connexio || !columna || CarregaDLLSDE()) return 1;
    columna->IdRaster = -1;
    columna->InfoRaster = (SE_RASTERINFO)(intptr_t)-1;
    if (CercaColumnaRasterSDE(capa, columna->Taula, columna->ColumnaRaster, &columna->IdColumnaRaster,
                              &columna->InfoColumnaRaster))
        return 1;
    SE_STREAM stream = nullptr;
    int32_t r = FnSDE.SE_stream_create(capa->Connexio, &stream);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    // The common way out while the stream is open. A code of 0 means that the message has already
    // been shown.
    auto falla = [&](int32_t codi) {
        if (codi) InformaErrorSDE(codi);
        FnSDE.SE_stream_free(stream);
        return 1;
    };
    std::string sql = ConsultaRastersColumnaSDE(columna->Taula);
    // Both variables are bound to the stream, and each fetch overwrites them, so they must outlive
    // the loop.
    int32_t id = 0;
    int16_t indicador = 0;
    if ((r = FnSDE.SE_stream_prepare_sql(stream, sql.c_str())) ||
        (r = FnSDE.SE_stream_bind_output_column(stream, 1, &id, &indicador)) || (r = FnSDE.SE_stream_execute(stream)))
        return falla(r);
    columna->CapacitatRasters = 10;
    columna->Rasters = (RASTER_LLISTA_SDE *)calloc(10, sizeof(RASTER_LLISTA_SDE));
    if (!columna->Rasters) {
        MostraErrorMancaMemoria();
        return falla(0);
    }
    while ((r = FnSDE.SE_stream_fetch(stream)) == 0) {
        if (indicador == 1) continue; // a null raster
        if (columna->NRasters == columna->CapacitatRasters) {
            // Grows by ten entries at a time, from 10 to 20 and so on. The added part is zeroed,
            // so the release sees null pointers in entries not yet filled.
            auto *nou = (RASTER_LLISTA_SDE *)ReassignaMemoriaAmbZeros(
                columna->Rasters, (size_t)(columna->CapacitatRasters + 10) * sizeof(RASTER_LLISTA_SDE),
                (size_t)columna->CapacitatRasters * sizeof(RASTER_LLISTA_SDE));
            if (!nou) {
                MostraErrorMancaMemoria();
                return falla(0);
            }
            columna->Rasters = nou;
            columna->CapacitatRasters += 10;
        }
        // Taken only after any growth, since the array may have moved.
        RASTER_LLISTA_SDE &e = columna->Rasters[columna->NRasters];
        e.IdRaster = id;
        e.NivellPiramide = -1;
        // Counted before its info is created, so that a failure just below still leaves the entry
        // where the release will find it.
        columna->NRasters++;
        int32_t k = FnSDE.SE_rasterinfo_create(&e.InfoRaster);
        if (!k) k = FnSDE.SE_raster_get_info_by_id(capa->Connexio, columna->IdColumnaRaster, id, e.InfoRaster);
        if (!k) k = FnSDE.SE_rasterinfo_get_description(e.InfoRaster, e.DescripcioRaster);
        if (k) return falla(k);
        e.DescripcioRaster[sizeof e.DescripcioRaster - 1] = 0;
    }
    // Only the end of the rows ends the list: any other code is a failure.
    if (r != SE_FINISHED) return falla(r);
    // From here on falla must not be used, since it would free the stream a second time; errors
    // are reported directly.
    r = FnSDE.SE_stream_free(stream);
    if (r) {
        InformaErrorSDE(r);
        return 1;
    }
    // A column with no raster, or only null ones, gives 1 without a message.
    if (columna->NRasters == 0) return 1;
    for (int32_t i = 0; i < columna->NRasters; i++)
        if (LlegeixBandesSDE(capa->Connexio, columna->Rasters[i].InfoRaster, &columna->Rasters[i].NBandes,
                             &columna->Rasters[i].Bandes))
            return 1;
    return 0;
}
