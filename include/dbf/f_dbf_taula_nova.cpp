// Writing a table beside its destination and renaming it over it.
#include "dbf/f_dbf_taula_nova.h"

#include <cstring>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"

// Builds a replacement table in a temporary file and renames it over the destination only when it
// is complete. Obre or ObreAmbCapcalera takes the lock and writes the header, Afegeix adds the
// records in order, and Acaba fills in the count and swaps the files. A failed step goes through
// Falla or Abandona, which remove the temporary file and release the lock. The lock check here can
// also compare the header's little-endian count with the one the caller read: bytes 2C 01 00 00
// give 300.
bool BloquejaTaulaASubstituir(BloqueigFitxer &bloqueig, const char *cami, int64_t registres_llegits)
{
    if (!cami || AccesFitxer(cami, 0) != 0) return true;
    if (!bloqueig.Pren(cami)) return MostraMissatgeErrorId(68, cami), false;
    if (registres_llegits < 0) return true;
    uint8_t capcalera[8] = {0};
    FILE *f = ObreFitxer(cami, "rb");
    const bool llegit = f && fread(capcalera, 1, sizeof capcalera, f) == sizeof capcalera;
    if (f) fclose(f);
    const uint32_t n = uint32_t(capcalera[4]) | uint32_t(capcalera[5]) << 8 | uint32_t(capcalera[6]) << 16 |
                       uint32_t(capcalera[7]) << 24;
    if (!llegit || int64_t(n) != registres_llegits) {
        bloqueig.Deixa();
        return MostraMissatgeErrorId(68, cami), false;
    }
    return true;
}

// Reports before cleaning up and returns false, so callers can end with it in one expression.
bool TaulaNovaAlCostat::Falla()
{
    MostraMissatgeErrorId(68, desti_);
    Abandona();
    return false;
}

bool TaulaNovaAlCostat::Obre(BDXP *bd, int avisa)
{
    Abandona();
    CopiaCadenaAcotada(desti_, bd->NomFitxer, sizeof desti_);
    if (!BloquejaTaulaASubstituir(bloqueig_, desti_)) return false;
    FILE *f = ObreFitxerAlCostat(desti_, temporal_, sizeof temporal_);
    if (!f) {
        temporal_[0] = '\0';
        return Falla();
    }
    // Only the name is needed here: the header is written through the descriptor's file name, so
    // the stream is closed first and reopened below.
    fclose(f);
    // The engine writes the header into the new file; the descriptor keeps naming the destination.
    if (bd->CharSet == 0) bd->CharSet = DonaLanguageDriverDeCPG(desti_);
    if (bd->CharSet == 0) bd->CharSet = DonaLanguageDriverDBFPerDefecte();
    CopiaCadenaAcotada(bd->NomFitxer, temporal_, sizeof bd->NomFitxer);
    bd->nRegistres = 0;
    int escrit = EscriuCapcaleraDBF(bd, 1, avisa);
    CopiaCadenaAcotada(bd->NomFitxer, desti_, sizeof bd->NomFitxer);
    strcpy(bd->ModeLectura, "rb");
    if (!escrit) {
        Abandona();
        return false;
    }
    // Opened with "r+b" because "wb" would empty the file and lose the header just written.
    f_ = ObreFitxer(temporal_, "r+b");
    if (!f_ || _fseeki64(f_, (int64_t)bd->OffsetPrimerRegistre, SEEK_SET) != 0) return Falla();
    setvbuf(f_, nullptr, _IOFBF, 1 << 16);
    n_ = 0;
    be_ = true;
    return true;
}

bool TaulaNovaAlCostat::ObreAmbCapcalera(const char *desti, const void *capcalera, uint32_t mida)
{
    Abandona();
    CopiaCadenaAcotada(desti_, desti, sizeof desti_);
    if (!BloquejaTaulaASubstituir(bloqueig_, desti_)) return false;
    f_ = ObreFitxerAlCostat(desti_, temporal_, sizeof temporal_);
    if (!f_) {
        temporal_[0] = '\0';
        return Falla();
    }
    setvbuf(f_, nullptr, _IOFBF, 1 << 16);
    n_ = 0;
    be_ = fwrite(capcalera, 1, mida, f_) == mida;
    return be_ || Falla();
}

bool TaulaNovaAlCostat::Afegeix(const void *registre, size_t mida)
{
    // After a failure the stream is already closed, so further calls return false without
    // repeating the message.
    if (!f_ || !be_) return false;
    be_ = fwrite(registre, 1, mida, f_) == mida;
    if (!be_) return Falla();
    n_++;
    return true;
}

bool TaulaNovaAlCostat::Acaba(bool marca_final)
{
    if (!f_ || !be_) return false;
    uint8_t n[4] = {(uint8_t)n_, (uint8_t)(n_ >> 8), (uint8_t)(n_ >> 16), (uint8_t)(n_ >> 24)};
    // The mark must go first, while the stream still stands after the last record; the seek to
    // byte 4 then overwrites the count.
    bool be = (!marca_final || fputc(0x1A, f_) != EOF) && _fseeki64(f_, 4, SEEK_SET) == 0 && fwrite(n, 1, 4, f_) == 4;
    // The call stands left of "be" so that flush and close run even after an earlier failure.
    be = fflush(f_) == 0 && be;
    be = fclose(f_) == 0 && be;
    f_ = nullptr;
    if (!be) return Falla();
    if (SubstitueixFitxer(desti_, temporal_) != 0) {
        temporal_[0] = '\0'; // removed by the replacement
        MostraMissatgeErrorId(66, desti_, desti_);
        bloqueig_.Deixa();
        return false;
    }
    temporal_[0] = '\0';
    bloqueig_.Deixa();
    return true;
}

// Can be called repeatedly: each resource is cleared once released, so the destructor finds
// nothing to do after Acaba.
void TaulaNovaAlCostat::Abandona()
{
    if (f_) fclose(f_);
    f_ = nullptr;
    if (temporal_[0]) EsborraFitxer(temporal_);
    temporal_[0] = '\0';
    bloqueig_.Deixa();
}
