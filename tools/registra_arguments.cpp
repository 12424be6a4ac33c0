// A program for the tests that start programs: it writes the arguments it got, one a line, to the file
// named by TV_REC_OUT (first beside it, then renamed, so that a reader never sees half of it), waits
// TV_REC_ESPERA milliseconds when asked, and ends with the exit code TV_REC_EXIT (default 0). Built as a
// real program of each system, so that the arguments arrive as that system's start-up code splits them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "us_eina.h"

int main(int argc, char **argv)
{
    // Under a test every argument is data to record; run by hand, it says what it is for.
    if (!std::getenv("TV_REC_OUT") &&
        einaus::DemanaUs(argc, argv, "usage: TV_REC_OUT=FILE [TV_REC_ESPERA=MS] [TV_REC_EXIT=CODE] registra_arguments ARG...\n", argc))
        return 2;
    if (const char *espera = std::getenv("TV_REC_ESPERA"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(espera)));
    if (const char *sortida = std::getenv("TV_REC_OUT"); sortida && *sortida) {
        std::string part = std::string(sortida) + ".part";
        {
            std::ofstream f(part, std::ios::binary);
            for (int i = 1; i < argc; i++) f << argv[i] << '\n';
            if (!f) return 120;
        }
        if (std::rename(part.c_str(), sortida) != 0) return 121;
    }
    const char *codi = std::getenv("TV_REC_EXIT");
    return codi && *codi ? std::atoi(codi) : 0;
}
