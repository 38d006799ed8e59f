// velkor-nec's main body: report, deck, engine, results, files.
#include <thread>

#include "nec/nec.h"
#include "programs/cli.h"
#include "programs/programs.h"

namespace velkor::nec {

namespace {

// Warnings go to the standard error: a table piped on carries none.
void warn(const std::string& what) { tell("velkor-nec: warning: " + what); }

// The engine's output as one file: the chunks' outputs in order.
std::string merged(const std::vector<std::string>& outputs) {
    std::string t;
    for (const std::string& o : outputs) t += o;
    return t;
}

}  // namespace

int nec_main(const std::vector<std::string>& args) {
    Options opt;
    parse_options(args, opt);
    if (opt.help || opt.version) {
        const std::vector<std::string> lines =
            opt.help ? help_lines() : std::vector<std::string>{version_line("velkor-nec")};
        for (const std::string& l : lines) write_console(l);
        return 0;
    }
    std::vector<Design> designs;
    read_report(opt.report, designs);
    note_input_file(opt.report);
    Setup setup;
    make_setup(opt, designs, setup);
    Deck deck;
    make_deck(opt, setup, deck);

    const Design& design = setup.design;
    for (size_t i = 0; i + 1 < design.el.size(); ++i)
        if (design.el[i].spac < 0.1f) {
            warn(opt.report + " line " + std::to_string(design.el[i].line) + ": design " +
                 std::to_string(design.k) + " prints a spacing below 0.100 with 3 decimals (over 1 % "
                 "error); choose a smaller unit for truer lengths");
            break;
        }
    for (const std::string& w : deck.warnings) warn(w);

    const std::string& base = opt.name;
    const int n = int(setup.freq.size());
    write_file_atomic(base + ".nec", deck_text(deck.cards, freq_cards(setup, 0, n, false)));
    if (opt.deck_only) return 0;

    std::vector<std::string> outputs;
    std::vector<Point> points;
    {
        const std::string engine = find_nec2c();
        int jobs = opt.jobs;
        if (jobs <= 0) jobs = int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<int> first, count;
        split_chunks(n, jobs, first, count);
        std::vector<std::string> decks;
        for (size_t k = 0; k < first.size(); ++k)
            decks.push_back(deck_text(deck.cards, freq_cards(setup, first[k], count[k], true)));
        try {
            run_nec2c(engine, decks, outputs);
            for (size_t k = 0; k < first.size(); ++k) {
                const std::vector<double> f(setup.freq.begin() + first[k],
                                            setup.freq.begin() + first[k] + count[k]);
                read_nec2c_output(outputs[k], "nec2c output of run " + std::to_string(k + 1), f,
                                  points);
            }
        } catch (const EngineError&) {
            // The deck and the engine's output stay for a look.
            write_file_atomic(base + "-nec2c.out", merged(outputs));
            throw;
        }
    }
    if (opt.keep) write_file_atomic(base + "-nec2c.out", merged(outputs));

    std::vector<Result> res(points.size());
    for (size_t i = 0; i < points.size(); ++i) figures(points[i], opt.zref, res[i]);
    std::string text;
    for (const std::string& l : results_lines(opt, setup, deck, res)) {
        write_console(l);
        text += l + "\n";
    }
    write_file_atomic(base + ".out", text);
    const std::string title = "velkor-nec: design " + std::to_string(design.k) + " of " + opt.report;
    write_file_atomic(base + "-swr.dat", sweep_data(res, 0, title));
    write_file_atomic(base + "-gain.dat", sweep_data(res, 1, title));
    write_file_atomic(base + "-fb.dat", sweep_data(res, 2, title));
    for (int k : setup.pattern) {
        const Point& p = points[size_t(k)];
        const std::string tag = freq_tag(p.freq);
        write_file_atomic(base + "-e-" + tag + ".dat",
                          cut_data(p, false, title + ", E-plane (phi 0) at " + tag + " MHz"));
        write_file_atomic(base + "-h-" + tag + ".dat",
                          cut_data(p, true, title + ", H-plane (phi 90) at " + tag + " MHz"));
    }
    if (opt.plot) write_plots(base, setup, opt.zref, res, points, opt.pictures);
    return 0;
}

}  // namespace velkor::nec
