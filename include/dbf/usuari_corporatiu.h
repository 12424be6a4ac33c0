// The group of a user in the corporate table of the parameter file: a DBF with the fields "USUARI" and
// "GRUP". The parameter-file reader below the tables reaches it through the function handed down at
// start-up (EstableixCercaUsuariTaulaDBF).
#pragma once

// 1 group found (heap text in *grup), 2 user not listed, 3 user without group, 5 failure (reported).
int CercaUsuariTaulaDBF(const char *usuari, const char *taula, char **grup);
