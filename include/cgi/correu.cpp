// Mail through outside senders. The arguments are those each sender documents; the credentials go to an
// options file of mode 0600 (the senders' "-of" option file) instead of the command line, which every
// user of the machine can read while the sender runs.
#include "cgi/correu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "cgi/utilweb.h"
#include "compat/crt.h"
#include "general/camins.h"
#include "general/directori.h"
#include "general/executa.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"

namespace {

const unsigned kCaracterControlCorreu = 9741; // "The mail server, user name or password holds a control character."

enum class ModeCorreu { Text, Fitxer, Html };

bool EsBuitCorreu(const char *s)
{
    return s == nullptr || *s == '\0';
}

// The folder of the senders: the one given, else the program's own.
std::string CarpetaRemitent(const char *carpeta)
{
    if (!EsBuitCorreu(carpeta)) return TreuPrefixCamiLlarg(carpeta);
    char exe[512] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const char *dir = DonaDirectoriFitxer(exe);
    return TreuPrefixCamiLlarg(dir ? dir : "");
}

// The images of the folder to embed, in listing order: plain files only, at most MAX_IMATGES_CORREU.
std::vector<std::string> ImatgesCorreu(const char *carpeta)
{
    std::vector<std::string> imatges;
    if (EsBuitCorreu(carpeta)) return imatges;
    const std::string patro = UneixCami(carpeta, "*.*");
    FITXER_TROBAT f;
    for (int r = CercaPrimerFitxer(patro.c_str(), &f); r == 0 && imatges.size() < MAX_IMATGES_CORREU;
         r = CercaSeguentFitxer(&f)) {
        if (f.atributs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) continue;
        std::string cami;
        if (ComposaCamiCopia(carpeta, f.nom, true, &cami)) imatges.push_back(cami);
    }
    TancaCercaFitxer(&f);
    return imatges;
}

// An options file that only the user can read, holding the arguments given one per line; its name, or
// empty when it cannot be written (message shown). Its name cannot be foreseen and it is created anew, so
// no file or link already in the temporary folder receives the secrets.
std::string EscriuFitxerOpcionsCorreu(const std::vector<std::string> &opcions)
{
    char carpeta[MAX_PATH];
    DonaDirectoriTemporal(carpeta);
    char *nom = ReservaNomFitxerUnic(carpeta, "OPC.tmp", 8, 0);
    if (nom == nullptr) return std::string();
    const std::string cami = nom;
    free(nom);
    // The reserved file is written in place: it is not made anew under the name.
    FILE *f = ObreFitxer(cami.c_str(), "r+b");
    if (f == nullptr) {
        MostraMissatgeErrorId(51, cami.c_str());
        EsborraFitxer(cami.c_str());
        return std::string();
    }
    std::string text;
    for (const std::string &o : opcions) text += o + "\n";
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        MostraMissatgeErrorId(51, cami.c_str());
        EsborraFitxer(cami.c_str());
        return std::string();
    }
    return cami;
}

// Each option takes one line of the options file: a line end (or any control character) inside a value
// would start options of its own.
bool TeCaracterControlCorreu(const char *s)
{
    for (; s && *s; s++)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7F) return true;
    return false;
}

