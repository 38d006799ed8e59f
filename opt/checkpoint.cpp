// The checkpoint: the whole state of a search after a generation, as text.
//
// Reals are written as hexadecimal floating point (%a), which reads back to
// the same bits, so that a resumed search goes on exactly where it was.
// The file starts with the options the state depends on; a resume with any
// other value is refused, naming it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "opt/opt.h"
#include "programs/programs.h"

namespace velkor::opt {

namespace {

constexpr const char* kMagic = "velkor-opt checkpoint 1";

std::string hex(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%a", v);
    return b;
}

}  // namespace

std::string checkpoint_text(const Request& cl, const State& s) {
    std::ostringstream o;
    o << kMagic << "\n";
    for (const auto& kv : cl.fingerprint) o << "option " << kv.first << " " << kv.second << "\n";
    o << "generation " << s.generation << "\n";
    o << "evaluations " << s.evaluations << "\n";
    o << "hits " << s.hits << "\n";
    o << "elapsed " << hex(s.elapsed) << "\n";
    o << "archive " << s.archive.size() << "\n";
    for (const Entry& e : s.archive) {
        char h[32];
        std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(e.hash));
        o << h << " " << hex(e.p.tau) << " " << hex(e.p.sigma) << " " << hex(e.p.z0) << " "
          << e.p.nel << " " << int(e.p.stub) << " " << hex(e.p.stub_len) << " " << int(e.p.term)
          << " " << hex(e.p.term_r) << " " << hex(e.f.vswr) << " " << hex(e.f.gain) << " "
          << hex(e.f.fb) << " " << hex(e.f.boom) << " " << e.f.nel << " " << int(e.f.feasible)
          << " " << int(e.f.valid) << "\n";
    }
    const size_t dim = s.x.empty() ? 0 : s.x[0].size();
    const size_t nobj = s.f.empty() ? 0 : s.f[0].size();
    o << "population " << s.x.size() << " " << dim << " " << nobj << "\n";
    for (size_t i = 0; i < s.x.size(); ++i) {
        for (double v : s.x[i]) o << hex(v) << " ";
        for (double v : s.f[i]) o << hex(v) << " ";
        o << "\n";
    }
    o << "end\n";
    return o.str();
}

void write_checkpoint(const std::string& path, const Request& cl, const State& s) {
    // Written beside and renamed: a stop while writing leaves the last one.
    check_output_file(path);
    try {
        replace_file(path, checkpoint_text(cl, s), "the checkpoint");
    } catch (const OutputError& e) {
        // The hint names the option the path came from.
        const std::string opt = path == checkpoint_path(cl) ? checkpoint_option(cl) : "--name";
        throw OutputError(std::string(e.what()) + "; choose a folder that can be written with " +
                          (opt == "--resume" ? "--checkpoint" : opt));
    }
}

State read_checkpoint(const std::string& path, const Request& cl) {
    std::ifstream in(path);
    if (!in) throw DataError(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
    State s;
    std::string line;
    long ln = 0;
    auto next = [&](const char* what) {
        if (!std::getline(in, line)) throw DataError(path, ln, std::string("ends before ") + what);
        ++ln;
        return line;
    };
    auto bad = [&](const std::string& why) { return DataError(path, ln, why); };
    if (next("its first line") != kMagic) throw bad("is not a velkor-opt checkpoint");
    size_t k = 0;
    while (true) {
        next("its options");
        if (line.compare(0, 7, "option ") != 0) break;
        std::istringstream w(line.substr(7));
        std::string key, value;
        w >> key;
        std::getline(w, value);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (k >= cl.fingerprint.size() || cl.fingerprint[k].first != key)
            throw bad("a checkpoint of another version of velkor-opt");
        if (cl.fingerprint[k].second != value)
            throw UsageError("--resume " + path + ": the checkpoint is of another command line: " +
                             key + " " + value + " there, " + cl.fingerprint[k].second + " here");
        ++k;
    }
    if (k != cl.fingerprint.size()) throw bad("a checkpoint of another version of velkor-opt");
    auto field = [&](const char* key) {
        const std::string p = std::string(key) + " ";
        if (line.compare(0, p.size(), p) != 0) throw bad(std::string("no ") + key + " line");
        return line.substr(p.size());
    };
    s.generation = std::atoi(field("generation").c_str());
    next("evaluations");
    s.evaluations = std::atol(field("evaluations").c_str());
    next("hits");
    s.hits = std::atol(field("hits").c_str());
    next("elapsed");
    s.elapsed = std::strtod(field("elapsed").c_str(), nullptr);
    next("archive");
    const long n = std::atol(field("archive").c_str());
    for (long i = 0; i < n; ++i) {
        std::istringstream w(next("the archive's end"));
        std::string h, t[10];
        Entry e;
        int stub = 0, term = 0, feas = 0, valid = 0;
        w >> h >> t[0] >> t[1] >> t[2] >> e.p.nel >> stub >> t[3] >> term >> t[4] >> t[5] >> t[6] >>
            t[7] >> t[8] >> e.f.nel >> feas >> valid;
        if (!w) throw bad("an archive line that does not read");
        e.hash = std::strtoull(h.c_str(), nullptr, 16);
        auto r = [&](int j) { return std::strtof(t[j].c_str(), nullptr); };
        e.p.tau = r(0), e.p.sigma = r(1), e.p.z0 = r(2), e.p.stub_len = r(3), e.p.term_r = r(4);
        e.f.vswr = r(5), e.f.gain = r(6), e.f.fb = r(7), e.f.boom = r(8);
        e.p.stub = stub != 0, e.p.term = term != 0, e.f.feasible = feas != 0, e.f.valid = valid != 0;
        s.archive.push_back(e);
    }
    next("the population");
    std::istringstream ph(field("population"));
    size_t np = 0, dim = 0, nobj = 0;
    ph >> np >> dim >> nobj;
    if (!ph) throw bad("a population line that does not read");
    for (size_t i = 0; i < np; ++i) {
        std::istringstream w(next("the population's end"));
        std::vector<double> x(dim), f(nobj);
        std::string t;
        for (double& v : x) {
            w >> t;
            v = std::strtod(t.c_str(), nullptr);
        }
        for (double& v : f) {
            w >> t;
            v = std::strtod(t.c_str(), nullptr);
        }
        if (!w) throw bad("a population line that does not read");
        s.x.push_back(x);
        s.f.push_back(f);
    }
    if (next("its end") != "end") throw bad("no end line");
    return s;
}

}  // namespace velkor::opt
