// A metadata record made from an old vector documentation header, and the reading of metadata for layers
// that have no metadata REL but their documentation headers.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "metadata/Fmetadata.h"
#include "metadata/Fmetadata_exactitud.h"
#include "metadata/bandesmd.h"
#include "metadata/convrel.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadata.h"
#include "metadata/srsrel.h"
#include "refsys/crea_sr.h"
#include "rel/BDGneric.h"
#include "rel/L_REL_qx.h"
#include "rel/nomrel.h"
#include "rel/tipusdada.h"
#include "metadata/catgoria.h"
#include "metadata/docmetadades.h"

namespace {

// Builds metadata records from the old documentation headers of a layer that has no metadata REL.
// The reading function lists the REL's data files, reads one header per file for a raster or only
// the first file's header for a vector, and has a record made from them. It then adds what needs
// the finished record: the attribute table and the reference system. Failures in those two steps
// only set result bits, while a header that cannot be read ends the call without a record. The
// headers end up with the caller or are released here.
enum : unsigned { MSG_NO_OBRE_MD = 4, MSG_TIPUS_OBJECTE = 160, MSG_MANCA_MEMORIA_DOCMETADADES_LECTURA = 264, MSG_NO_IMPLEMENTAT_DOCMETADADES_LECTURA = 508,
                  MSG_PARAMETRE = 8042 };

// Results of the documentation-header route.
constexpr int kDocNoLlegit = 5;
constexpr int kSenseFitxers = 6;
// These two are bits that accompany a usable record, 0x2C when both happen, whereas 5 and 6 are
// whole values returned without one. Since 6 also shares bit 4 with 0x0C, a caller has to compare
// with 5 and 6 before testing bits.
constexpr int kTaulaNoOberta = 0x0C;
constexpr int kSistemaNoFet = 0x20;

// Null for a text vector ("V"): the caller then leaves dateStamp unset and takes the file
// identifier from the data file's name.
const char *ExtensioDocVector(char lletra)
{
    switch (lletra) {
    case 'T': return ".dvt";
    case 'A': return ".dva";
    case 'N': return ".dvn";
    case 'P': return ".dvp";
    default: return nullptr;
    }
}

// A polygon or arc file named in a header: the extension added when missing, joined to the data file's folder,
// and made absolute.
std::string CamiDeCapcalera(const char *nom, const char *ext, const char *fitxer)
{
    char c[MAX_PATH];
    CopiaCadenaAcotada(c, nom, sizeof c);
    TreuBlancsExtrems(c);
    // A blank name stays empty instead of becoming a bare ".pol" or ".arc" joined to the folder.
    if (!c[0]) return "";
    char e[16] = "";
    DonaExtensioFitxer(e, sizeof e, c);
    std::string s = c;
    // With ext "pol" and the data file "C:\dades\rius.arc", the name "conca" becomes "conca.pol"
    // and then "C:\dades\conca.pol".
    if (!e[0]) s += std::string(".") + ext;
    if (fitxer) {
        char carpeta[MAX_PATH] = "";
        ExtreuDirectori(carpeta, sizeof carpeta, fitxer);
        if (carpeta[0]) {
            char nom_c[MAX_PATH];
            CopiaCadenaAcotada(nom_c, s.c_str(), sizeof nom_c);
            ComposaCamiFitxer(carpeta, nom_c, true);
            s = nom_c;
        }
    }
    char abs[MAX_PATH];
    if (DonaCamiAbsolut(abs, s.c_str())) s = abs;
    return s;
}


} // namespace

