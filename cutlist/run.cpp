// velkor-build's main body: the command line, the report, the plan, the
// sheet and its files.
#include <cstring>
#include <fstream>

#include "cutlist/cutlist.h"
#include "programs/cli.h"
#include "programs/programs.h"
#include "render/render.h"

namespace velkor::cutlist {

namespace {

struct Command {
    std::string report = "velkor.out";
    int design = 0;
    std::string boom, z0, tubes, max_section = "1.8m", overlap = "75mm", mount = "0m";
    std::string unit = "mm", name = "velkor-build";
    std::string radius, stub, termination;
    bool taper = false, check = false, svg = false, pdf = false, png = false;
};

// A length of the command line: a number with a unit (75mm, 3in, 1.8m), or
// a bare number in DEFAULT_METRES a unit.  The number is read by the
// command line's one rule.
double length_arg(const std::string& option, const std::string& text, double default_metres) {
    static const struct {
        const char* name;
        double metres;
    } units[] = {{"mm", 0.001}, {"cm", 0.01}, {"in", 0.0254}, {"ft", 0.3048}, {"m", 1.0}};
    std::string number = text;
    double f = default_metres;
    for (const auto& u : units) {
        const size_t n = std::strlen(u.name);
        if (number.size() > n && number.compare(number.size() - n, n, u.name) == 0) {
            number.erase(number.size() - n);
            f = u.metres;
            break;
        }
    }
    const double v = double(option_real(option, number));
    if (v < 0) throw UsageError(option + ": a length cannot be below 0");
    return v * f;
}

double number_arg(const std::string& option, const std::string& text) {
    const double v = double(option_real(option, text));
    if (!(v > 0)) throw UsageError(option + " must be above 0");
    return v;
}

}  // namespace

int build_main(const std::vector<std::string>& args) {
    Command c;
    std::vector<std::string> words;
    CommandLine cl("velkor-build", {"Usage: velkor-build [REPORT] [options]"},
                   {"Turns a design of a velkor report (default velkor.out) into what to cut",
                    "and where to drill: the cut list, the drilling table and notes on the",
                    "console and in BASE-build.out, BASE-cut.csv, BASE-drill.csv and the",
                    "drawing BASE-build.plt."});
    cl.integer("--design", "K", "the K-th element table of the report (default: the last)",
               c.design);
    cl.text("--boom", "D[,square]",
            "boom tubes of diameter (side) D, in the design's unit unless a unit follows "
            "(default 25mm,square)", c.boom);
    cl.text("--z0", "OHM", "the feeder impedance the booms make (default: task 3's)", c.z0);
    cl.text("--tubes", "FILE",
            "tube catalogue, a CSV line a tube: outer diameter, wall, stock length, each with "
            "its unit (default: the catalogue that ships)", c.tubes);
    cl.text("--max-section", "L", "longest tube section (default 1.8m)", c.max_section);
    cl.text("--overlap", "L", "length of a telescoped joint (default 75mm)", c.overlap);
    cl.text("--mount", "A", "tube beyond the boom's centre line (default 0: it ends there)",
            c.mount);
    cl.text("--unit", "U", "unit of the sheet: mm, cm, m, in or ft (default mm)", c.unit);
    cl.text("--name", "BASE", "names of the files written (default velkor-build)", c.name);
    cl.text("--radius", "R", "modelled element radius, design unit (default: task 3's)",
            c.radius);
    cl.flag("--taper", "radius in proportion to the element length", [&c] { c.taper = true; });
    cl.text("--stub", "LEN", "shorted stub behind the longest element, design unit", c.stub);
    cl.text("--termination", "R", "resistor across the booms at the rear, ohms",
            c.termination);
    cl.flags({"--svg", "--pdf", "--png"}, "also draw BASE-build.plt as that picture",
             [&c](const std::string& n) {
                 (n == "--svg" ? c.svg : n == "--pdf" ? c.pdf : c.png) = true;
             });
    cl.words(words);
    cl.epilogue({"--max-section, --overlap and --mount are in the sheet's unit unless a unit",
                 "(mm, cm, m, in, ft) follows the number."});
    cl.failure("a report, design, catalogue or file that cannot be used; the message on the "
               "standard error says what and where");
    if (!cl.parse(args)) {
        for (const std::string& l : cl.answer()) write_console(l);
        return 0;
    }
    if (words.size() > 1) throw UsageError("more than one report named");
    if (!words.empty()) c.report = words[0];
    if (c.design < 0) throw UsageError("--design must be 1 or more");

    const Unit unit = sheet_unit(c.unit);
    std::vector<nec::Design> designs;
    nec::read_report(c.report, designs);
    note_input_file(c.report);
    nec::Options nopt;
    nopt.report = c.report;
    nopt.design = c.design;
    if (!c.radius.empty()) {
        nopt.has_radius = true;
        nopt.radius = float(number_arg("--radius", c.radius));
    }
    if (!c.z0.empty()) {
        nopt.has_z0 = true;
        nopt.z0 = float(number_arg("--z0", c.z0));
    }
    nopt.taper = c.taper;
    nec::Setup setup;
    nec::make_setup(nopt, designs, setup);
    const double u = double(setup.design.ufact);

    PlanOptions po;
    po.z0 = double(setup.z0);
    po.radius = double(setup.r) * u;
    po.taper = c.taper;
    if (!c.boom.empty()) {
        std::string d = c.boom;
        const size_t comma = d.find(',');
        po.boom_square = false;
        if (comma != std::string::npos) {
            const std::string kind = d.substr(comma + 1);
            if (kind != "square") throw UsageError("--boom: '" + kind + "' is not 'square'");
            po.boom_square = true;
            d.erase(comma);
        }
        po.boom = length_arg("--boom", d, u);
        if (!(po.boom > 0)) throw UsageError("--boom: the tube size must be above 0");
    }
    po.max_section = length_arg("--max-section", c.max_section, unit.metres);
    po.overlap = length_arg("--overlap", c.overlap, unit.metres);
    po.mount = length_arg("--mount", c.mount, unit.metres);
    if (!(po.max_section > 2 * po.overlap))
        throw UsageError("--max-section must be longer than twice the --overlap");
    if (!c.stub.empty()) po.stub = length_arg("--stub", c.stub, u);
    if (!c.termination.empty()) po.termination = number_arg("--termination", c.termination);

    const std::vector<Tube> tubes =
        c.tubes.empty() ? default_catalogue() : read_catalogue_file(c.tubes);
    const Plan plan = make_plan(setup.design, po, tubes);

    // Every name is checked before anything is written.
    const std::string base = c.name;
    const std::string out = base + "-build.out", cut = base + "-cut.csv",
                      drill = base + "-drill.csv", plt = base + "-build.plt";
    for (const std::string& p : {out, cut, drill, plt}) check_output_file(p);

    const std::vector<std::string> lines = sheet_lines(plan, unit, c.report);
    std::string text;
    for (const std::string& l : lines) {
        write_console(l);
        text += l + "\n";
    }
    nec::write_file_atomic(out, text);
    nec::write_file_atomic(cut, cut_csv(plan, unit));
    nec::write_file_atomic(drill, drill_csv(plan, unit));
    write_drawing(plt, plan, unit, c.report);
    const int pictures = (c.svg ? RENDER_SVG : 0) | (c.pdf ? RENDER_PDF : 0) |
                         (c.png ? RENDER_PNG : 0);
    if (pictures != 0) render_beside(plt, pictures);
    tell("wrote " + out + ", " + cut + ", " + drill + " and " + plt);
    return 0;
}

}  // namespace velkor::cutlist
