// hb_timer.h — the heart-beat timer and the clocks the backend reads.
//
// The timer is a deadline on the monotonic clock rather than a signal: arming
// it sets the deadline two seconds (HEARTBEAT_INTERVAL_US) ahead, and
// heart_beat_timer_fired() sets heart_beat_flag once the deadline has passed.
// The backend asks at the points where a signal handler's flag would be read
// (the wait timeout, the end of a pass, between heart beats of a cycle), so
// cycles run on the same schedule as with a one-shot alarm re-armed per
// cycle, and no signal ever interrupts the driver.  Nothing clears the flag
// but the start of a cycle.  A monotonic clock does not move when the wall
// clock is set, so a clock change never stops or floods the heart beats.
//
// Clocks.  The wall clock gives current_time (seconds); the monotonic clock
// drives the deadline; the wait is the backend's one wait for descriptors.
// All three come from `backend_clock`, which a test replaces with a fake
// whose wait advances the fake time instead of sleeping.
//
// Nothing here raises error().
#pragma once

#include <cstdint>

constexpr int64_t HEARTBEAT_INTERVAL_US = 2000000;

struct backend_clock {
  int (*wall_seconds)();          // seconds since the epoch (current_time)
  int64_t (*monotonic_us)();      // any origin, never goes back
  // Waits up to `timeout_ms` (0: only look) for descriptors; returns the
  // number of ready events (0 on timeout or interruption).
  int (*wait)(int timeout_ms);
};

// The clocks in use; start as the system's (wait: the backend's poller).
extern backend_clock active_backend_clock;
backend_clock system_backend_clock();

// 1 once the armed deadline has passed; cleared when a cycle starts.
extern int heart_beat_flag;

// Clears heart_beat_flag and sets the deadline one interval from now.
void arm_heart_beat_timer();
// Forgets the deadline (heart beats off, tests).
void disarm_heart_beat_timer();
bool heart_beat_timer_armed();
// Sets heart_beat_flag if the deadline has passed; returns the flag.
bool heart_beat_timer_fired();
// Milliseconds until the deadline, rounded up, at most `cap_ms`: 0 when the
// flag is set or the deadline has passed; `cap_ms` when no timer is armed.
int ms_until_heart_beat(int cap_ms);
