// object_flags.h — the flag bits and the destructed test, for code that only
// asks an object record those questions (containers, value walks).  The
// record, the bits and object_is_destructed() are defined in object.h.
#pragma once

#include "objects/object.h"
