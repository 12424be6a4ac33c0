// A program for the tests of the build-date query: given "/DATA_COMPILACIO=FILE" it writes into FILE
// the text of TV_DC_TEXT (default "20240315") and a line end, or TV_DC_MIDA bytes 'x' when that is
// set; it writes all its arguments, one a line, to TV_DC_ARGS when set; it waits TV_DC_ESPERA
// milliseconds first when asked, and ends with the exit code TV_DC_EXIT (default 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "general/fitxer.h"
#include "us_eina.h"
#include "vector/enllac_capes.h"

int main(int argc, char **argv)
{
    // Under a test every argument is data to record; run by hand, it says what it is for.
    if (!std::getenv("TV_DC_ARGS") &&
        einaus::DemanaUs(argc, argv, "usage: respon_data_compilacio /DATA_COMPILACIO=FILE (TV_DC_TEXT, TV_DC_MIDA, TV_DC_ARGS, TV_DC_ESPERA, TV_DC_EXIT)\n", argc))
        return 2;
    EnllacaCapes();
    if (const char *espera = std::getenv("TV_DC_ESPERA"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(espera)));
    if (const char *args = std::getenv("TV_DC_ARGS"); args && *args) {
        std::ofstream f(args, std::ios::binary);
        for (int i = 1; i < argc; i++) f << argv[i] << '\n';
    }
    const char kSwitch[] = "/DATA_COMPILACIO=";
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], kSwitch, sizeof kSwitch - 1) != 0) continue;
        // The name is in the suite's form (a drive letter), as a program of the suite gets it.
        FILE *f = ObreFitxer(argv[i] + sizeof kSwitch - 1, "wb");
        if (!f) return 120;
        std::string text;
        if (const char *mida = std::getenv("TV_DC_MIDA"); mida && *mida) {
            text.assign((size_t)std::atol(mida), 'x');
        } else {
            const char *t = std::getenv("TV_DC_TEXT");
            text = std::string(t ? t : "20240315") + "\n";
        }
        bool be = fwrite(text.data(), 1, text.size(), f) == text.size();
        if (fclose(f) != 0 || !be) return 121;
    }
    const char *codi = std::getenv("TV_DC_EXIT");
    return codi && *codi ? std::atoi(codi) : 0;
}
