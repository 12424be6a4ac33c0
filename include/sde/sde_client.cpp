// The ArcSDE client library, bound at run time: "sde.dll" is loaded from the program's folder the first
// time an ArcSDE operation needs it and every name of the interface is bound into one table. When the
// library is missing, it and its companions can be downloaded from the product's update server; a
// downloaded library is put in place and loaded only when its SHA-256 digest is one the program carries.
#include "sde/sdetop.h"

#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/internet.h"
#include "general/LecQXPar.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/winsis.h"
#include "sde/sde_suma.h"

// Loads the ArcSDE client library and binds its entry points, so that other code calls the server
// through FnSDE. CarregaDLLSDE tries the copy in the program's folder, fetches the libraries if
// that copy does not load, tries again, and then resolves the names in NomsFuncionsSDE one by one
// into FnSDE. The module handle is the state they share: it is set only while the library is
// loaded, and CarregaDLLSDE must have returned 0 before a pointer of FnSDE is called. Digests have
// to be registered before a download is needed, because an empty list refuses every file.
FUNCIONS_SDE FnSDE;

// The order matters: a name without a typed member takes the next index of FnSDE.altres when it is
// first met, so inserting, removing or moving such a name shifts the indexes of those after it.
// SE_queryinfo_set_by_clause is listed twice; both entries resolve to the same slot, which is why
// 146 names fill 145 slots.
const char *const NomsFuncionsSDE[] = {
    "SE_stream_prepare_sql", "SE_stream_get_ext_error", "SE_error_get_string", "SE_connection_create",
    "SE_connection_free", "SE_database_list", "SE_database_free_list", "SE_layer_get_info",
    "SE_layer_get_info_list", "SE_layerinfo_create", "SE_layerinfo_free", "SE_layerinfo_get_id",
    "SE_layerinfo_duplicate", "SE_layer_free_info_list", "SE_layer_get_info_by_id",
    "SE_layerinfo_get_spatial_column", "SE_sql_construct_free", "SE_sql_construct_alloc", "SE_table_calculate_stats",
    "SE_stream_query_with_info", "SE_stream_set_spatial_constraints", "SE_shape_generate_rectangle",
    "SE_shape_generate_polygon", "SE_shape_generate_line", "SE_shape_generate_point", "SE_shape_generate_circle",
    "SE_stream_execute", "SE_stream_free", "SE_stream_close", "SE_stream_num_result_columns", "SE_stream_create",
    "SE_stream_describe_column", "SE_stream_bind_output_column", "SE_stream_fetch", "SE_layerinfo_get_description",
    "SE_layerinfo_get_envelope", "SE_layerinfo_get_shape_types", "SE_shape_create", "SE_shape_free",
    "SE_shape_get_num_points", "SE_shape_get_points", "SE_shape_get_all_points", "SE_shape_is_point",
    "SE_stream_get_shape", "SE_shape_get_type", "SE_shape_get_num_parts", "SE_shape_get_num_subparts",
    "SE_stream_get_smallint", "SE_stream_get_integer", "SE_stream_get_int64", "SE_stream_get_float",
    "SE_stream_get_double", "SE_stream_get_string", "SE_stream_get_nstring", "SE_stream_get_blob",
    "SE_stream_get_date", "SE_layerinfo_get_coordref", "SE_coordref_create", "SE_coordref_free", "SE_coordref_get_id",
    "SE_columninfo_get_object_id", "SE_columninfo_create", "SE_layer_shape_attribute_name",
    "SE_metadata_get_info_list", "SE_metadata_free_info_list", "SE_metadatainfo_get_classname",
    "SE_metadatainfo_get_object_name", "SE_table_parse_qualified_name", "SE_queryinfo_set_by_clause",
    "SE_queryinfo_create", "SE_queryinfo_set_by_clause", "SE_queryinfo_set_tables", "SE_queryinfo_set_columns",
    "SE_queryinfo_set_query_type", "SE_shape_intersect", "SE_layer_get_statistics", "SE_queryinfo_free",
    "SE_queryinfo_set_entity_type", "SE_queryinfo_set_where_clause", "SE_stream_calculate_table_statistics",
    "SE_columninfo_free", "SE_table_describe", "SE_table_free_descriptions", "SE_layerinfo_is_3D",
    "SE_shape_get_extent", "SE_rastercolumn_get_info_list", "SE_rastercolumn_get_info_by_id",
    "SE_rastercolumn_get_info_by_name", "SE_rastercolumn_free_info_list", "SE_rascolinfo_create",
    "SE_rascolinfo_free", "SE_rascolinfo_get_raster_column", "SE_rascolinfo_get_id", "SE_rascolinfo_get_coordref",
    "SE_rascolinfo_get_description", "SE_rasterinfo_create", "SE_rasterinfo_free", "SE_rasterinfo_get_description",
    "SE_rasterinfo_get_raster_id", "SE_raster_get_info_by_id", "SE_raster_get_bands", "SE_rasterband_free_info_list",
    "SE_rasbandinfo_create", "SE_rasbandinfo_duplicate", "SE_rasbandinfo_free", "SE_rasbandinfo_get_id",
    "SE_rasbandinfo_get_pixel_type", "SE_rasbandinfo_get_compression_type", "SE_rasbandinfo_get_tile_size",
    "SE_rasbandinfo_get_band_number", "SE_rasbandinfo_get_time", "SE_rasbandinfo_get_band_size",
    "SE_rasbandinfo_get_extent", "SE_rasbandinfo_get_max_level", "SE_rasbandinfo_get_band_name",
    "SE_rasbandinfo_has_colormap", "SE_rasbandinfo_has_stats", "SE_rasbandinfo_has_transform_list",
    "SE_rasbandinfo_get_tile_origin", "SE_rasbandinfo_get_stats_min", "SE_rasbandinfo_get_stats_max",
    "SE_rasterattr_create", "SE_rasterattr_free", "SE_rasterattr_get_raster_id",
    "SE_rasterattr_get_image_size_by_level", "SE_rasterattr_get_max_level", "SE_rasterattr_get_extent_by_level",
    "SE_rasterattr_get_tile_size", "SE_rasterattr_get_num_bands", "SE_rasterattr_get_pixel_type",
    "SE_rasconstraint_create", "SE_rasconstraint_free", "SE_rasconstraint_reset", "SE_rasconstraint_set_bands",
    "SE_rasconstraint_set_envelope", "SE_rasconstraint_set_level", "SE_rasconstraint_set_interleave",
    "SE_rastileinfo_create", "SE_rastileinfo_free", "SE_rastileinfo_get_band_id", "SE_rastileinfo_get_rowcol",
    "SE_rastileinfo_get_level", "SE_rastileinfo_get_pixel_data", "SE_stream_set_raster_constraint",
    "SE_stream_query_raster_tile", "SE_stream_get_raster_tile"};
