// The tube catalogue: what a builder can buy, read from a CSV file or the
// one that ships with the program.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cutlist/cutlist.h"
#include "cutlist/default_catalogue.h"

namespace velkor::cutlist {

const char* const kDefaultCatalogue = kDefaultCatalogueText;

namespace {

// A catalogue line may be a pasted spreadsheet row: a longer line is not one.
constexpr size_t kMaxLine = 4096;

// More sizes than any stockist lists: a file past it (an endless pipe, a
// generated file gone wrong) is refused at the first tube beyond, so that
// memory stays bounded whatever is read.
constexpr size_t kMaxTubes = 10000;

// Reads one line of IN into LINE, without its line end; false at the end.
// A line longer than kMaxLine is refused as soon as it is seen, so that a
// file without line ends (/dev/zero, a binary file) is never taken in
// whole.  LN (in): the line's number; NAME (in) names the file.
bool next_line(std::istream& in, const std::string& name, long ln, std::string& line) {
    line.clear();
    std::streambuf* sb = in.rdbuf();
    bool any = false;
    for (;;) {
        errno = 0;
        int c;
        try {
            c = sb->sbumpc();
        } catch (const std::exception&) {
            // A file buffer throws on a failed read (a folder, a device error).
            throw DataError(name, 0, std::string("cannot be read: ") +
                                         std::strerror(errno != 0 ? errno : EIO));
        }
        if (c == std::char_traits<char>::eof()) break;
        any = true;
        if (c == '\n') break;
        if (c == '\0')
            throw DataError(name, ln, "a NUL byte: a catalogue is a text file");
        if (line.size() >= kMaxLine)
            throw DataError(name, ln, "the line is longer than " + std::to_string(kMaxLine) +
                                          " characters; a catalogue line is three lengths");
        line.push_back(char(c));
    }
    return any;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A length with its unit ("25mm", "0.058 in", "12ft", "1.5\""), metres;
// false when the text is not one.  INCH (out, may be null): the unit is
// inches or feet.
bool length_value(const std::string& text, double& metres, bool* inch = nullptr) {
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
    if (inch) *inch = f > 0.02;
    return true;
}

// The densities of the materials tubes are made of, kg/m^3.
struct Material {
    const char* name;
    double density;
};
constexpr Material kMaterials[] = {
    {"aluminium", kAluminiumDensity}, {"aluminum", kAluminiumDensity}, {"steel", 7850},
    {"stainless", 8000}, {"copper", 8960}, {"brass", 8500}, {"fibreglass", 1900},
    {"fiberglass", 1900},
};

// The material TEXT names (a name of kMaterials or "2.7g/cm3") into TUBE
// (in/out); false when it is neither.
bool material_of(const std::string& text, Tube& tube) {
    std::string t;
    for (char c : trimmed(text)) t += char(std::tolower(static_cast<unsigned char>(c)));
    for (const Material& m : kMaterials)
        if (t == m.name) {
            tube.material = m.name;
            tube.density = m.density;
            return true;
        }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || trimmed(end) != "g/cm3" || !(v >= 0.5 && v <= 25)) return false;
    tube.material = t;
    tube.density = v * 1000;
    return true;
}

// The sizes a tube of a catalogue may have, metres: beyond them a value is
// a slip (a unit or a decimal point), and the sheet would print it with
// dozens of digits.
constexpr double kMinDiameter = 0.0005, kMaxDiameter = 0.5;
constexpr double kMinWall = 0.00005;
constexpr double kMinStock = 0.05, kMaxStock = 100;

// "1e+300 mm": a refused value in millimetres or metres.
std::string shown(double metres, bool in_metres) {
    char b[48];
    std::snprintf(b, sizeof b, "%g %s", in_metres ? metres : metres * 1000, in_metres ? "m" : "mm");
    return b;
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
    while (next_line(in, name, ln + 1, line)) {
        ++ln;
        if (ln == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        const std::vector<std::string> f = fields(t);
        double v[3] = {0, 0, 0};
        bool inch = false;
        bool ok = f.size() >= 3 && f.size() <= 5;
        for (size_t i = 0; ok && i < 3; ++i) ok = length_value(f[i], v[i], i == 0 ? &inch : nullptr);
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
                                      "(outer diameter, wall, stock length, as 25mm, 1.5mm, 6m), "
                                      "then optionally a series and a material");
        Tube tube;
        tube.od = v[0];
        tube.wall = v[1];
        tube.stock = v[2];
        tube.line = ln;
        tube.series = f.size() > 3 ? trimmed(f[3]) : "";
        if (tube.series.empty()) tube.series = inch ? "inch" : "metric";
        if (f.size() > 4 && !material_of(f[4], tube))
            throw DataError(name, ln, "'" + trimmed(f[4]) + "' is not a material (aluminium, steel, "
                                      "stainless, copper, brass, fibreglass) or a density as 2.7g/cm3");
        if (!(tube.od > 0 && tube.wall > 0 && tube.stock > 0 && tube.id() > 0))
            throw DataError(name, ln, "a tube needs a positive diameter, wall and stock length, "
                                      "and a wall thinner than half the diameter");
        if (!(tube.od >= kMinDiameter && tube.od <= kMaxDiameter))
            throw DataError(name, ln, "an outer diameter of " + shown(tube.od, false) +
                                          " is out of range (0.5 to 500 mm)");
        if (!(tube.wall >= kMinWall))
            throw DataError(name, ln, "a wall of " + shown(tube.wall, false) +
                                          " is out of range (0.05 mm or more)");
        if (!(tube.stock >= kMinStock && tube.stock <= kMaxStock))
            throw DataError(name, ln, "a stock length of " + shown(tube.stock, true) +
                                          " is out of range (0.05 to 100 m)");
        if (tubes.size() == kMaxTubes)
            throw DataError(name, ln, "more than " + std::to_string(kMaxTubes) +
                                          " tubes: not a catalogue of tube sizes");
        tubes.push_back(tube);
    }
    if (tubes.empty()) throw DataError(name, 0, "holds no tube");
    return tubes;
}

std::vector<Tube> read_catalogue_file(const std::string& path) {
    errno = 0;
    std::ifstream f(path, std::ios::in | std::ios::binary);
    if (!f) throw DataError(path, 0, std::string(std::strerror(errno != 0 ? errno : EIO)));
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
