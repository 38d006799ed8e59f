// stops.h: what a stop signal does, in every program.
//
// The stop signals are SIGINT, SIGTERM and SIGHUP.  One handler, installed
// once for the program (run_program, through catch_stop_signals), does what
// the parts of the program registered, then ends the program with the
// signal's own status.  A signal the program was started ignoring (nohup, a
// background job) stays ignored.  What a part registers is one of two kinds:
//
//   - An action done at once, in the handler: register_stop_action for the
//     rest of the run, StopAction for a scope.  It may use async-signal-safe
//     calls only (write(2), unlink(2), kill(2), lock-free atomics): the
//     report's last whole lines, the temporaries of files written whole.
//   - Work that winds itself down: while a StopWindDown lives, a stop signal
//     is only noted.  stop_requested() then names it (any thread may ask),
//     and stop_wake_fd() becomes readable (for a poll loop).  The work stops
//     at its next safe point (engines killed, the checkpoint written) and
//     calls end_by_stop_signal; the end of the last StopWindDown calls it
//     too, for a signal noted meanwhile.
//
// end_by_stop_signal does the at-once actions, then ends the program with
// the signal, as the handler does outside a wind-down.
#pragma once

#include <signal.h>

namespace velkor {

// An action done at once when a stop signal comes: async-signal-safe only.
using StopActionFn = void (*)();

// Installs the one handler of the stop signals (idempotent; any thread).
// catch_stop_signals calls it; so does the first StopWindDown, for a
// library used without run_program (tests).
void install_stop_handler();

// Registers ACTION (in) for the rest of the run; the actions are done in
// the order registered.  At most 16 at once (the count is checked).
void register_stop_action(StopActionFn action);

// ACTION (in) registered for as long as the object lives.
class StopAction {
public:
    explicit StopAction(StopActionFn action);
    ~StopAction();
    StopAction(const StopAction&) = delete;
    StopAction& operator=(const StopAction&) = delete;

private:
    StopActionFn action_;
};

// While one lives (they nest), a stop signal is only noted; see above.
class StopWindDown {
public:
    StopWindDown();
    // The last one to go ends the program when a stop was noted.
    ~StopWindDown();
    StopWindDown(const StopWindDown&) = delete;
    StopWindDown& operator=(const StopWindDown&) = delete;
};

// The stop signal noted (the first, when more came), 0 for none.
int stop_requested();

// A descriptor that becomes readable once a stop has been noted; -1 before
// install_stop_handler.  Never read it: it stays readable.
int stop_wake_fd();

// Ends the program by the stop signal SIG (in): the at-once actions, then
// the signal under its default action (status 128 + SIG if it returns).
[[noreturn]] void end_by_stop_signal(int sig);

// Adds the stop signals to SET (out).
void add_stop_signals(sigset_t& set);

// Blocks the stop signals in the calling thread, OLD the mask before: a
// thread started meanwhile never takes one, and a handler never comes
// between the steps of a change it reads.
void block_stop_signals(sigset_t& old);

// The stop signals blocked in this thread for as long as it lives.
class StopSignalsBlocked {
public:
    StopSignalsBlocked() { block_stop_signals(old_); }
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t old_;
};

}  // namespace velkor