const unsigned NNomsFuncionsSDE = sizeof NomsFuncionsSDE / sizeof NomsFuncionsSDE[0];
// Stops the build when a name is added or dropped without revising the counts, since the slot
// check further down relies on the same list.
static_assert(sizeof NomsFuncionsSDE / sizeof NomsFuncionsSDE[0] == 146, "146 bindings");

namespace {

// Null means not loaded; every load, release and query of the library goes by this handle.
HMODULE g_biblioteca_sde = nullptr;

// Pairs the exported name with the address of the member of FnSDE that receives it, so binding can
// write through one generic pointer type.
struct RanuraSDE {
    const char *nom;
    void **ranura;
};

// One token gives both the text looked up in the library and the member that is filled, so the two
// cannot drift apart.
#define SDE_RANURA_FUNCIO(nom, resultat, arguments) {#nom, reinterpret_cast<void **>(&FnSDE.nom)},
const RanuraSDE kRanuresTipades[] = {SDE_FUNCIONS_TIPADES(SDE_RANURA_FUNCIO)};
#undef SDE_RANURA_FUNCIO
// 145 distinct names: the typed ones and the bare addresses.
static_assert(sizeof kRanuresTipades / sizeof kRanuresTipades[0] + SDE_N_ADRECES_SENSE_TIPUS == 145,
              "every distinct name has one slot");

// The slot of a name: its typed pointer, or the next bare address in the order of first binding.
void **RanuraDeNomSDE(const char *nom, std::vector<const char *> &sense_tipus)
{
    // Typed members are searched first; only a name not found here falls through to the bare
    // addresses.
    for (const RanuraSDE &r : kRanuresTipades)
        if (strcmp(r.nom, nom) == 0) return r.ranura;
    // A bare name met before keeps its first index, so a repeated name does not use up a second
    // place.
    for (size_t i = 0; i < sense_tipus.size(); i++)
        if (strcmp(sense_tipus[i], nom) == 0) return reinterpret_cast<void **>(&FnSDE.altres[i]);
    // A new name beyond the capacity of altres gets null, which CarregaDLLSDE treats as a failed
    // binding.
    if (sense_tipus.size() >= SDE_N_ADRECES_SENSE_TIPUS) return nullptr;
    sense_tipus.push_back(nom);
    return reinterpret_cast<void **>(&FnSDE.altres[sense_tipus.size() - 1]);
}

// The digests of the client libraries that the update server offers.
std::vector<std::string> &SumesAdmesesSDE()
{
    // Being local to the function, the list is built on first use, so digests can be registered
    // even from the initialisers of other globals.
    static std::vector<std::string> s;
    return s;
}

// Builds the full path of a file in the program's folder; the name is copied into a MAX_PATH
// buffer because the path is composed in place over it.
std::string CamiProgramaSDE(const char *fitxer)
{
    char cami[MAX_PATH];
    CopiaCadenaAcotada(cami, fitxer, sizeof cami);
    ComposaCamiFitxer(DirectoriExecutable ? DirectoriExecutable : "", cami, false);
    return cami;
}

// Downloads one library into the program's folder: first beside it under a working name, then, when its
// digest is one the program carries, over the library. 0 in place; 1 failed (reported).
int DescarregaBibliotecaSDE(const char *fitxer, const char *ajuda)
{
    // For sde.dll the working name is sde.dll.baixada in the same folder, so the final step is a
    // rename and an unchecked file never bears the library's name.
    std::string desti = CamiProgramaSDE(fitxer), treball = desti + ".baixada";
    std::string url = std::string(ParametresAplicacio.URLBaseDescarreguesRecursos);
    // The configured base address may come with or without its final slash; exactly one is wanted
    // before the fixed part of the path.
    if (!url.empty() && url.back() != '/') url += '/';
    url += std::string("v8/win32/dlls/") + fitxer;
    // Removes what an interrupted earlier attempt may have left under the working name.
    EsborraFitxer(treball.c_str());
    if (DescarregaFitxerURL(GetActiveWindow(), treball.c_str(), url.c_str(), ajuda, nullptr, 9) != 0) {
        EsborraFitxer(treball.c_str());
        return 1;
    }
    std::string suma;
    // Stays false when the digest cannot be computed or the list is empty, so both cases are
    // refused. The comparison is exact text, so registered digests must use the same letter case
    // as SumaSHA256FitxerSDE produces.
    bool admesa = false;
    if (SumaSHA256FitxerSDE(treball.c_str(), &suma))
        for (const std::string &s : SumesAdmesesSDE()) admesa = admesa || s == suma;
    if (!admesa) {
        EsborraFitxer(treball.c_str());
        MostraMissatgeErrorId(SDE_MISSATGE_SUMA_DESCONEGUDA, fitxer);
        return 1;
    }
    // The old library is removed only after the new file has passed the digest check, and this
    // clears the name for the rename.
    EsborraFitxer(desti.c_str());
    if (CanviaNomFitxer(treball.c_str(), desti.c_str()) != 0) {
        EsborraFitxer(treball.c_str());
        MostraMissatgeErrorId(870, DirectoriExecutable ? DirectoriExecutable : "");
        return 1;
    }
    return 0;
}

// Null covers both a file that is not there and one that Windows could not load, for instance for
// lack of a dependency; the caller reacts to both in the same way.
HMODULE CarregaSiHiEsSDE(const std::string &cami)
{
    return AccesFitxer(cami.c_str(), 0) == 0 ? LoadLibraryA(cami.c_str()) : nullptr;
}

} // namespace

