// What the files of the profile cache share: its entries and memory, the helpers on names and texts, and
// the steps that the cache, the parsing of a file's text and the text of profile files call in each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "general/codipag.h"
#include "general/ini.h"
#include "general/textcomu.h"

// What this process changed in a cached file since reading it: at write-back, everything else is taken
// from the file as it is then, so that another process's writes in the meantime are kept.
struct CANVIS_INI {
    std::set<std::string> seccions; // folded names of sections deleted or replaced whole
    // Folded "section\nkey" -> the value as read (absent: false), for the question on a conflict.
    std::map<std::string, std::pair<bool, std::string>> claus;
};

// The sections read from a file keep their key arrays and text blocks in a few large pieces owned by the
// file's entry instead of two allocations each: with many small sections, those allocations and the fresh
// memory they touch were most of the time of reading. The text blocks are laid out in the file's own text,
// over the part already parsed; the key arrays go to pieces that grow twice at a time. A section changed
// later moves to blocks of its own; an array or block inside a piece is never freed or resized alone.
struct MEMORIA_INI {
    std::vector<std::pair<char *, size_t>> trossos; // pieces of key arrays
    size_t usat = 0;                                 // in the last of them
    size_t primer = 1024;                            // the size of the first: about the file's size
    std::vector<std::pair<char *, size_t>> textos;   // file texts read, with their capacity
    char *escriptura = nullptr; // where the next text block goes in the last file text
    char *fi_text = nullptr;
    void *Reserva(size_t n);
    void Adopta(char *text, size_t mida, size_t capacitat);
    ~MEMORIA_INI();
};

