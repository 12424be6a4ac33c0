// A small stand-in for the product's main program on the sample medium: it says where it was installed
// and shows the folders that the installer wrote into the parameter file beside it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    // It takes no arguments; an option gets the usage instead of the report.
    for (int i = 1; i < argc; i++)
        if (argv[i][0] == '-') {
            std::cerr << "usage: " << (argc > 0 ? argv[0] : "qx_mostra") << " (no arguments): prints where it is installed\n";
            return 2;
        }
    std::string programa = argc > 0 ? argv[0] : "";
    // Windows names the program with either separator.
    size_t barra = programa.find_last_of("/\\");
    std::string carpeta = barra == std::string::npos ? "." : programa.substr(0, barra);
    std::cout << "Talvera (sample program), installed in " << carpeta << "\n";
    std::ifstream par(carpeta + "/Talvera.par");
    if (!par) {
        std::cout << "No parameter file beside the program.\n";
        return 0;
    }
    std::string linia;
    bool talvera = false;
    while (std::getline(par, linia)) {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        if (!linia.empty() && linia[0] == '[') talvera = linia == "[Talvera]";
        else if (talvera && !linia.empty()) std::cout << "  " << linia << "\n";
    }
    return 0;
}
