/* The file hooks shapelib reads and writes through, for the Windows build: the C run-time's stdio with
   64-bit offsets (the hooks file that shapelib ships is not in the copy the Windows build compiles).
   shapelib skips a seek when it is already in place, so a write may follow a read directly: the C run-time
   needs a seek between the two, made here when the direction changes. */
#include <stdio.h>
#include <stdlib.h>
#include "shapefil.h"

typedef struct {
    FILE *f;
    int escrivint; /* the last operation wrote */
} FITXER_SHP;

static SAFile ObreShp(const char *nom, const char *acces)
{
    FITXER_SHP *p = (FITXER_SHP *)calloc(1, sizeof(FITXER_SHP));
    if (!p) return NULL;
    p->f = fopen(nom, acces);
    if (!p->f) {
        free(p);
        return NULL;
    }
    return (SAFile)p;
}
static void Direccio(FITXER_SHP *p, int escriure)
{
    if (p->escrivint != escriure) _fseeki64(p->f, 0, SEEK_CUR);
    p->escrivint = escriure;
}
static SAOffset LlegeixShp(void *b, SAOffset mida, SAOffset n, SAFile f)
{
    FITXER_SHP *p = (FITXER_SHP *)f;
    Direccio(p, 0);
    return fread(b, mida, n, p->f);
}
static SAOffset EscriuShp(void *b, SAOffset mida, SAOffset n, SAFile f)
{
    FITXER_SHP *p = (FITXER_SHP *)f;
    Direccio(p, 1);
    return fwrite(b, mida, n, p->f);
}
static SAOffset SituaShp(SAFile f, SAOffset on, int des)
{
    FITXER_SHP *p = (FITXER_SHP *)f;
    p->escrivint = 0;
    return _fseeki64(p->f, (long long)on, des) == 0 ? 0 : (SAOffset)-1;
}
static SAOffset PosicioShp(SAFile f) { return (SAOffset)_ftelli64(((FITXER_SHP *)f)->f); }
static int BuidaShp(SAFile f) { return fflush(((FITXER_SHP *)f)->f); }
static int TancaShp(SAFile f)
{
    FITXER_SHP *p = (FITXER_SHP *)f;
    int r = fclose(p->f);
    free(p);
    return r;
}
static int EsborraShp(const char *nom) { return remove(nom); }
static void ErrorShp(const char *missatge) { fprintf(stderr, "%s\n", missatge); }
static double RealShp(const char *text) { return atof(text); }

void SHPAPI_CALL SASetupDefaultHooks(SAHooks *ganxos)
{
    ganxos->FOpen = ObreShp;
    ganxos->FRead = LlegeixShp;
    ganxos->FWrite = EscriuShp;
    ganxos->FSeek = SituaShp;
    ganxos->FTell = PosicioShp;
    ganxos->FFlush = BuidaShp;
    ganxos->FClose = TancaShp;
    ganxos->Remove = EsborraShp;
    ganxos->Error = ErrorShp;
    ganxos->Atof = RealShp;
}
