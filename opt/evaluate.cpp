// The evaluator: candidates to figures, through the deck-hash cache and the
// farm; and the farm of one machine.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "opt/opt.h"
#include "programs/programs.h"

namespace velkor::opt {

namespace {

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

void request_stop(int sig) { g_stop = sig; }
int stop_signal() { return int(g_stop); }

Farm local_farm(int jobs) {
    return [jobs](const std::vector<std::string>& decks) {
        std::vector<std::string> out(decks.size());
        if (decks.empty()) return out;
        const std::string engine = nec::find_nec2c();
        std::atomic<size_t> next{0};
        std::mutex m;
        std::string failure;
        bool stopped = false;
        auto work = [&] {
            for (;;) {
                if (stop_signal() != 0) {
                    std::lock_guard<std::mutex> l(m);
                    stopped = true;
                    return;
                }
                const size_t k = next++;
                if (k >= decks.size()) return;
                try {
                    nec::run_engine(engine, decks[k], out[k]);
                } catch (const std::exception& e) {
                    // An engine killed by the signal that stops the run (a
                    // terminal's ^C reaches the whole group) is no failure.
                    std::lock_guard<std::mutex> l(m);
                    if (failure.empty() && stop_signal() == 0) failure = e.what();
                    next = decks.size();
                    return;
                }
            }
        };
        const int n = std::max(1, std::min(jobs, int(decks.size())));
        std::vector<std::thread> pool;
        for (int i = 1; i < n; ++i) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        if (stopped || stop_signal() != 0) throw Interrupted{};
        if (!failure.empty()) throw EngineError(failure);
        return out;
    };
}

Evaluator::Evaluator(const Problem& prob, Farm farm, int jobs)
    : prob_(prob), farm_(std::move(farm)), jobs_(std::max(1, jobs)) {}

void Evaluator::restore(const std::vector<Entry>& archive, long evaluations, long hits) {
    archive_ = archive;
    cache_.clear();
    for (size_t i = 0; i < archive_.size(); ++i) cache_.emplace(archive_[i].hash, i);
    evaluations_ = evaluations;
    hits_ = hits;
}

void Evaluator::truncate(size_t n) {
    if (n >= archive_.size()) return;
    archive_.resize(n);
    cache_.clear();
    for (size_t i = 0; i < archive_.size(); ++i) cache_.emplace(archive_[i].hash, i);
}

std::vector<Figures> Evaluator::evaluate(const std::vector<Params>& batch, bool record) {
    std::vector<Figures> out(batch.size());
    // Per candidate: an archive index (cached), or a new model's index.
    std::vector<long> cached(batch.size(), -1), fresh(batch.size(), -1);
    std::vector<Model> models;
    std::vector<size_t> owner;  // batch index of each model
    std::map<std::uint64_t, size_t> batch_models;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (record) ++evaluations_;
        const Params& p = batch[i];
        const DesignValues v = design_values(prob_, p.tau, p.sigma, p.nel);
        if (record && ((prob_.max_boom > 0 && v.boom > prob_.max_boom) ||
                       (prob_.max_elements > 0 && p.nel > prob_.max_elements))) {
            // Infeasible before any engine run: the limits cost nothing.
            out[i].valid = true;
            out[i].solved = false;
            out[i].boom = v.boom;
            out[i].nel = p.nel;
            continue;
        }
        Model m;
        try {
            m = make_model(prob_, batch[i]);
        } catch (const UsageError&) {
            // A design the model cannot hold: no figures, behind every other.
            out[i].nel = batch[i].nel;
            continue;
        }
        auto c = cache_.find(m.hash);
        if (c != cache_.end()) {
            cached[i] = long(c->second);
            if (record) ++hits_;
            continue;
        }
        auto b = batch_models.find(m.hash);
        if (b != batch_models.end()) {
            fresh[i] = long(b->second);
            if (record) ++hits_;
            continue;
        }
        batch_models.emplace(m.hash, models.size());
        fresh[i] = long(models.size());
        owner.push_back(i);
        models.push_back(std::move(m));
    }

    // Chunks small enough for every job to have several, large enough that
    // starting the engine costs little next to the solving.
    long total = 0;
    for (const Model& m : models) total += long(m.setup.freq.size());
    const int chunk = int(std::max(1L, std::min(32L, (total + 3L * jobs_ - 1) / (3L * jobs_))));
    std::vector<std::string> decks;
    std::vector<std::pair<size_t, int>> where;  // model, first frequency
    std::vector<int> counts;
    for (size_t k = 0; k < models.size(); ++k) {
        std::vector<int> first;
        std::vector<std::string> d = chunk_decks(models[k], chunk, first);
        for (size_t j = 0; j < d.size(); ++j) {
            decks.push_back(std::move(d[j]));
            where.emplace_back(k, first[j]);
            const int n = int(models[k].setup.freq.size());
            counts.push_back(std::min(chunk, n - first[j]));
        }
    }
    const std::vector<std::string> outputs = farm_(decks);
    std::vector<std::vector<nec::Point>> points(models.size());
    for (size_t j = 0; j < decks.size(); ++j) {
        read_chunk(models[where[j].first], outputs[j], where[j].second, counts[j],
                   points[where[j].first]);
    }
    std::vector<Figures> mf(models.size());
    for (size_t k = 0; k < models.size(); ++k) {
        mf[k] = figures_of(prob_, models[k], points[k]);
        if (!record) continue;
        Entry e;
        e.p = batch[owner[k]];
        e.f = mf[k];
        e.hash = models[k].hash;
        cache_.emplace(e.hash, archive_.size());
        archive_.push_back(e);
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (cached[i] >= 0)
            out[i] = archive_[size_t(cached[i])].f;
        else if (fresh[i] >= 0)
            out[i] = mf[size_t(fresh[i])];
    }
    return out;
}

}  // namespace velkor::opt
