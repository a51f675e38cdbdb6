// sprintf.h — the formatter behind sprintf and printf.
//
// A format string is copied to the output with its directives replaced:
//   %[modifiers]conversion
//   modifiers (any order): digits or * (field size; a leading 0 before a
//     digit or * pads with "0"), .N or .* (precision), :N (field size and
//     precision), ' ' and + (sign of positive numbers), - (left), | (centre),
//     = (column mode), # (table mode), @ (each element of an array),
//     'pad' (pad string; backslash quotes the next character)
//   conversions: s string, O any value (value_printer.h), d i c o x X
//     integers, f float; %% is one percent sign.
// Column and table entries print their first line at once and the rest at
// the next newline of the format (or its end), each continuation line
// starting at the column where its directive started.
//
// Errors read "(s)printf(): <message> (arg: N)\n" with N the index of the
// argument being formatted (-1 before the first directive), except the
// numeric conversions' "ERROR: (s)printf(): Incorrect argument type to %c.\n".
//
// State.  Everything a call builds (output, pending entries, converted
// texts) belongs to that call and is released on every exit, an error
// included, so an interrupted call leaves nothing to the next one.
#pragma once

#include "values/svalue.h"

// Formats `argc` values at `argv` (only read) under `format`.  Returns the
// text as a malloc'd string (one reference for the caller), or null when it
// is empty.  The text is at most 65535 characters and at most the maximum
// string length ("BUFF_SIZE overflowed..." beyond).  May raise error(),
// also from the master's object_name apply that "%O" of an object runs.
char *string_print_formatted(const char *format, int argc, const svalue *argv);
