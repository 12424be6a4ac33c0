// Package services of the installer: file dates against package dates (with a one-hour margin for
// daylight saving), the manifest member that refuses packages made for a newer installer, and folders.
#pragma once

#include "qxz/qxz.h"

// The manifest member: its date is that of the oldest installer that may install the package.
#define NOM_MANIFEST_QXZ "INST_QX3.000"

// 1 a later than b, 0 equal, -1 earlier: date, hour, minute, then two-second units.
int ComparaDataEntradesQXZ(const ENTRADA_QXZ *a, const ENTRADA_QXZ *b);
// Adds one hour to the entry's time, rolling over into the next day, month and year.
void SumaUnaHoraEntradaQXZ(ENTRADA_QXZ *entrada);
// As ComparaDataEntradesQXZ, but times exactly one hour apart compare as equal.
int ComparaDataEntradesAmbMargeQXZ(const ENTRADA_QXZ *a, const ENTRADA_QXZ *b);

// The running installer's own entry (its path, date, time and attributes): 0, or 1 after message 264.
int RecordaDataInstalador(const char *cami_instalador);
void OblidaDataInstalador(void);
// 0 the installer may install the package, 1 the installer is too old (reported), 2 no manifest.
int ComprovaVersioInstalador(const DIRECTORI_QXZ *directori);
// Clears the attributes of the first manifest member's file on disk and removes it; 0.
int EsborraManifestQXZ(const DIRECTORI_QXZ *directori);
// 1 when the folder is a prefix of the path (ignoring case), the path is longer and '\' follows the prefix.
int EsDinsCarpeta(const char *cami, const char *carpeta);

// Installs a package of user data: members inside the palettes, symbols, favourite-collections or templates
// folder name (the current language's) go into the matching folder of the parameter record, the others
// beside the installer. 0 installed, 1 failure or refused, 9 the package has no manifest.
int InstallaPaquetUsuariQXZ(const char *paquet);
