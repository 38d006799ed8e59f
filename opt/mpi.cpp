// The farm over MPI ranks: rank 0 searches, every other rank solves decks.
//
// Facts of the launchers: Open MPI's mpirun puts OMPI_COMM_WORLD_SIZE in the
// environment of the processes it starts, MPICH's hydra PMI_SIZE, and a PMIx
// launcher (srun, prterun) PMIX_RANK; a program started by hand has none of
// them and runs as one machine without initialising MPI (no singleton
// daemon, no network).  Only the main thread calls MPI.
//
// The protocol: rank 0 sends a worker a group of decks (as many as its jobs)
// under kWork, the first string the group's number, and keeps two groups in
// each worker's hand; the worker answers with the outputs under kResult, or
// the engine's message under kError; kStop ends the worker.  Rank 0 hands
// the next group to whichever worker answers first, so no rank idles while
// work is left; the outputs land in the group's place, so the result is the
// same whoever solved what.
#include <mpi.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>

#include "opt/opt.h"

namespace velkor::opt {

namespace {

enum Tag { kWork = 1, kResult = 2, kError = 3, kStop = 4 };

std::vector<char> pack(const std::vector<std::string>& v) {
    std::vector<char> b(sizeof(std::uint64_t) * (v.size() + 1));
    std::uint64_t n = v.size();
    std::memcpy(b.data(), &n, sizeof n);
    for (size_t i = 0; i < v.size(); ++i) {
        const std::uint64_t len = v[i].size();
        std::memcpy(b.data() + sizeof n * (i + 1), &len, sizeof len);
    }
    for (const std::string& s : v) b.insert(b.end(), s.begin(), s.end());
    return b;
}

std::vector<std::string> unpack(const std::vector<char>& b) {
    std::uint64_t n = 0;
    if (b.size() < sizeof n) return {};
    std::memcpy(&n, b.data(), sizeof n);
    std::vector<std::string> v;
    size_t at = sizeof n * (n + 1);
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t len = 0;
        std::memcpy(&len, b.data() + sizeof n * (i + 1), sizeof len);
        v.emplace_back(b.data() + at, b.data() + at + len);
        at += len;
    }
    return v;
}

void send(const std::vector<std::string>& v, int to, int tag) {
    const std::vector<char> b = pack(v);
    MPI_Send(b.data(), int(b.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

std::vector<std::string> receive(int from, int& tag, int& source) {
    MPI_Status st;
    MPI_Probe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &st);
    int count = 0;
    MPI_Get_count(&st, MPI_BYTE, &count);
    std::vector<char> b(size_t(count > 0 ? count : 0));
    MPI_Recv(b.data(), count, MPI_BYTE, st.MPI_SOURCE, st.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    tag = st.MPI_TAG;
    source = st.MPI_SOURCE;
    return unpack(b);
}

}  // namespace

bool launched_by_mpi() {
    for (const char* v : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
        if (std::getenv(v)) return true;
    return false;
}

Cluster start_cluster() {
    Cluster c;
    if (!launched_by_mpi()) return c;
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &c.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &c.size);
    c.active = true;
    return c;
}

void stop_cluster(const Cluster& c) {
    if (!c.active) return;
    if (c.rank == 0)
        for (int w = 1; w < c.size; ++w) send({}, w, kStop);
    MPI_Finalize();
}

void serve(int jobs) {
    const std::string engine = nec::find_nec2c();
    // The groups in hand, each deck an item of one queue that JOBS threads
    // take from, so that a group's last decks never leave cores idle: rank
    // 0 keeps two groups in hand.  Only this thread calls MPI.
    struct Group {
        std::string id;
        std::vector<std::string> decks, out;
        size_t done = 0;
        std::string failure;
    };
    std::mutex m;
    std::condition_variable cv;
    std::list<Group> groups;  // stable addresses for the items
    std::deque<std::pair<Group*, size_t>> queue;
    bool stop = false;
    auto work = [&] {
        for (;;) {
            std::pair<Group*, size_t> item;
            {
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [&] { return stop || !queue.empty(); });
                if (queue.empty()) return;
                item = queue.front();
                queue.pop_front();
            }
            std::string out, failure;
            try {
                nec::run_engine(engine, item.first->decks[item.second], out);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            std::lock_guard<std::mutex> l(m);
            item.first->out[item.second] = std::move(out);
            if (!failure.empty() && item.first->failure.empty()) item.first->failure = failure;
            ++item.first->done;
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < std::max(1, jobs); ++i) pool.emplace_back(work);
    for (;;) {
        std::vector<Group> finished;
        {
            std::lock_guard<std::mutex> l(m);
            for (auto it = groups.begin(); it != groups.end();) {
                if (it->done == it->decks.size()) {
                    finished.push_back(std::move(*it));
                    it = groups.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Group& g : finished) {
            if (!g.failure.empty()) {
                send({g.id, g.failure}, 0, kError);
            } else {
                g.out.insert(g.out.begin(), g.id);
                send(g.out, 0, kResult);
            }
        }
        int flag = 0;
        MPI_Status st;
        MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
        if (!flag) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        int tag = 0, source = 0;
        std::vector<std::string> msg = receive(0, tag, source);
        if (tag == kStop) break;
        if (msg.empty()) continue;
        std::lock_guard<std::mutex> l(m);
        groups.emplace_back();
        Group& g = groups.back();
        g.id = msg[0];
        g.decks.assign(msg.begin() + 1, msg.end());
        g.out.assign(g.decks.size(), std::string());
        for (size_t k = 0; k < g.decks.size(); ++k) queue.emplace_back(&g, k);
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> l(m);
        stop = true;
        queue.clear();
    }
    cv.notify_all();
    for (std::thread& t : pool) t.join();
}

Farm cluster_farm(const Cluster& c, int jobs) {
    const int workers = c.size - 1;
    return [workers, jobs](const std::vector<std::string>& decks) {
        std::vector<std::string> out(decks.size());
        const size_t g = size_t(std::max(1, jobs));
        const size_t groups = (decks.size() + g - 1) / g;
        size_t next = 0;
        int busy = 0;
        std::string failure;
        bool stopped = false;
        auto hand = [&](int w) {
            if (!failure.empty() || stopped) return;
            if (stop_signal() != 0) {
                stopped = true;
                return;
            }
            if (next >= groups) return;
            std::vector<std::string> msg = {std::to_string(next)};
            for (size_t k = next * g; k < std::min(decks.size(), (next + 1) * g); ++k)
                msg.push_back(decks[k]);
            send(msg, w, kWork);
            ++next;
            ++busy;
        };
        // Two groups in each worker's hand: it starts the second's decks
        // while the first's last ones run.
        for (int round = 0; round < 2; ++round)
            for (int w = 1; w <= workers; ++w) hand(w);
        while (busy > 0) {
            int tag = 0, source = 0;
            const std::vector<std::string> msg = receive(MPI_ANY_SOURCE, tag, source);
            --busy;
            if (msg.empty()) continue;
            const size_t group = size_t(std::strtoul(msg[0].c_str(), nullptr, 10));
            if (tag == kError) {
                if (failure.empty()) failure = msg.size() > 1 ? msg[1] : "a worker failed";
            } else {
                for (size_t k = 1; k < msg.size(); ++k) out[group * g + k - 1] = msg[k];
            }
            hand(source);
        }
        if (stopped || stop_signal() != 0) throw Interrupted{};
        if (!failure.empty()) throw EngineError(failure);
        return out;
    };
}

}  // namespace velkor::opt
