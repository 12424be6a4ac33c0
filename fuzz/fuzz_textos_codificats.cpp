// Texts that come from files, tables and users: UTF-8 and 8-bit texts through the code-page conversions
// and their correction, the encoding guess of a text file, number texts, escapes and text layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "carpeta_fuzz.h"
#include "general/carac.h"
#include "general/formtext.h"
#include "general/memoria.h"
#include "general/nombtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_textos");
    const std::string file = carpetafuzz::g_carpeta + "/text.txt";
    carpetafuzz::EscriuFitxer(file, (const char *)data, size);
    DetectaCodificacioFitxerText(file.c_str(), size);
    DetectaCodificacioFitxerText(file.c_str(), size / 2 + 1);

    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));
    const size_t room = text.size() * 4 + 64;
    std::vector<char> out(room), work(room);

    // A text of the code page, turned into UTF-8 and back, is the same text (Windows-1252 leaves five bytes
    // undefined: a text holding one is not checked there).
    for (int code_page : {1252, 850}) {
        bool definit = code_page == 850 || text.find_first_of("\x81\x8D\x8F\x90\x9D") == std::string::npos;
        if (!definit) continue;
        std::vector<char> utf8(room), torna(room);
        if (TextAUTF8DesDe(text.c_str(), utf8.data(), utf8.size(), code_page) > 0 &&
            TextUTF8AJocCaracters(utf8.data(), torna.data(), torna.size(), code_page) > 0 && text != torna.data())
            abort();
    }
    for (int code_page : {1252, 850}) {
        TextUTF8AJocCaractersCorregit(text.c_str(), out.data(), out.size(), code_page);
        TextUTF8AJocCaractersCorregit(text.c_str(), out.data(), 5, code_page);
        // The correction walked over a text that is not the conversion of its source.
        memcpy(work.data(), text.c_str(), text.size() + 1);
        CorregeixAccentsDescompostos(text.c_str(), work.data(), code_page);
        TextAUTF8DesDe(text.c_str(), out.data(), out.size(), code_page);
        TextAUTF8DesDe(text.c_str(), out.data(), 3, code_page);
    }
    memcpy(work.data(), text.c_str(), text.size() + 1);
    TextUTF8AANSICorregit(work.data(), work.data(), text.size() + 1);
    WCHAR *wide = DonaWideDeText(text.c_str());
    if (wide) {
        char small[4];
        ConverteixUnicodeAAnsi(wide, small, sizeof small, UNICODE_A_ANSI_AVISA_MIDA);
        AlliberaMemoriaGlobal(DonaANSIDeWide(wide));
        AlliberaMemoriaGlobal(wide);
    }

    auto in_place = [&](auto op) {
        memcpy(work.data(), text.c_str(), text.size() + 1);
        op(work.data());
    };
    int decimals;
    in_place([&](char *t) { ClassificaCadenaNumerica(t, &decimals); });
    in_place([](char *t) { NormalitzaSeparadorDecimal(t, ",", "."); });
    in_place([](char *t) { ConverteixSeparadorsSegonsIdioma(t, 1); });
    in_place([](char *t) { ConverteixSeparadorsSegonsIdioma(t, 2); });
    in_place([](char *t) { TreuSeparadorsMilersEspai(t); });
    in_place([](char *t) { TreuZerosDecimalsFinals(t); });
    CompletaZerosPrecisioDouble(out.data(), 41, text.c_str());
    ConverteixTrosCadenaAReal(text.c_str() + text.size(), text.c_str());
    ConverteixTrosCadenaAEnter(text.c_str() + text.size(), text.c_str());

    in_place([](char *t) { InterpretaSequenciesC(t); });
    in_place([](char *t) { InterpretaSequenciesEscapament(t); });
    in_place([&](char *t) { EscapaCaractersControl(t, text.size() + 1); });
    in_place([&](char *t) {
        char **lines = nullptr;
        size_t longest;
        SeparaLinies(t, &lines, &longest);
        AlliberaMemoriaGlobal(lines);
    });
    in_place([&](char *t) { TallaTextEnLinies(t, 11, out.data(), out.size(), size % 2); });
    if (text.size() < 256) AbreujaText(text.c_str(), out.data(), int(size % 40));
    uint32_t count;
    char **fields = SeparaCadenaEnLlista(&count, text.c_str(), ";");
    if (fields) {
        free(fields[0]);
        free(fields);
    }
    return 0;
}
