// hb_timer.cpp — the heart-beat deadline and the system clocks.
#include "backend/hb_timer.h"

#include <ctime>

#include "driver/port.h"

int heart_beat_flag = 0;

namespace {

int64_t deadline_us = 0;
bool armed = false;

int system_wall_seconds() { return get_current_time(); }

int64_t system_monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

// Defined with the backend loop, which owns the poller.
int backend_poll_wait(int timeout_ms);

backend_clock system_backend_clock() {
  return backend_clock{system_wall_seconds, system_monotonic_us, backend_poll_wait};
}

// Constant-initialised, so it is in place before any start-up code runs.
backend_clock active_backend_clock{system_wall_seconds, system_monotonic_us, backend_poll_wait};

void arm_heart_beat_timer() {
  heart_beat_flag = 0;
  deadline_us = active_backend_clock.monotonic_us() + HEARTBEAT_INTERVAL_US;
  armed = true;
}

void disarm_heart_beat_timer() {
  armed = false;
  heart_beat_flag = 0;
}

bool heart_beat_timer_armed() { return armed; }

bool heart_beat_timer_fired() {
  if (!heart_beat_flag && armed && active_backend_clock.monotonic_us() >= deadline_us)
    heart_beat_flag = 1;
  return heart_beat_flag != 0;
}

int ms_until_heart_beat(int cap_ms) {
  if (heart_beat_flag) return 0;
  if (!armed) return cap_ms;
  int64_t left_us = deadline_us - active_backend_clock.monotonic_us();
  if (left_us <= 0) return 0;
  int64_t ms = (left_us + 999) / 1000;
  return ms < cap_ms ? static_cast<int>(ms) : cap_ms;
}
