// velkor-nec's main body: report, deck, engine, results, files.
#include <thread>

#include "nec/nec.h"
#include "programs/programs.h"

namespace velkor {

namespace {

void warn(const std::string& what) { write_console("velkor-nec: warning: " + what); }

// The engine's output as one file: the chunks' outputs in order.
std::string merged(const std::vector<std::string>& OUTPUTS) {
    std::string t;
    for (const std::string& o : OUTPUTS) t += o;
    return t;
}

}  // namespace

int nec_main(const std::vector<std::string>& ARGS) {
    NecOptions OPT;
    parse_nec_options(ARGS, OPT);
    if (OPT.help) {
        for (const std::string& l : nec_help()) write_console(l);
        return 0;
    }
    std::vector<NecDesign> designs;
    read_report(OPT.report, designs);
    note_input_file(OPT.report);
    NecSetup SETUP;
    make_setup(OPT, designs, SETUP);
    NecDeck DECK;
    make_deck(OPT, SETUP, DECK);

    const NecDesign& D = SETUP.D;
    for (size_t i = 0; i + 1 < D.EL.size(); ++i)
        if (D.EL[i].SPAC < 0.1f) {
            warn(OPT.report + " line " + std::to_string(D.EL[i].line) + ": design " +
                 std::to_string(D.K) + " prints a spacing below 0.100 with 3 decimals (over 1 % "
                 "error); choose a smaller unit for truer lengths");
            break;
        }
    for (const std::string& w : DECK.warnings) warn(w);

    const std::string& BASE = OPT.name;
    const int N = int(SETUP.freq.size());
    write_file_atomic(BASE + ".nec", deck_text(DECK.cards, freq_cards(SETUP, 0, N, false)));
    if (OPT.deck_only) return 0;

    std::vector<std::string> outputs;
    std::vector<NecPoint> points;
    try {
        const std::string engine = find_nec2c();
        int jobs = OPT.jobs;
        if (jobs <= 0) jobs = int(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<int> first, count;
        split_chunks(N, jobs, first, count);
        std::vector<std::string> decks;
        for (size_t k = 0; k < first.size(); ++k)
            decks.push_back(deck_text(DECK.cards, freq_cards(SETUP, first[k], count[k], true)));
        try {
            run_nec2c(engine, decks, outputs);
            for (size_t k = 0; k < first.size(); ++k) {
                const std::vector<double> f(SETUP.freq.begin() + first[k],
                                            SETUP.freq.begin() + first[k] + count[k]);
                read_nec2c_output(outputs[k], "nec2c output of run " + std::to_string(k + 1), f,
                                  points);
            }
        } catch (const EngineError&) {
            // The deck and the engine's output stay for a look.
            write_file_atomic(BASE + "-nec2c.out", merged(outputs));
            throw;
        }
    } catch (const EngineError& e) {
        write_console(e.what());
        return 1;
    }
    if (OPT.keep) write_file_atomic(BASE + "-nec2c.out", merged(outputs));

    std::vector<NecResult> RES(points.size());
    for (size_t i = 0; i < points.size(); ++i) figures(points[i], OPT.zref, RES[i]);
    std::string text;
    for (const std::string& l : results_lines(OPT, SETUP, DECK, RES)) {
        write_console(l);
        text += l + "\n";
    }
    write_file_atomic(BASE + ".out", text);
    const std::string title = "velkor-nec: design " + std::to_string(D.K) + " of " + OPT.report;
    write_file_atomic(BASE + "-swr.dat", sweep_data(RES, 0, title));
    write_file_atomic(BASE + "-gain.dat", sweep_data(RES, 1, title));
    write_file_atomic(BASE + "-fb.dat", sweep_data(RES, 2, title));
    for (int k : SETUP.pattern) {
        const NecPoint& p = points[size_t(k)];
        const std::string tag = freq_tag(p.freq);
        write_file_atomic(BASE + "-e-" + tag + ".dat",
                          cut_data(p, false, title + ", E-plane (phi 0) at " + tag + " MHz"));
        write_file_atomic(BASE + "-h-" + tag + ".dat",
                          cut_data(p, true, title + ", H-plane (phi 90) at " + tag + " MHz"));
    }
    if (OPT.plot) write_plots(BASE, SETUP, OPT.zref, RES, points, OPT.pictures);
    return 0;
}

}  // namespace velkor