// Null and empty texts are ignored; a digest added twice does no harm, since one match is enough.
void AfegeixSumaAdmesaDLLSDE(const char *suma_hex)
{
    if (suma_hex && *suma_hex) SumesAdmesesSDE().push_back(suma_hex);
}

// From here on every download is refused until a digest is added again; a library already loaded
// is not affected.
void OblidaSumesAdmesesDLLSDE(void) { SumesAdmesesSDE().clear(); }

// Returns 0 when the library is loaded and bound, 1 on failure. A second call after success
// returns at once, so each operation can call it first without cost.
int CarregaDLLSDE(void)
{
    if (g_biblioteca_sde) return 0;
    std::string cami = CamiProgramaSDE("sde.dll");
    g_biblioteca_sde = CarregaSiHiEsSDE(cami);
    if (!g_biblioteca_sde) {
        // Language 0 selects the cat help page, 2 the spa page and all other values the eng page;
        // the address is handed to each download as its help.
        int idioma = DonaIdiomaTaulesStb();
        const char *pagina = idioma == 0 ? "v8/win32/dlls/cat/index.htm"
                             : idioma == 2 ? "v8/win32/dlls/spa/index.htm"
                                           : "v8/win32/dlls/eng/index.htm";
        std::string ajuda = std::string(ParametresAplicacio.URLBaseDescarreguesRecursos);
        if (!ajuda.empty() && ajuda.back() != '/') ajuda += '/';
        ajuda += pagina;
        const char *carpeta = DirectoriExecutable ? DirectoriExecutable : "";
        // The folder has to exist before the downloads, which write straight into it.
        if (!AsseguraDirectori(carpeta, 0, 1)) {
            MostraMissatgeErrorId(870, carpeta);
            return 1;
        }
        // All three are fetched even if only one was the obstacle, and the first failure ends the
        // load, leaving in place those already fetched.
        for (const char *f : {"sde.dll", "sg.dll", "pe.dll"})
            if (DescarregaBibliotecaSDE(f, ajuda.c_str())) return 1;
        g_biblioteca_sde = CarregaSiHiEsSDE(cami);
        // The runtime library is fetched only if the load still fails with the other three in
        // place.
        if (!g_biblioteca_sde) {
            if (DescarregaBibliotecaSDE("msvcr71.dll", ajuda.c_str())) return 1;
            g_biblioteca_sde = CarregaSiHiEsSDE(cami);
        }
        if (!g_biblioteca_sde) {
            char error[512] = "";
            // The system's error text is taken before the message is built, as later calls could
            // replace the last error.
            DonaTextDarrerErrorSistema(error, sizeof error);
            MostraMissatgeError((FormataMissatge(3, cami.c_str()) + "\n" + error).c_str());
            return 1;
        }
    }
    // Starts empty at each load, so the bare names receive the same indexes every time.
    std::vector<const char *> sense_tipus;
    for (unsigned i = 0; i < NNomsFuncionsSDE; i++) {
        void **ranura = RanuraDeNomSDE(NomsFuncionsSDE[i], sense_tipus);
        FARPROC p = GetProcAddress(g_biblioteca_sde, NomsFuncionsSDE[i]);
        // One missing export fails the whole load, so a return of 0 means that every name of the
        // list has its address.
        if (!p || !ranura) {
            char error[512] = "";
            DonaTextDarrerErrorSistema(error, sizeof error);
            std::string crida = std::string("GetProcAddress(hLib, ") +
                                (strcmp(NomsFuncionsSDE[i], "SE_database_free_list") == 0 ? "p" : "") +
                                NomsFuncionsSDE[i] + ")";
            MostraMissatgeError(FormataText("%s:\n%s", crida.c_str(), error).c_str());
            // Clears the handle as well, so the next call starts again from loading instead of
            // taking a half-filled table as ready.
            AlliberaDLLSDE();
            return 1;
        }
        *ranura = reinterpret_cast<void *>(p);
    }
    return 0;
}

// Does nothing when no library is loaded. The pointers in FnSDE are not reset, so callers must go
// by EsCarregadaDLLSDE and not by a pointer being non-null.
void AlliberaDLLSDE(void)
{
    if (!g_biblioteca_sde) return;
    FreeLibrary(g_biblioteca_sde);
    g_biblioteca_sde = nullptr;
}

int EsCarregadaDLLSDE(void) { return g_biblioteca_sde ? 1 : 0; }