// The header stays the caller's: it is only read here. The record passes to the caller on success
// and is released on the failure paths.
METADADES_CAPA *CreaMetadadesVector(DOC_VECTOR *doc, char lletra, const char *fitxer, const char *separador,
                                    const char *organisme, int flags)
{
    if (!doc) return nullptr;
    METADADES_CAPA *md = CreaMetadades();
    if (!md) {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES_LECTURA);
        return nullptr;
    }
    auto SenseMemoria = [&]() -> METADADES_CAPA * {
        MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES_LECTURA);
        AlliberaMetadades(md);
        return nullptr;
    };
    // The comparisons below are all with capitals; the cast is needed because toupper is undefined
    // for negative char values.
    lletra = (char)toupper((unsigned char)lletra);
    if (lletra == 'I') {
        MostraMissatgeErrorId(MSG_NO_IMPLEMENTAT_DOCMETADADES_LECTURA);
        AlliberaMetadades(md);
        return nullptr;
    }
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], doc->titol, sizeof md->identificacio.DatasetTitle[0]);

    std::string nom_doc;
    if (fitxer && fitxer[0]) {
        // An array of one name, as the date function takes a list of 260-byte names and a count.
        // The data file dates the creation, the header file dates the metadata.
        char noms[1][260];
        CopiaCadenaAcotada(noms[0], fitxer, sizeof noms[0]);
        DonaPeriodeDatesFitxers(&md->VisioGeneral.CreationDate, 1, noms[0], 1);
        if (const char *e = ExtensioDocVector(lletra)) {
            char base[MAX_PATH] = "";
            if (!TreuExtensio(base, sizeof base, fitxer)) CopiaCadenaAcotada(base, fitxer, sizeof base);
            // For "A", "C:\dades\rius.arc" gives "C:\dades\rius.dva".
            nom_doc = std::string(base) + e;
            CopiaCadenaAcotada(noms[0], nom_doc.c_str(), sizeof noms[0]);
            DonaPeriodeDatesFitxers(&md->metadades.dateStamp, 1, noms[0], 1);
        }
    }
    CopiaCadenaAcotada(md->FileIdentifier,
                       GeneraFileIdentifier(!nom_doc.empty() ? nom_doc.c_str() : fitxer ? fitxer : ""),
                       sizeof md->FileIdentifier);

    // Only the record's object letter follows the header, "line" and "arc" both giving "A". lletra
    // itself stays "V", so the tests further down still treat the layer as a text file. An unknown
    // type shows a message and leaves the letter at 0, and the record is still made.
    if (lletra == 'V') {
        static const struct {
            const char *nom;
            char lletra;
        } kObjectes[] = {{"point", 'T'}, {"node", 'N'}, {"arc", 'A'}, {"line", 'A'}, {"polygon", 'P'}};
        char objecte[sizeof doc->TipusObjecte];
        CopiaCadenaAcotada(objecte, doc->TipusObjecte, sizeof objecte);
        TreuBlancsExtrems(objecte);
        md->VisioGeneral.objects = 0;
        for (const auto &o : kObjectes)
            if (!_stricmp(objecte, o.nom)) md->VisioGeneral.objects = o.lletra;
        if (!md->VisioGeneral.objects)
            MostraMissatgeError((FormataMissatge(MSG_TIPUS_OBJECTE) + "point, node, arc, line, polygon").c_str());
    } else {
        md->VisioGeneral.objects = lletra;
    }
    md->VisioGeneral.AspectesTecnics.representacio = (uint8_t)doc->TipusFitxer;

    // Has to precede the band's resolution below, which is applied or not according to the
    // record's kind of reference system.
    AssignaSRHDesDeDocVector(doc, md);
    // A tolerance that is not a number reads as 0 through atof. Any nonzero result is handled as
    // lack of memory and drops the whole record.
    if (LlegeixLlinatgeDeComentaris(md, doc->comentaris ? doc->comentaris : "", atof(doc->tolerancia),
                                    separador ? separador : "\r\n", organisme))
        return SenseMemoria();

    ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
    if (lletra == 'A' && doc->nCiclats > 0 && doc->Ciclats) {
        at.Ciclat = (char (*)[MIDA_CAMI_MD])calloc((size_t)doc->nCiclats, sizeof *at.Ciclat);
        if (!at.Ciclat) {
            // Unlike the other allocations, a failure here is not fatal: the message is shown and
            // the record goes on without its list of polygon files, the count being set only once
            // the list is filled.
            MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES_LECTURA);
        } else {
            for (int16_t k = 0; k < doc->nCiclats; k++)
                CopiaCadenaAcotada(at.Ciclat[k], CamiDeCapcalera(doc->Ciclats[k], "pol", fitxer).c_str(),
                                   sizeof at.Ciclat[k]);
            at.nCiclat = (uint32_t)doc->nCiclats;
        }
    }
    if (lletra == 'P')
        CopiaCadenaAcotada(at.ArcSource, CamiDeCapcalera(doc->FontArcs, "arc", fitxer).c_str(), sizeof at.ArcSource);

    // The other kinds end here; their attribute table is opened later by
    // LlegeixMetadadesDeDocumentacio.
    if (lletra != 'V') {
        md->DescEspacial.env = {doc->MinX, doc->MaxX, doc->MinY, doc->MaxY};
        return md;
    }
    md->DescEspacial.env = {doc->MinX, doc->MaxX, doc->MinY, doc->MaxY};
    if (flags & 1) return md;

    // A text vector file: one band, the file, whose values are the identifiers.
    BD_GENERICA *bd = CreaBDGenericaDeTaula(&md->taula);
    if (!bd || !(bd->banda = CreaBandes(1))) return SenseMemoria();
    bd->nBandes = 1;
    DESCRIPCIO_BANDA *b = bd->banda;
    if (!(b->nom = strdup("1")) || !(b->descriptor = strdup("1"))) return SenseMemoria();
    if (fitxer && !(b->NomFitxer = strdup(fitxer))) return SenseMemoria();
    b->visible = 1;
    // IdType 2 gives code 30 and 4 gives 40; an unexpected value shows a message and keeps 127,
    // the same code as for 0.
    int8_t codi = 127;
    switch (doc->CodiTipusId) {
    case 0: codi = 127; break;
    case 2: codi = 30; break;
    case 4: codi = 40; break;
    default: MostraMissatgeErrorId(MSG_PARAMETRE, "IdType"); break;
    }
    const TIPUS_DADA *fila = nullptr;
    if (DonaTipusDada(&fila, codi)) b->TipusDada = fila;
    // On false the function leaves the band's resolution untouched, so it is cleared here together
    // with its units.
    if (!ResolucioIErrorBanda(md, b, doc->resolucio, doc->ErrorPosicio)) {
        b->resolucio = b->resolucioY = 0;
        b->UnitatsResolucio[0] = 0;
    }
    b->DescEspacial.env = md->DescEspacial.env;
    ActualitzaMetadadesGlobalsDeBandes(md);
    return md;
}

