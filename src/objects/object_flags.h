// object_flags.h — the one question value code asks of an object record.
//
// Containers and the value walks need to know whether an object has been
// destructed (references to a destructed object read as 0).  Until object
// records carry their flags nothing can be destructed, so this answers false;
// the object module replaces the body with a test of its destructed flag.
#pragma once

struct object_t;

inline bool object_is_destructed(const object_t *) { return false; }
