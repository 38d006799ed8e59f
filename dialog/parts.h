// parts.h: a long table's arithmetic computed side by side, ahead of its
// rows, for the design tables (dialog/ itself computes nothing).
//
// The threads are the program's own and a few helpers, started at the
// first call that can use them and kept for the rest of the run; they
// block the stop signals (stops.h), which stay with the program's thread.
// A part that throws does not end the program: its exception is carried
// back and rethrown in the thread that waits for the parts, once every
// part under way has returned (the parts not yet begun are skipped).  One
// set of parts is under way at a time: a second caller waits its turn.
// With VELKOR_SERIAL_TABLES=1 in the environment no helper starts and
// everything is computed in the caller's thread (for debugging; the bytes
// are the same).
#pragma once

#include <functional>

namespace velkor {

// Whether every table is written in the program's thread alone, without
// writer or helper threads: VELKOR_SERIAL_TABLES=1, read once.
bool serial_tables();

// The threads that may compute parts at once, the caller's own among them
// (at least 1; the helpers start at the first call).
unsigned side_by_side();

// Runs WORK(0), ..., WORK(PARTS - 1) (in) on those threads and returns when
// every part has returned; rethrows the first exception a part threw.  A
// part writes nothing out: what it computes is written afterwards.
void run_parts(unsigned parts, const std::function<void(unsigned)>& work);

// run_parts in two steps, so that the caller can go on while the helpers
// compute: the parts start with the handle, and finish() takes those not
// yet taken, waits for every part and rethrows a part's exception.  The
// handle owns WORK; however the caller's scope is left, its destructor
// waits for the parts (dropping their exception: the caller's own is on
// its way), so they never outlive what they fill.
class Parts {
public:
    Parts(unsigned parts, std::function<void(unsigned)> work);
    ~Parts();
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    void finish();

private:
    std::function<void(unsigned)> work_;
    bool finished_ = false;
};

// Rows computed ahead of their writing, a round at a time: COMPUTE(K) (in)
// fills round K and WRITE(K) (in) writes it, for K from 0 to ROUNDS - 1.
// COMPUTE(K + 1) runs on a thread of its own (it may run_parts) while
// WRITE(K) runs in the caller's, so each may read round K and only COMPUTE
// writes round K + 1: two rounds' records, taken in turn, are enough.  An
// exception of either is rethrown here once the other has returned,
// WRITE's first; nothing after it is computed or written.
void rows_ahead(long long rounds, const std::function<void(long long)>& compute,
                const std::function<void(long long)>& write);

}  // namespace velkor
