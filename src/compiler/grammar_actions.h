// grammar_actions.h — what the grammar asks of the rest of the compiler.
//
// The parser (grammar.y) owns the syntax, the statement context, case label
// bookkeeping, constant folding of case labels and the messages that depend
// on syntax alone.  Everything that needs the program being built (names,
// types, code) goes through these calls.  Placeholder definitions (weak, in
// grammar_actions_placeholder.cpp) keep the front end whole on its own: they
// give names their meanings in the identifier table and build plain trees.
//
// Conventions: names are scratch-area texts (valid until the end of the
// compile); `type` is a compile type word (base type, 0x20 array bit, 0x40
// class bit, modifier bits above 0xff).  Calls report their own errors with
// yyerror and never raise error().  Returned nodes are never null unless
// stated.
#pragma once

#include <cstdint>

#include "compiler/type_word.h"

struct ident_hash_elem;
struct parse_node;

// Compile type words (TYPE_*, TYPE_MOD_*, TYPE_MASK) are those of type_word.h.
constexpr int NAME_TYPE_MOD = 0xff00;  // modifier bits of a type word

// ---- declarations (names and scopes) ----
// inherit statement; true when parsing must stop (inherited file not loaded).
bool ga_inherit(int modifiers, const char *file);
// Sets the modifiers that apply to the following definitions.
void ga_set_global_modifiers(int modifiers);
int ga_global_modifiers();
// A function header has been read up to the name: fixes the return type and
// strictness.  `type` includes modifiers.
void ga_function_header(int type, const char *name);
// The argument list has been read: declares the prototype.  `flags`: 1 for
// a "..." last argument.
void ga_function_prototype(int type, const char *name, int num_args, int flags);
// The function's end: `body` (null for a prototype).  Frees the locals.
void ga_function_end(int type, const char *name, int num_args, int flags, parse_node *body);
// A global variable, with its initialiser (or null).
void ga_global_variable(int type, const char *name, parse_node *init);
// Whether checking is on in the function being compiled (exact_types).
int ga_exact_types();
// Class definitions.
void ga_class_start(const char *name);
void ga_class_member(int type, const char *name);
void ga_class_end();
// The class type word (0x40 plus class number) of a class name, or -1.
int ga_class_type(ident_hash_elem *ihe);
// A new local (arguments too); returns its slot.
int ga_add_local(const char *name, int type);
// Makes the last `n` visible locals invisible.
void ga_pop_locals(int n);
int ga_num_locals();
// The type of local slot `n`.
int ga_local_type(int n);

// ---- expressions ----
parse_node *ga_number(int32_t value);
parse_node *ga_real(float value);
parse_node *ga_string(const char *text);
// DEFINED_NAME used as a value; IDENTIFIER (undefined) as a value.
parse_node *ga_variable(ident_hash_elem *ihe);
parse_node *ga_undefined_variable(const char *name);
parse_node *ga_parameter(int n);
// `op` is the token of a binary operator (a character, or ORDER/EQ/... with
// the ORDER value in `opvalue`).
parse_node *ga_binary(int op, int opvalue, parse_node *left, parse_node *right);
parse_node *ga_logical(int op, parse_node *left, parse_node *right);
parse_node *ga_unary(int op, parse_node *operand);
parse_node *ga_conditional(parse_node *cond, parse_node *a, parse_node *b);
parse_node *ga_assign(parse_node *lvalue, int opcode, parse_node *value);
parse_node *ga_incdec(bool increment, bool prefix, parse_node *lvalue);
parse_node *ga_cast(int type, parse_node *expr);
parse_node *ga_comma(parse_node *left, parse_node *right);
// The expression turned into an lvalue (reports "Illegal lvalue" and kin).
parse_node *ga_lvalue(parse_node *expr);
parse_node *ga_index(parse_node *value, parse_node *index, bool from_end);
// Ranges; `hi` null means "to the end".
parse_node *ga_range(parse_node *value, parse_node *lo, bool lo_from_end, parse_node *hi, bool hi_from_end);
parse_node *ga_member(parse_node *value, const char *member);
// Lists: `list` null starts one.  `spread` for "x...".
parse_node *ga_list_add(parse_node *list, parse_node *element, bool spread);
parse_node *ga_array(parse_node *list);
parse_node *ga_mapping(parse_node *list);
// Calls.
parse_node *ga_call(ident_hash_elem *ihe, parse_node *args);
parse_node *ga_call_undeclared(const char *name, parse_node *args);
parse_node *ga_call_efun(const char *name, parse_node *args);
parse_node *ga_call_other(parse_node *object, const char *function, parse_node *args);
parse_node *ga_evaluate(parse_node *function, parse_node *args);
parse_node *ga_new_class(ident_hash_elem *class_name, parse_node *inits);
parse_node *ga_class_init(const char *member, parse_node *value, parse_node *list);
// efun::name; returns the efun's name to call, or null after an error.
const char *ga_efun_override(const char *name);
parse_node *ga_sscanf(parse_node *str, parse_node *fmt, parse_node *lvalues);
parse_node *ga_parse_command(parse_node *a, parse_node *b, parse_node *c, parse_node *lvalues);
parse_node *ga_catch(parse_node *body);
parse_node *ga_time_expression(parse_node *body);
// Function pointers.
parse_node *ga_function_name(int value, parse_node *args, bool with_args);
parse_node *ga_functional(parse_node *body);
parse_node *ga_bound_value(parse_node *expr);  // $(expr)
void ga_anonymous_start();
parse_node *ga_anonymous_end(int num_args, int flags, parse_node *body);

// ---- statements ----
parse_node *ga_sequence(parse_node *first, parse_node *second);
parse_node *ga_expression_statement(parse_node *expr);
parse_node *ga_if(parse_node *cond, parse_node *then_part, parse_node *else_part);
parse_node *ga_while(parse_node *test, parse_node *body);
parse_node *ga_do(parse_node *body, parse_node *test);
parse_node *ga_for(parse_node *init, parse_node *test, parse_node *step, parse_node *body);
parse_node *ga_foreach_var(ident_hash_elem *ihe, const char *undefined_name);
parse_node *ga_foreach_local(int slot);
parse_node *ga_foreach(parse_node *vars, parse_node *expr, parse_node *body);
parse_node *ga_return(parse_node *value);
parse_node *ga_jump(int kind, bool exit_foreach);
parse_node *ga_local_init(int slot, parse_node *value, bool in_for_header);
// Switches: labels are collected between ga_switch_start and ga_switch_end.
void ga_switch_start();
parse_node *ga_case_number(int32_t lo, int32_t hi, bool range);
parse_node *ga_case_string(const char *text);
parse_node *ga_case_default();
parse_node *ga_switch_end(parse_node *expr, parse_node *body, int context_flags);

// ---- the compile ----
// Resets the placeholder state (start of a compile).
void ga_reset();