intptr_t EnviaCorreuComu(ModeCorreu mode, const char *carpeta, const char *cos, const char *carpeta_imatges,
                         const char *alternatiu, const char *destinataris, const char *assumpte, const char *remitent,
                         const char *servidor, unsigned long port, const char *usuari, const char *contrasenya,
                         uint32_t flags)
{
    const std::vector<std::string> imatges =
        mode == ModeCorreu::Html ? ImatgesCorreu(carpeta_imatges) : std::vector<std::string>();
    const std::string dir = CarpetaRemitent(carpeta);
    const bool cmail = !EsBuitCorreu(servidor) && (flags & (CORREU_STARTTLS | CORREU_CMAIL_SENSE_TLS));
    const char *nom_remitent = cmail ? "cmail.exe" : "blat.exe";
    std::string programa;
    if (!ComposaCamiCopia(dir.c_str(), nom_remitent, true, &programa) || AccesFitxer(programa.c_str(), 0) != 0) {
        MostraMissatgeErrorId(57, nom_remitent, dir.c_str());
        return 1;
    }
    if (TeCaracterControlCorreu(servidor) || TeCaracterControlCorreu(usuari) || TeCaracterControlCorreu(contrasenya)) {
        MostraMissatgeErrorId(kCaracterControlCorreu);
        return 1;
    }
    auto t = [](const char *s) { return std::string(s ? s : ""); };
    std::vector<std::string> args{programa};
    std::vector<std::string> secrets; // into the options file
    if (cmail) {
        const char *opcio_cos = mode == ModeCorreu::Text ? "body" : mode == ModeCorreu::Fitxer ? "body-file" : "body-html";
        args.push_back("-" + std::string(opcio_cos) + ":" + t(cos));
        args.push_back("-to:" + t(destinataris));
        args.push_back("-subject:" + t(assumpte));
        args.push_back("-from:" + t(remitent));
        const bool credencials = !EsBuitCorreu(usuari) || !EsBuitCorreu(contrasenya);
        char *host = ComposaOpcioHostCorreu(usuari, contrasenya, servidor, port);
        if (host == nullptr) return 1;
        (credencials ? secrets : args).push_back(host);
        free(host);
        if (mode == ModeCorreu::Html) args.push_back("-body-file:" + t(alternatiu));
        if (flags & CORREU_STARTTLS) args.push_back("-starttls");
        for (const std::string &im : imatges) {
            args.push_back("-embed");
            args.push_back("-ai:" + im);
        }
    } else {
        if (mode == ModeCorreu::Text) {
            // The vector keeps the body one argument: no quotes of its own, which would reach the mail.
            args.insert(args.end(), {"-", "-body", t(cos)});
        } else {
            args.push_back(t(cos));
            if (mode == ModeCorreu::Html) args.push_back("-html");
        }
        args.insert(args.end(), {"-t", t(destinataris), "-s", t(assumpte), "-f", t(remitent), "-try", "3"});
        if (!EsBuitCorreu(servidor)) {
            args.insert(args.end(), {"-server", servidor});
            if (!EsBuitCorreu(usuari) && !EsBuitCorreu(contrasenya)) secrets = {"-u", usuari, "-pw", contrasenya};
        }
        if (mode == ModeCorreu::Html) args.insert(args.end(), {"-alttextf", t(alternatiu)});
        args.push_back("-q");
        for (const std::string &im : imatges) args.insert(args.end(), {"-embed", im});
    }
    std::string fitxer_opcions;
    if (!secrets.empty()) {
        fitxer_opcions = EscriuFitxerOpcionsCorreu(secrets);
        if (fitxer_opcions.empty()) return 1;
        args.insert(args.end(), {"-of", fitxer_opcions});
    }
    std::vector<const char *> v;
    for (const std::string &a : args) v.push_back(a.c_str());
    const intptr_t r = ExecutaProgramaAmbVectorArguments(P_WAIT, static_cast<int>(v.size()), v.data());
    if (!fitxer_opcions.empty()) EsborraFitxer(fitxer_opcions.c_str());
    return r;
}

} // namespace

char *ComposaOpcioCorreu(const char *nom, const char *valor)
{
    std::string s = "-" + std::string(nom ? nom : "") + ":" + (valor ? valor : "");
    char *r = strdup(s.c_str());
    if (r == nullptr) MostraMissatgeErrorId(264);
    return r;
}

char *ComposaOpcioHostCorreu(const char *usuari, const char *contrasenya, const char *servidor, unsigned long port)
{
    std::string s = "-host:";
    if (!EsBuitCorreu(usuari)) s += usuari;
    if (!EsBuitCorreu(contrasenya)) s += ":" + std::string(contrasenya);
    if (!EsBuitCorreu(usuari) || !EsBuitCorreu(contrasenya)) s += "@";
    s += servidor ? servidor : "";
    if (port != 0) s += ":" + std::to_string(port);
    char *r = strdup(s.c_str());
    if (r == nullptr) MostraMissatgeErrorId(264);
    return r;
}

intptr_t EnviaCorreuText(const char *carpeta, const char *text, const char *destinataris, const char *assumpte,
                         const char *remitent, const char *servidor, unsigned long port, const char *usuari,
                         const char *contrasenya, uint32_t flags)
{
    return EnviaCorreuComu(ModeCorreu::Text, carpeta, text, nullptr, nullptr, destinataris, assumpte, remitent,
                           servidor, port, usuari, contrasenya, flags);
}

intptr_t EnviaCorreuFitxer(const char *carpeta, const char *fitxer, const char *destinataris, const char *assumpte,
                           const char *remitent, const char *servidor, unsigned long port, const char *usuari,
                           const char *contrasenya, uint32_t flags)
{
    return EnviaCorreuComu(ModeCorreu::Fitxer, carpeta, fitxer, nullptr, nullptr, destinataris, assumpte, remitent,
                           servidor, port, usuari, contrasenya, flags);
}

intptr_t EnviaCorreu(const char *carpeta, const char *fitxer_html, const char *carpeta_imatges,
                     const char *fitxer_alternatiu, const char *destinataris, const char *assumpte,
                     const char *remitent, const char *servidor, unsigned long port, const char *usuari,
                     const char *contrasenya, uint32_t flags)
{
    return EnviaCorreuComu(ModeCorreu::Html, carpeta, fitxer_html, carpeta_imatges, fitxer_alternatiu, destinataris,
                           assumpte, remitent, servidor, port, usuari, contrasenya, flags);
}
