// An independent reader of IDRISI vector text files (".vec") and their documentation files (".dvc"), written
// from the format alone (GDAL's IDRISI driver reads only the binary ".vct"): a feature is a header line of
// two words, the identifier and the vertex count, then one line per vertex of two or three words (X, Y and
// Z or "NODATA"); the line "0 0" ends the file. Anything else is reported, so a writer that breaks a line
// or puts a blank into an identifier is caught.
#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tvtest {

struct VertexVecLlegit {
    double x = 0, y = 0, z = 0;
    bool te_z = false, nodata = false;
};

struct ElementVecLlegit {
    std::string id;
    std::vector<VertexVecLlegit> v;
};

struct FitxerVecLlegit {
    std::vector<ElementVecLlegit> elements;
    std::string errors; // "" when the file is sound
    bool fi_amb_salt = false; // the end line "0 0" is followed by a line break
};

inline std::vector<std::string> ParaulesVec(const std::string &linia)
{
    std::vector<std::string> w;
    std::istringstream s(linia);
    std::string p;
    while (s >> p) w.push_back(p);
    return w;
}

inline bool NombreVec(const std::string &t, double *v)
{
    char *fi = nullptr;
    *v = strtod(t.c_str(), &fi);
    return !t.empty() && fi && *fi == '\0';
}

inline FitxerVecLlegit LlegeixFitxerVec(const std::string &text)
{
    FitxerVecLlegit r;
    std::vector<std::string> linies;
    size_t on = 0;
    while (on < text.size()) {
        size_t e = text.find('\n', on);
        std::string l = text.substr(on, e == std::string::npos ? std::string::npos : e - on);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        linies.push_back(l);
        if (e == std::string::npos) break;
        on = e + 1;
    }
    r.fi_amb_salt = !text.empty() && text.back() == '\n';
    size_t i = 0;
    bool acabat = false;
    while (i < linies.size()) {
        const std::vector<std::string> w = ParaulesVec(linies[i]);
        if (w.size() != 2) {
            r.errors += "line " + std::to_string(i + 1) + ": a header of " + std::to_string(w.size()) + " words;";
            return r;
        }
        if (w[0] == "0" && w[1] == "0") {
            acabat = true;
            i++;
            break;
        }
        ElementVecLlegit e;
        e.id = w[0];
        double n = 0;
        if (!NombreVec(w[1], &n) || n < 1 || n != double(long(n))) {
            r.errors += "line " + std::to_string(i + 1) + ": vertex count '" + w[1] + "';";
            return r;
        }
        i++;
        for (long k = 0; k < long(n); k++, i++) {
            if (i >= linies.size()) {
                r.errors += "feature " + e.id + ": fewer vertices than its count;";
                return r;
            }
            const std::vector<std::string> v = ParaulesVec(linies[i]);
            VertexVecLlegit p;
            if ((v.size() != 2 && v.size() != 3) || !NombreVec(v[0], &p.x) || !NombreVec(v[1], &p.y)) {
                r.errors += "line " + std::to_string(i + 1) + ": not a vertex;";
                return r;
            }
            if (v.size() == 3) {
                p.te_z = true;
                if (v[2] == "NODATA") p.nodata = true;
                else if (!NombreVec(v[2], &p.z)) {
                    r.errors += "line " + std::to_string(i + 1) + ": Z '" + v[2] + "';";
                    return r;
                }
            }
            e.v.push_back(p);
        }
        r.elements.push_back(e);
    }
    if (!acabat) r.errors += "no end line;";
    for (; i < linies.size(); i++)
        if (!linies[i].empty()) r.errors += "text after the end line;";
    return r;
}

// The key lines of a documentation file ("key", blanks, ": ", value) up to its comment lines.
inline std::map<std::string, std::string> LlegeixDocVec(const std::string &text)
{
    std::map<std::string, std::string> m;
    std::istringstream s(text);
    std::string l;
    while (std::getline(s, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        const size_t dos = l.find(": ");
        if (dos == std::string::npos) continue;
        std::string clau = l.substr(0, dos);
        while (!clau.empty() && clau.back() == ' ') clau.pop_back();
        if (clau == "comment") break;
        std::string valor = l.substr(dos + 2);
        while (!valor.empty() && valor.back() == ' ') valor.pop_back();
        m.emplace(clau, valor);
    }
    return m;
}

} // namespace tvtest
