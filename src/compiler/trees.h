// trees.h — the parse tree node record of the compiler.
//
// Nodes come from blocks of 256 that are kept for reuse during a compile and
// released by release_tree_blocks() after it.  A node never owns another
// node: the whole tree goes at once.  Nothing here raises error().
#pragma once

#include <cstdint>

enum node_kind : uint16_t {
  NODE_RETURN = 0,
  NODE_TWO_VALUES = 1,
  NODE_OPCODE = 2,
  NODE_OPCODE_1 = 3,
  NODE_OPCODE_2 = 4,
  NODE_UNARY_OP = 5,
  NODE_UNARY_OP_1 = 6,
  NODE_BINARY_OP = 7,
  NODE_BINARY_OP_1 = 8,
  NODE_TERNARY_OP = 9,
  NODE_TERNARY_OP_1 = 10,
  NODE_CONTROL_JUMP = 11,
  NODE_LOOP = 12,
  NODE_CALL_1 = 13,
  NODE_CALL = 14,
  NODE_CALL_INHERITED = 15,
  NODE_LAND_LOR = 16,
  NODE_FOREACH = 17,
  NODE_LVALUE_EFUN = 18,
  NODE_SWITCH_RANGES = 19,
  NODE_SWITCH_STRINGS = 20,
  NODE_SWITCH_DIRECT = 21,
  NODE_SWITCH_NUMBERS = 22,
  NODE_CASE_NUMBER = 23,
  NODE_CASE_STRING = 24,
  NODE_DEFAULT = 25,
  NODE_IF = 26,
  NODE_BRANCH_LINK = 27,
  NODE_PARAMETER = 28,
  NODE_PARAMETER_LVALUE = 29,
  NODE_EFUN = 30,
  NODE_ANON_FUNC = 31,
  NODE_REAL = 32,
  NODE_NUMBER = 33,
  NODE_STRING = 34,
  NODE_FUNCTION_CONSTRUCTOR = 35,
  NODE_CATCH = 36,
  NODE_TIME_EXPRESSION = 37,
};

// Values of a control-jump node.
enum { CJ_BREAK = 0, CJ_CONTINUE = 1, CJ_BREAK_SWITCH = 2 };

struct parse_node {
  uint16_t kind;
  int16_t line;   // absolute source line, 0 when made without one
  uint8_t type;   // low byte of the compile type, or a flag/count by kind
  union {
    int32_t number;
    float real;
    parse_node *expr;
  } v;
  union {
    parse_node *expr;
    int32_t number;
  } l;
  union {
    parse_node *expr;
    int32_t number;
  } r;
};

// A zeroed node of `kind` carrying the current source line.
parse_node *new_node(uint16_t kind);
// The same without a line (line 0).
parse_node *new_node_no_line(uint16_t kind);
// Releases every node of the compile.
void release_tree_blocks();