// Both outputs are cleared first and filled only when a record is made, so after 5 or 6 the caller
// has nothing to release.
int LlegeixMetadadesDeDocumentacio(const char *rel, char lletra, int nom_rel, METADADES_CAPA **md, void **documentacio,
                                   int flags)
{
    if (md) *md = nullptr;
    if (documentacio) *documentacio = nullptr;
    if (!rel || !md) return kSenseFitxers;
    char nom[MAX_PATH];
    CopiaCadenaAcotada(nom, rel, sizeof nom);
    NOM_FITXER_REL *llista = nullptr;
    uint32_t n = 0;
    LlistaFitxersDadesDeREL(nom, nullptr, &llista, &n,
                            (nom_rel ? 0 : LLISTA_REL_IDRISI) | ((flags & 0x0040) ? LLISTA_REL_CERCA_DIRECTORI : 0));
    // Releases the file list on every return below, including the early ones.
    struct AlliberaLlista {
        NOM_FITXER_REL *l;
        ~AlliberaLlista() { free(l); }
    } allibera_llista{llista};
    if (!llista || n == 0) return kSenseFitxers;

    auto NoLlegit = [](const char *fitxer) {
        char text[512];
        snprintf(text, sizeof text, "%s\n -> %s", FormataMissatge(MSG_NO_OBRE_MD).c_str(), fitxer);
        AfegeixAvisCamiLlarg(fitxer, text, sizeof text);
        MostraMissatgeError(text);
        return kDocNoLlegit;
    };
    int resultat = 0;
    void *docs = nullptr;
    uint32_t n_docs = 1;
    if (lletra == 'I') {
        DOC_RASTER *v = (DOC_RASTER *)calloc(n, sizeof(DOC_RASTER));
        if (!v) {
            MostraMissatgeErrorId(MSG_MANCA_MEMORIA_DOCMETADADES_LECTURA);
            return kDocNoLlegit;
        }
        for (uint32_t i = 0; i < n; i++) {
            DOC_RASTER *d = LlegeixDocRaster(llista[i], 0);
            if (!d) {
                // Only the i headers already moved into the array are released: if the third file
                // fails, i is 2 and elements 0 and 1 go.
                AlliberaDocsDeMetadades(v, i, 'I');
                return NoLlegit(llista[i]);
            }
            // A shallow copy: whatever the header points to now belongs to the array element, so
            // only the outer block is freed, not its contents.
            v[i] = *d;
            free(d);
        }
        docs = v;
        n_docs = n;
        *md = CreaMetadadesDeDocRaster(v, llista, n, "\r\n", nullptr, flags & 1);
    } else {
        DOC_VECTOR *d = LlegeixDocVector(llista[0], nullptr, 0);
        if (!d) return NoLlegit(llista[0]);
        docs = d;
        *md = CreaMetadadesVector(d, lletra, llista[0], "\r\n", nullptr, flags & 1);
        // A "V" layer is left out because its table is the band made with the record. Only bit
        // 0x8000 of the result counts as a failure, and the record is kept even then.
        if (*md && !(flags & LLEGEIX_MD_SENSE_TAULA) && lletra != 'V' &&
            (ObreTaulaDeCapaAmbMetadades(rel, &(*md)->taula, (*md)->SRH.unitats,
                                         ((flags & 0x0800) ? 32 : 0) | ((flags & 0x8000) ? 0x80 : 0), *md) &
             0x8000))
            resultat |= kTaulaNoOberta;
    }
    // Built only for a cartographic system and on request; on failure the record is still
    // returned, with a null system and bit 0x20.
    if (*md && (flags & LLEGEIX_MD_AMB_SISTEMA_REFERENCIA) && (*md)->SRH.tipus == SRH_CARTOGRAFIC) {
        (*md)->SRH.SistemaReferencia = CreaSistemaReferencia((*md)->SRH.HorizontalSystemIdentifier, nullptr, rel, 1);
        if (!(*md)->SRH.SistemaReferencia) resultat |= kSistemaNoFet;
    }
    // The release function tells only "I" from the rest, so "V" serves here for every vector kind.
    const char lletra_docs = lletra == 'I' ? 'I' : 'V';
    if (!*md) {
        AlliberaDocsDeMetadades(docs, n_docs, lletra_docs);
        return kDocNoLlegit;
    }
    // The headers change hands only here, once nothing else can fail; without a receiver they are
    // released.
    if (documentacio) *documentacio = docs;
    else AlliberaDocsDeMetadades(docs, n_docs, lletra_docs);
    return resultat;
}
