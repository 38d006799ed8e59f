// The parts of a long table's arithmetic computed side by side: a part
// that throws on a helper thread is carried back to the caller (it used to
// end the program), and the rounds computed ahead of their writing are
// written in order whoever fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dialog/parts.h"

namespace velkor {
namespace {

// A part that throws, on a helper thread or on the caller's: the first
// exception reaches the caller, the parts not yet begun are skipped, and
// the pool works on afterwards.
TEST(Parts, AnExceptionOfAPartReachesTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    for (bool on_helper : {true, false}) {
        SCOPED_TRACE(on_helper ? "on a helper" : "on the caller's thread");
        if (on_helper && side_by_side() == 1) continue;  // one core: no helper
        std::atomic<unsigned> ran{0};
        std::atomic<bool> thrown{false};
        // Each part takes a while, so that the helpers take some.
        const auto work = [&](unsigned p) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
            if ((std::this_thread::get_id() != caller) == on_helper && !thrown.exchange(true))
                throw std::runtime_error("part " + std::to_string(p));
        };
        EXPECT_THROW(run_parts(64, work), std::runtime_error);
        EXPECT_TRUE(thrown.load());
        EXPECT_LT(ran.load(), 64u);  // the rest skipped

        // The handle: finish() rethrows.
        thrown = false;
        Parts started(64, work);
        EXPECT_THROW(started.finish(), std::runtime_error);

        // A handle left by an exception of the caller's waits for its parts
        // (none runs after its scope) and lets the caller's through.
        std::atomic<unsigned> done{0};
        try {
            Parts more(16, [&](unsigned) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++done;
                throw std::logic_error("a part");
            });
            throw std::out_of_range("the caller");
        } catch (const std::out_of_range&) {
        }
        const unsigned seen = done.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(done.load(), seen);

        std::atomic<unsigned> sum{0};
        run_parts(32, [&](unsigned p) { sum += p; });
        EXPECT_EQ(sum.load(), 31u * 32u / 2u);
    }
}

// Rounds computed ahead: each written once, in order, after it was
// computed; a failure of either side stops the rest, rethrown once the
// other side has returned.
TEST(Parts, RoundsComputedAhead) {
    struct Case {
        long long rounds;
        long long compute_fails;  // the round whose compute throws, -1 for none
        long long write_fails;    // the round whose write throws, -1 for none
        std::vector<long long> written;
        const char* thrown;       // nullptr for none
    };
    const Case cases[] = {
        {0, -1, -1, {}, nullptr},
        {1, -1, -1, {0}, nullptr},
        {5, -1, -1, {0, 1, 2, 3, 4}, nullptr},
        {5, 0, -1, {}, "compute"},
        {5, 3, -1, {0, 1, 2}, "compute"},
        {5, -1, 2, {0, 1}, "write"},
        {5, 3, 2, {0, 1}, "write"},  // both in one step: the write's first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rounds << " " << c.compute_fails << " "
                                          << c.write_fails);
        long long filled[2] = {-1, -1};  // the round each record holds
        std::vector<long long> written;
        std::string thrown;
        try {
            rows_ahead(
                c.rounds,
                [&](long long k) {
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    if (k == c.compute_fails) throw std::runtime_error("compute");
                    filled[k % 2] = k;
                },
                [&](long long k) {
                    EXPECT_EQ(filled[k % 2], k);
                    if (k == c.write_fails) throw std::runtime_error("write");
                    written.push_back(k);
                });
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(thrown, c.thrown ? c.thrown : "");
    }
}

}  // namespace
}  // namespace velkor