namespace ini {

const uint32_t kMaximFitxers = 3128;
// The largest piece of key arrays. Pieces from 512 KiB up come from the reserve of large blocks, in large
// pages where the system gives them: a large file's keys then take a few large pieces, each costing a fault
// per 2 MiB when first written, instead of a hundred small ones costing one per 4 KiB.
const size_t kMidaTros = size_t(64) << 20;
const uint32_t kCreixementCache = 20;
const char kSentinella[] = "@#&%$|``|$%&#@";
const char kModul[] = "..\\..\\..\\..\\..\\include\\general\\ini";
const char kContacteSuport[] = "Talvera technical support";
// Blocks from this size up come from the reserve of large blocks (PrenBloc).
const size_t kBlocReservable = 1u << 20;

// The cache: its entries sorted by key, and the one used last.
extern FITXER_INI *g_fitxers;
extern uint32_t g_n_fitxers;
extern uint32_t g_capacitat;
extern uint32_t g_pista;
extern std::string g_text_seccions; // result of TextSeccionsINI
// The text of an XML node being opened as a profile: read in place of a file by LlegeixFitxerINI.
extern const std::string *g_text_node_xml;
// Every piece of every MEMORIA_INI, start -> end: whether a section's array or block is its own.
extern std::map<uintptr_t, uintptr_t> g_trossos;
// Sections and keys moved within their arrays by merges and removals of duplicates.
extern uint64_t g_registres_moguts;
extern uint64_t g_fitxers_llegits;
// The key array that each section being read fills before its keys go to the file's pieces.
extern CLAU_INI *g_claus_lectura;
extern uint32_t g_capacitat_lectura;

// The reserve of large blocks.
void *PrenBloc(size_t n, size_t *mida);
// A large file is about to be read: blocks the reserve kept unused for long are freed.
void ComencaLecturaGran();
void AlliberaReservaVella(bool tota);
void DeixaBloc(void *p);
void DeixaBlocAmbMida(void *p, size_t mida);
void *CreixBloc(void *p, size_t usat, size_t n, size_t *mida);
bool EnMemoriaLectura(const void *p);
void AlliberaPropi(void *p);

// Small helpers.
void MostraErrorId(int id);
std::string Formata(const char *format, const char *a, const char *b = "");
void MostraErrorNom(int id, const char *nom);
void RegistraSortida();
char Majuscula(char c);
int ComparaNoms(const char *a, uint32_t la, const char *b, uint32_t lb);
// ComparaNoms(...) == 0, with names of other lengths or other last bytes told apart at once.
bool NomsIgualsINI(const char *a, uint32_t la, const char *b, uint32_t lb);
bool NomsIguals(const char *a, const char *b);
// Narrows [inici, fi) to its text without blanks (and line ends) at either end.
inline void Retallat(const char *&inici, const char *&fi, bool salts)
{
    while (inici < fi && (salts ? EsBlancOSalt(*inici) : EsBlanc(*inici))) inici++;
    while (fi > inici && (salts ? EsBlancOSalt(fi[-1]) : EsBlanc(fi[-1]))) fi--;
}
std::string ValorSenseCometes(std::string v);
std::string ValorEscrit(const char *v, uint32_t n);
std::string LiniaClau(const CLAU_INI *c);
std::string LiniesComentari(const char *text, uint32_t n);
std::string Comentari(const char *inici, const char *fi);

// Section records.
struct AfegidesINI {
    uint32_t n = 0; // the last n sections of the array
    bool indexades = false;
    GANXO_CAS plegador = nullptr; // the folding the index was made with
    std::unordered_map<std::string, uint32_t> index;
};
extern std::unordered_map<const char *, AfegidesINI> &g_afegides;

// Points a text of a section at a temporary copy; CompactaSeccioINI then brings it into the block.
// A deque never moves its elements, so that pointers into short texts stay valid however many are added.
struct TextsTemporals {
    std::deque<std::string> textos;
    char *posa(const std::string &t)
    {
        textos.push_back(t);
        return textos.back().data();
    }
};

void AlliberaSeccio(SECCIO_INI *s);
void AlliberaEntrada(FITXER_INI *f);
int32_t CercaClau(const SECCIO_INI *s, const char *nom, uint32_t llarg, uint32_t *pos);
AfegidesINI *Afegides(const FITXER_INI *f);
std::string NomPlegat(const char *nom, uint32_t llarg);
void OrdenaAfegides(FITXER_INI *f);
int32_t CercaSeccio(FITXER_INI *f, const char *nom, uint32_t llarg, uint32_t *pos);
bool ReservaClaus(SECCIO_INI *s, uint32_t pista);
bool ReservaSeccions(FITXER_INI *f, uint32_t pista);
void OrdenaClaus(SECCIO_INI *s);
void OrdenaSeccions(FITXER_INI *f);
bool AfegeixClau(SECCIO_INI *s, TextsTemporals &tmp, const std::string &nom, const std::string &valor,
                 const std::string &comentari, uint32_t ordre, uint32_t pista);
std::string SenseSalts(std::string t);

// The cache.
// What finding a file's key already did with it: the stream it opened (with the time and size that opening
// took), or that nothing was there under any case.
struct ObertaINI {
    FILE *fp = nullptr;
    FILETIME data{};
    int64_t mida = -1;
    DWORD atributs = 0;
    bool amb_atributs = false;
    bool absent = false;
    ~ObertaINI()
    {
        if (fp) fclose(fp);
    }
};

int LlegeixFitxerINIObert(FITXER_INI *f, const char *cami, int per_escriure, ObertaINI *oberta);
std::string Plegada(const std::string &clau);
std::string ClauDeCami(const char *cami);
const std::string *ClauRecordada(const char *cami);
// The index of the entry of a name recorded by RecordaClau, or -1 (*pos as CercaEntrada gives it then).
int32_t EntradaRecordada(const char *cami, uint32_t *pos);
void RecordaClau(const char *cami, const std::string &clau, int32_t index);
int32_t CercaEntrada(const std::string &clau, uint32_t *pos);
std::string ClauObrint(const char *cami, ObertaINI *oberta);
void FesMesRecent(uint32_t index);
void TreuEntrada(uint32_t index);
int BuidaEntrada(uint32_t index, bool sempre_treu);
FILETIME DataFitxer(const char *cami, bool *existeix);
bool DadesFitxerObert(FILE *fp, FILETIME *data, int64_t *mida);
bool DataZero(const FILETIME &f);

// The file's text.
bool EsLiniaComentari(const char *p);
const char *CercaCapcalera(const char *p, const char *fi);
const char *LlegeixClaus(SECCIO_INI *s, const char *inici, const char *fi, uint32_t pista, bool capcalera);
// Adds the key of the line [linia_clau, fl) whose first '=' is at igual, with the comment lines that begin
// at primera before it; false without memory.
bool AfegeixClauLlegida(SECCIO_INI *s, const char *primera, const char *linia_clau, const char *igual, const char *fl,
                        uint32_t pista);
bool TeTextReal(const char *a, const char *b);
std::string TextEscrit(FITXER_INI *f);
int LlegeixText(FITXER_INI *f, char *text, size_t llarg, size_t capacitat, const char *cami);
int32_t TrobaEntrada(const char *cami, int per_escriure);

// Argument preparation: trimmed copies in the text-file code page.
struct Argument {
    bool present = false;
    std::string text;
};
Argument Prepara(const char *s, bool valor);

// The same for a read: the trimmed text is used where it stands, and copied only when the code page hook
// converts it.
struct Vista {
    bool present = false;
    const char *p = "";
    uint32_t n = 0;
    std::string propi;
};
void PreparaVista(const char *s, bool valor, Vista &a);

std::string AIntern(std::string s);
DWORD CopiaValor(char *buffer, DWORD mida, const char *valor, size_t llarg);
DWORD CopiaLlista(char *buffer, DWORD mida, const std::vector<std::string> &noms);
std::vector<std::string> NomsSeccions(FITXER_INI *f);
std::vector<CLAU_INI *> ClausEnOrdre(SECCIO_INI *s);
void TreuSeccio(FITXER_INI *f, uint32_t i);
int32_t NovaSeccio(FITXER_INI *f, const std::string &nom);
void LlegeixLlistaClaus(SECCIO_INI *s, const char *llista);
std::string DescripcioCaixa();
std::string Plegat(const char *nom, uint32_t llarg);
std::string PlegatClau(const std::string &seccio, const std::string &clau);
CANVIS_INI *Canvis(FITXER_INI *f);
void AnotaClau(FITXER_INI *f, const std::string &seccio, const std::string &clau);
void AnotaSeccio(FITXER_INI *f, const char *nom, uint32_t llarg);

// A lock on a profile file held while it is read back and replaced. The file is replaced by renaming, so
// after the lock is taken the path must still name the locked file; otherwise the lock is taken again.
struct Bloqueig {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool Pren(const char *cami);
    void Deixa();
    ~Bloqueig() { Deixa(); }
};

bool ReconciliaAmbDisc(FITXER_INI *f);
size_t MidaBlocSeccio(const SECCIO_INI *s);
void CopiaBlocSeccio(SECCIO_INI *s, char *bloc);
int PassaAPeces(FITXER_INI *f, SECCIO_INI *s);

} // namespace ini

// Rewrites a profile in place (ini_text.cpp).
int EscriuEnLloc(FITXER_INI *f, const char *cami, const std::string &disc);
