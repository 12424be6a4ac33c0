// Location of the parameter files.
#pragma once

// Removes an "NT" folder level from a path whose file is missing there (older installations kept the
// programs in a folder "NT" below the program folder). Returns the path.
char *TreuSubdirectoriNT(char *path);

// The path of the parameter file in use (a heap text), null until found.
extern char *NomFitxerParametres;
// Keeps the path that CercaFitxerEnDirectoris gives; 1 when that file exists, 0 when not.
int EstableixFitxerParametres(const char *nom, const char *segon_directori, const char *primer_directori);
// The name in the first folder, else as given, else in the second folder (new heap text; null without
// memory).
char *CercaFitxerEnDirectoris(const char *nom, const char *segon_directori, const char *primer_directori);
// The launcher's parameter file ("DirectQX.par"), in sortida (260 bytes).
char *DonaNomFitxerParDirectQX(char *sortida);
char *DonaNomFitxerParEnDirectori(char *sortida, const char *nom, const char *directori, int mostra);
void AlliberaFitxerParametres(void);
