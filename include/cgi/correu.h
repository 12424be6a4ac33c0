// Mail through outside command-line senders ("blat.exe", "cmail.exe") found in a given folder or beside
// the program: a plain body, a body kept in a file, or an HTML body with a plain-text alternative and
// embedded images. The sender runs with an argument vector, never through a command interpreter; the user
// name and password never appear on its command line: they travel in an options file that only the user
// can read, named by "-of", removed after the run.
#pragma once

#include <cstdint>

#define CORREU_STARTTLS 0x1      // cmail.exe with STARTTLS
#define CORREU_CMAIL_SENSE_TLS 0x10 // cmail.exe without STARTTLS
#define MAX_IMATGES_CORREU 20

// Each: the sender's exit value; 1 on a failure before the run (message shown).
intptr_t EnviaCorreuText(const char *carpeta, const char *text, const char *destinataris, const char *assumpte,
                         const char *remitent, const char *servidor, unsigned long port, const char *usuari,
                         const char *contrasenya, uint32_t flags);
intptr_t EnviaCorreuFitxer(const char *carpeta, const char *fitxer, const char *destinataris, const char *assumpte,
                           const char *remitent, const char *servidor, unsigned long port, const char *usuari,
                           const char *contrasenya, uint32_t flags);
intptr_t EnviaCorreu(const char *carpeta, const char *fitxer_html, const char *carpeta_imatges,
                     const char *fitxer_alternatiu, const char *destinataris, const char *assumpte,
                     const char *remitent, const char *servidor, unsigned long port, const char *usuari,
                     const char *contrasenya, uint32_t flags);

// "-" + name + ":" + value, a new heap text (free()), or null after message 264.
char *ComposaOpcioCorreu(const char *nom, const char *valor);
// "-host:" [user] [":" password] ["@"] server [":" port], a new heap text, or null after message 264.
char *ComposaOpcioHostCorreu(const char *usuari, const char *contrasenya, const char *servidor, unsigned long port);
