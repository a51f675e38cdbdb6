// conn_record.h — connection records owned by a test instead of the
// connection table: freed with the output ring they may have taken.
#pragma once

#include <memory>

#include "backend/interactive.h"
#include "backend/output_ring.h"

struct conn_deleter {
  void operator()(interactive_t *ip) const {
    release_output_ring(ip);
    delete ip;
  }
};
using conn_ptr = std::unique_ptr<interactive_t, conn_deleter>;

// A value-initialised (all zero) record.
inline conn_ptr new_conn() { return conn_ptr(new interactive_t()); }
