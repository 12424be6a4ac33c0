// Registry settings of file associations: the program (and its arguments) that opens a document of an
// extension or an e-mail address, the icon and the MIME type of an extension, and Explorer's choice of
// showing file extensions.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// ".exe", ".pif", ".bat", ".com", ".cmd", then an empty entry.
extern const char ExtensionsExecutables[6][5];

int DonaMostrarExtensionsExplorador(void);
int CanviaMostrarExtensionsExplorador(int mostra);
// command: 260 bytes. extensio without its dot, or "mailto". *arguments, when asked, is a heap text or null.
int DonaProgramaAssociat(char *ordre, const char *extensio, char **arguments, uint8_t prova_shell);
int SeparaOrdreObrir(char *ordre, char **arguments);
int DonaProgramaAssociatShlwapi(char *programa, const char *extensio_amb_punt);
int DonaProgramaTriatExplorador(char *ordre, const char *extensio, char **arguments);
int DonaIconaAssociada(char *fitxer_icona, int32_t *index, const char *extensio);
int DonaTipusContingut(char *tipus, size_t mida, const char *extensio);
int ExtreuIconesFitxer(const char *fitxer, HICON *gran, HICON *petita);
