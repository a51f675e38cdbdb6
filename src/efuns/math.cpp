// math.cpp — the floating-point maths efuns.
//
// Arguments and results are Marl floats (single precision); each function is
// computed in double precision and the result rounded back when stored.
// Domain errors are raised with their fixed messages before computing.
#include <cmath>

#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "interpreter/error.h"
#include "values/stack.h"

using namespace efun_args;

namespace {

inline double arg_x() { return static_cast<double>(sp->u.real); }
inline void result(double x) { sp->u.real = static_cast<float>(x); }

}  // namespace

EFUN(sin) { result(std::sin(arg_x())); }
EFUN(cos) { result(std::cos(arg_x())); }
EFUN(tan) { result(std::tan(arg_x())); }

EFUN(asin) {
  double x = arg_x();
  if (x < -1.0) error("math: asin(x) with (x < -1.0)\n");
  if (x > 1.0) error("math: asin(x) with (x > 1.0)\n");
  result(std::asin(x));
}

EFUN(acos) {
  double x = arg_x();
  if (x < -1.0) error("math: acos(x) with (x < -1.0)\n");
  if (x > 1.0) error("math: acos(x) with (x > 1.0)\n");
  result(std::acos(x));
}

EFUN(atan) { result(std::atan(arg_x())); }

EFUN(sqrt) {
  double x = arg_x();
  if (x < 0.0) error("math: sqrt(x) with (x < 0.0)\n");
  result(std::sqrt(x));
}

EFUN(log) {
  double x = arg_x();
  if (x <= 0.0) error("math: log(x) with (x <= 0.0)\n");
  result(std::log(x));
}

EFUN(exp) { result(std::exp(arg_x())); }

EFUN(pow) {
  double y = static_cast<double>(sp->u.real);
  double x = static_cast<double>(sp[-1].u.real);
  --sp;  // a float holds nothing to release
  result(std::pow(x, y));
}

EFUN(floor) { result(std::floor(arg_x())); }
EFUN(ceil) { result(std::ceil(arg_x())); }
