// velkor-build's main body: the command line, the report, the plan, the
// sheet and its files.
#include <CLI/CLI.hpp>  // the project's option parser: one table gives parsing and --help

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "cutlist/cutlist.h"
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
// a bare number in DEFAULT_METRES a unit.
double length_arg(const std::string& option, const std::string& text, double default_metres) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    std::string u(end);
    while (!u.empty() && u.front() == ' ') u.erase(0, 1);
    double f = default_metres;
    if (u == "mm") f = 0.001;
    else if (u == "cm") f = 0.01;
    else if (u == "m") f = 1;
    else if (u == "in") f = 0.0254;
    else if (u == "ft") f = 0.3048;
    else if (!u.empty()) f = 0;
    if (end == s || !std::isfinite(v) || f == 0 || v < 0)
        throw UsageError(option + ": '" + text + "' is not a length (a number, with mm, cm, m, "
                                                 "in or ft after it when not in the default unit)");
    return v * f;
}

double number_arg(const std::string& option, const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(v) || !(v > 0))
        throw UsageError(option + ": '" + text + "' is not a positive number");
    return v;
}

}  // namespace

int build_main(const std::vector<std::string>& args) {
    Command c;
    CLI::App app{"Turns a design of a velkor report into a cut list, a drilling table and a "
                 "drawing of the antenna as a builder makes it.",
                 "velkor-build"};
    app.set_version_flag("--version", std::string("velkor-build " VELKOR_VERSION));
    app.add_option("REPORT", c.report, "the velkor report (default velkor.out)");
    app.add_option("--design", c.design, "the K-th design of the report (default the last)")
        ->check(CLI::PositiveNumber);
    app.add_option("--boom", c.boom,
                   "boom tubes D[,square] (design unit unless a unit follows; default 25mm,square)");
    app.add_option("--z0", c.z0, "the feeder impedance the booms make, ohms (default task 3's)");
    app.add_option("--tubes", c.tubes, "tube catalogue CSV: outer diameter, wall, stock length");
    app.add_option("--max-section", c.max_section, "longest tube section (default 1.8m)");
    app.add_option("--overlap", c.overlap, "length of a telescoped joint (default 75mm)");
    app.add_option("--mount", c.mount, "tube beyond the boom's centre line (default 0)");
    app.add_option("--unit", c.unit, "unit of the sheet: mm, cm, m, in or ft (default mm)");
    app.add_option("--name", c.name, "BASE of the files written (default velkor-build)");
    app.add_option("--radius", c.radius, "element radius, design unit (default task 3's)");
    app.add_flag("--taper", c.taper, "radius in proportion to the element length");
    app.add_option("--stub", c.stub, "shorted stub LEN behind the longest element, design unit");
    app.add_option("--termination", c.termination, "resistor across the booms at the rear, ohms");
    app.add_flag("--check", c.check, "simulate the antenna as built against the design");
    app.add_flag("--svg", c.svg, "draw BASE-build.svg too");
    app.add_flag("--pdf", c.pdf, "draw BASE-build.pdf too");
    app.add_flag("--png", c.png, "draw BASE-build.png too");
    app.footer("Exit status: 0 done, 1 a file or the catalogue cannot be used, 2 a bad command "
               "line.");
    std::vector<std::string> rev(args.rbegin(), args.rend());
    try {
        app.parse(rev);
    } catch (const CLI::CallForHelp&) {
        console() << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        console() << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }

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
    std::cerr << "velkor-build: wrote " << out << ", " << cut << ", " << drill << ", " << plt
              << "\n";
    return 0;
}

}  // namespace velkor::cutlist
