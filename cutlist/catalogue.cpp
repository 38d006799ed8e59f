// The tube catalogue: what a builder can buy, read from a CSV file or the
// one that ships with the program.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cutlist/cutlist.h"
#include "cutlist/default_catalogue.h"
#include "programs/programs.h"

namespace velkor::cutlist {

const char* const kDefaultCatalogue = kDefaultCatalogueText;

namespace {

// A catalogue line may be a pasted spreadsheet row: a longer line is not one.
constexpr size_t kMaxLine = 4096;

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A length with its unit ("25mm", "0.058 in", "12ft", "1.5\""), metres;
// false when the text is not one.
bool length_value(const std::string& text, double& metres) {
    const std::string t = trimmed(text);
    const char* s = t.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v)) return false;
    const std::string u = trimmed(std::string(end));
    double f = 0;
    if (u == "mm") f = 0.001;
    else if (u == "cm") f = 0.01;
    else if (u == "m") f = 1;
    else if (u == "in" || u == "\"") f = 0.0254;
    else if (u == "ft" || u == "'") f = 0.3048;
    else return false;
    metres = v * f;
    return true;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ',' || c == ';' || c == '\t') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

std::vector<Tube> read_catalogue(std::istream& in, const std::string& name) {
    std::vector<Tube> tubes;
    std::string line;
    long ln = 0;
    bool first = true;
    while (std::getline(in, line)) {
        ++ln;
        if (line.size() > kMaxLine)
            throw DataError(name, ln, "the line is longer than " + std::to_string(kMaxLine) +
                                          " characters; a catalogue line is three lengths");
        if (ln == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        const std::vector<std::string> f = fields(t);
        double v[3] = {0, 0, 0};
        bool ok = f.size() == 3;
        for (size_t i = 0; ok && i < 3; ++i) ok = length_value(f[i], v[i]);
        if (!ok && first) {
            // Column names: a first line without a single length in it.
            bool any = false;
            double x;
            for (const std::string& s : f) any = any || length_value(s, x);
            first = false;
            if (!any) continue;
        }
        first = false;
        if (!ok)
            throw DataError(name, ln, "'" + t + "' is not three lengths with their units "
                                      "(outer diameter, wall, stock length, as 25mm, 1.5mm, 6m)");
        Tube tube{v[0], v[1], v[2], ln};
        if (!(tube.od > 0 && tube.wall > 0 && tube.stock > 0 && tube.id() > 0))
            throw DataError(name, ln, "a tube needs a positive diameter, wall and stock length, "
                                      "and a wall thinner than half the diameter");
        tubes.push_back(tube);
    }
    if (in.bad()) throw DataError(name, 0, "cannot be read");
    if (tubes.empty()) throw DataError(name, 0, "holds no tube");
    return tubes;
}

std::vector<Tube> read_catalogue_file(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw DataError(path, 0, std::string(std::strerror(errno)));
    note_input_file(path);
    return read_catalogue(f, path);
}

std::vector<Tube> default_catalogue() {
    std::istringstream in(kDefaultCatalogue);
    std::vector<Tube> t = read_catalogue(in, "the default catalogue");
    for (Tube& x : t) x.line = 0;
    return t;
}

}  // namespace velkor::cutlist
