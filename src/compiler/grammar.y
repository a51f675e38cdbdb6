/* grammar.y — the Marl grammar.
 *
 * One LALR(1) pass over a source file.  The syntax, the statement context
 * (loops, switches, catch), case labels and their constant folding, and the
 * messages that depend on syntax alone live here; names, types and code go
 * through grammar_actions.h.  The parser stack starts at 200 states and
 * grows to 600; beyond that the compile stops with "parser stack overflow".
 */

%code requires {
#include "compiler/lex.h"
}

%code {
#include <cstring>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/grammar.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/scratchpad.h"
#include "compiler/trees.h"
#include "driver/xalloc.h"
#include "values/arith.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 600
#define YYSTYPE_IS_TRIVIAL 1
#define YYMALLOC xalloc
#define YYFREE xfree
/* The parser's own messages, in this driver's words. */
#define YY_(msg) marl_parser_text(msg)

namespace {

const char *marl_parser_text(const char *msg) {
  if (strcmp(msg, "syntax error") == 0) return "parse error";
  if (strcmp(msg, "memory exhausted") == 0) return "parser stack overflow";
  return msg;
}

int yylex(marl_semval *lvalp) {
  int t = ::yylex();
  *lvalp = yylval;
  return t;
}

/* Reports a message from an action, noting whether a lookahead is held. */
#define ACTION_ERROR(msg) (parser_has_lookahead = (yychar != YYEMPTY), yyerror(msg), parser_has_lookahead = true)

parse_node *seq(parse_node *a, parse_node *b) {
  if (!a) return b;
  if (!b) return a;
  return ga_sequence(a, b);
}

/* A function body always ends in a return. */
parse_node *ensure_return(parse_node *body) {
  if (!body) return ga_return(nullptr);
  if (body->kind == NODE_RETURN) return body;
  if (body->kind == NODE_TWO_VALUES && body->r.expr && body->r.expr->kind == NODE_RETURN) return body;
  return ga_sequence(body, ga_return(nullptr));
}

bool is_negative_constant(const parse_node *n) { return n && n->kind == NODE_NUMBER && n->v.number < 0; }
bool is_constant_at_most_1(const parse_node *n) { return n && n->kind == NODE_NUMBER && n->v.number <= 1; }

const char *basic_type_word(int type) {
  for (int i = 0; i < num_reswords; i++)
    if (reswords[i].token == L_BASIC_TYPE && reswords[i].value == type) return reswords[i].word;
  return "mixed";
}

int32_t fold(int op, int opvalue, int32_t a, int32_t b) {
  using namespace marl_arith;
  switch (op) {
    case '|': return a | b;
    case '^': return a ^ b;
    case '&': return a & b;
    case EQ: return a == b;
    case NE: return a != b;
    case '<': return a < b;
    case ORDER: return opvalue == LOP_LE ? a <= b : opvalue == LOP_GE ? a >= b : a > b;
    case LSH: return shl(a, b);
    case RSH: return shr(a, b);
    case '+': return add(a, b);
    case '-': return sub(a, b);
    case '*': return mul(a, b);
    case '%':
      if (b == 0) { yyerror("Modulo by zero"); return a; }
      return imod(a, b);
    case '/':
      if (b == 0) { yyerror("Division by zero"); return a; }
      return idiv(a, b);
  }
  return 0;
}

}  // namespace

int context = 0;
int current_type = 0;
}

%define api.pure full
%define api.value.type {marl_semval}

%token STRING 258 NUMBER 259 REAL 260 BASIC_TYPE 261 TYPE_MODIFIER 262
%token DEFINED_NAME 263 IDENTIFIER 264 EFUN 265 INC 266 DEC 267 ASSIGN 268
%token LAND 269 LOR 270 LSH 271 RSH 272 ORDER 273 NOT 274 IF 275 ELSE 276
%token SWITCH 277 CASE 278 DEFAULT 279 RANGE 280 DOT_DOT_DOT 281 WHILE 282
%token DO 283 FOR 284 FOREACH 285 IN 286 BREAK 287 CONTINUE 288 RETURN 289
%token ARROW 290 INHERIT 291 COLON_COLON 292 ARRAY_OPEN 293 MAPPING_OPEN 294
%token FUNCTION_OPEN 295 FUNCTION_NAME 296 SSCANF 297 CATCH 298
%token PARSE_COMMAND 299 TIME_EXPRESSION 300 CLASS 301 NEW 302 PARAMETER 303
%token EQ 305 NE 306

%precedence LOWER_THAN_ELSE
%precedence ELSE
%precedence ASSIGN
%right '?'
%left LOR
%left LAND
%left '|'
%left '^'
%left '&'
%left EQ NE
%left ORDER '<'
%left LSH RSH
%left '+' '-'
%left '*' '%' '/'
%precedence NOT '~'

%%

program: definitions ;

definitions
  : definitions definition possible_semicolon
  | %empty
  ;

possible_semicolon
  : %empty
  | ';' { yywarn("Extra ';'. Ignored."); }
  ;

inheritance
  : type_modifier_list INHERIT string_con1 ';'
      { if (ga_inherit($1.number, $3.string)) YYACCEPT; }
  ;

real: REAL { $$.node = ga_real($1.real); } ;

number: NUMBER { $$.node = ga_number($1.number); } ;

optional_star
  : %empty { $$.number = 0; }
  | '*' { $$.number = TYPE_MOD_ARRAY; }
  ;

block_or_semi
  : block { $$.node = $1.node ? $1.node : ga_return(nullptr); $$.aux = 1; }
  | ';' { $$.node = nullptr; $$.aux = 0; }
  | error { $$.node = nullptr; $$.aux = 0; }
  ;

identifier
  : DEFINED_NAME { $$.string = scratch_copy($1.ihe->name); }
  | IDENTIFIER
  ;

definition
  : type optional_star identifier
      { ga_function_header($1.number | $2.number, $3.string); }
    '(' argument ')'
      { ga_function_prototype($1.number | $2.number, $3.string, $6.number, $6.aux & 2 ? 1 : 0); }
    block_or_semi
      {
        parse_node *body = $9.aux ? ensure_return($9.node) : nullptr;
        ga_function_end($1.number | $2.number, $3.string, $6.number, $6.aux & 2 ? 1 : 0, body);
      }
  | type name_list ';'
      { if (!($1.number & TYPE_MASK)) ACTION_ERROR("Missing type for global variable declaration"); }
  | inheritance
  | type_decl
  | modifier_change
  ;

modifier_change: type_modifier_list ':' { ga_set_global_modifiers($1.number); } ;

member_name
  : optional_star identifier
      {
        if ((current_type & TYPE_MASK) == TYPE_VOID && !$1.number)
          ACTION_ERROR("Illegal to declare class member of type void.");
        ga_class_member((current_type & TYPE_MASK) | $1.number, $2.string);
      }
  ;

member_name_list
  : member_name
  | member_name ',' member_name_list
  ;

member_list
  : %empty
  | member_list type member_name_list ';'
  ;

type_decl
  : type_modifier_list CLASS identifier { ga_class_start($3.string); } '{' member_list '}' { ga_class_end(); }
  ;

new_local_name
  : IDENTIFIER
  | DEFINED_NAME
      {
        if ($1.ihe->dn.local_num >= 0) {
          std::string m = std::string("Illegal to redeclare local name '") + $1.ihe->name + "'";
          ACTION_ERROR(m.c_str());
        }
        $$.string = scratch_copy($1.ihe->name);
      }
  ;

atomic_type
  : BASIC_TYPE
  | CLASS DEFINED_NAME
      {
        int t = ga_class_type($2.ihe);
        if (t < 0) {
          std::string m = std::string("Undefined class '") + $2.ihe->name + "'";
          ACTION_ERROR(m.c_str());
          t = TYPE_ANY;
        }
        $$.number = t;
      }
  ;

basic_type: atomic_type ;

new_arg
  : basic_type optional_star
      {
        if ($1.number == TYPE_VOID && !$2.number) ACTION_ERROR("Illegal to declare argument of type void.");
        ga_add_local("", $1.number | $2.number);
        $$.number = $1.number | $2.number;
        $$.aux = 1;  /* no name */
      }
  | basic_type optional_star new_local_name
      {
        if ($1.number == TYPE_VOID && !$2.number) ACTION_ERROR("Illegal to declare argument of type void.");
        ga_add_local($3.string, $1.number | $2.number);
        $$.number = $1.number | $2.number;
        $$.aux = 0;
      }
  | new_local_name
      {
        if (ga_exact_types()) ACTION_ERROR("Missing type for argument");
        ga_add_local($1.string, TYPE_ANY);
        $$.number = TYPE_ANY;
        $$.aux = 0;
      }
  ;

/* number: the argument count; aux: 1 an unnamed argument, 2 true varargs. */
argument
  : %empty { $$.number = 0; $$.aux = 0; }
  | argument_list { $$.number = $1.number; $$.aux = $1.aux & 1; }
  | argument_list DOT_DOT_DOT
      {
        int t = ga_local_type(ga_num_locals() - 1);
        if ((t & TYPE_MASK) != TYPE_ANY && !(t & TYPE_MOD_ARRAY))
          yywarn("Variable to hold remainder of arguments should be an array.");
        $$.number = $1.number;
        $$.aux = ($1.aux & 1) | 2;
      }
  ;

argument_list
  : new_arg { $$.number = 1; $$.aux = $1.aux; }
  | argument_list ',' new_arg { $$.number = $1.number + 1; $$.aux = $1.aux | $3.aux; }
  ;

type_modifier_list
  : %empty { $$.number = 0; }
  | TYPE_MODIFIER type_modifier_list { $$.number = $1.number | $2.number; }
  ;

type
  : type_modifier_list opt_basic_type { $$.number = $1.number | $2.number; current_type = $$.number; }
  ;

cast: '(' basic_type optional_star ')' { $$.number = $2.number | $3.number; } ;

opt_basic_type
  : basic_type
  | %empty { $$.number = TYPE_UNKNOWN; }
  ;

name_list
  : new_name
  | new_name ',' name_list
  ;

new_name
  : optional_star identifier
      {
        if ((current_type & TYPE_MASK) == TYPE_VOID && !$1.number)
          ACTION_ERROR("Illegal to declare global variable of type void.");
        ga_global_variable(current_type | $1.number, $2.string, nullptr);
      }
  | optional_star identifier ASSIGN expr0
      {
        if ((current_type & TYPE_MASK) == TYPE_VOID && !$1.number)
          ACTION_ERROR("Illegal to declare global variable of type void.");
        if ($3.number != LOP_ASSIGN) ACTION_ERROR("Only '=' is legal in initializers.");
        ga_global_variable(current_type | $1.number, $2.string, $4.node);
      }
  ;

/* aux: the number of locals declared. */
block
  : '{' local_declarations statements '}' { $$.node = seq($2.node, $3.node); $$.aux = $2.aux; }
  ;

decl_block
  : block
  | for
  | foreach
  ;

local_declarations
  : %empty { $$.node = nullptr; $$.aux = 0; }
  | local_declarations basic_type
      {
        if ($2.number == TYPE_VOID) ACTION_ERROR("Illegal to declare local variable of type void.");
        current_type = $2.number;
      }
    local_name_list ';'
      { $$.node = seq($1.node, $4.node); $$.aux = $1.aux + $4.aux; }
  ;

new_local_def
  : optional_star new_local_name
      { ga_add_local($2.string, current_type | $1.number); $$.node = nullptr; $$.aux = 1; }
  | optional_star new_local_name ASSIGN expr0
      {
        if ($3.number != LOP_ASSIGN) ACTION_ERROR("Only '=' is allowed in initializers.");
        int slot = ga_add_local($2.string, current_type | $1.number);
        $$.node = ga_local_init(slot, $4.node, false);
        $$.aux = 1;
      }
  ;

single_new_local_def
  : basic_type optional_star new_local_name
      {
        if ($1.number == TYPE_VOID && !$2.number) ACTION_ERROR("Illegal to declare local variable of type void.");
        $$.number = ga_add_local($3.string, $1.number | $2.number);
      }
  ;

single_new_local_def_with_init
  : single_new_local_def ASSIGN expr0
      {
        if ($2.number != LOP_ASSIGN) ACTION_ERROR("Only '=' is allowed in initializers.");
        $$.node = ga_local_init($1.number, $3.node, true);
      }
  ;

local_name_list
  : new_local_def
  | new_local_def ',' local_name_list { $$.node = seq($1.node, $3.node); $$.aux = $1.aux + $3.aux; }
  ;

statements
  : %empty { $$.node = nullptr; }
  | statement statements { $$.node = seq($1.node, $2.node); }
  | error ';' { $$.node = nullptr; }
  ;

statement
  : comma_expr ';' { $$.node = ga_expression_statement($1.node); }
  | cond
  | while
  | do
  | switch
  | return
  | decl_block { ga_pop_locals($1.aux); $$.node = $1.node; }
  | ';' { $$.node = nullptr; }
  | BREAK ';'
      {
        if (context & 0x80) {
          ACTION_ERROR("Cannot break out of catch { } or time_expression { }");
          $$.node = nullptr;
        } else if (context & 0x02) {
          $$.node = ga_jump(CJ_BREAK_SWITCH, false);
        } else if (context & 0x01) {
          $$.node = ga_jump(CJ_BREAK, (context & 0x40) != 0);
        } else {
          ACTION_ERROR("break statement outside loop");
          $$.node = nullptr;
        }
      }
  | CONTINUE ';'
      {
        if (context & 0x80) {
          ACTION_ERROR("Cannot continue out of catch { } or time_expression { }");
          $$.node = nullptr;
        } else if (!(context & 0x01)) {
          ACTION_ERROR("continue statement outside loop");
          $$.node = nullptr;
        } else {
          $$.node = ga_jump(CJ_CONTINUE, false);
        }
      }
  ;

while
  : WHILE '(' comma_expr ')' { $$.number = context; context = 0x01; }
    statement { context = $5.number; $$.node = ga_while($3.node, $6.node); }
  ;

do
  : DO { $$.number = context; context = 0x01; }
    statement WHILE '(' comma_expr ')' ';'
      { context = $2.number; $$.node = ga_do($3.node, $6.node); }
  ;

for
  : FOR '(' first_for_expr ';' for_expr ';' for_expr ')' { $$.number = context; context = 0x01; }
    statement
      {
        context = $9.number;
        $$.node = ga_for($3.node, $5.node, $7.node, $10.node);
        $$.aux = $3.aux;
      }
  ;

foreach_var
  : DEFINED_NAME { $$.node = ga_foreach_var($1.ihe, nullptr); $$.aux = 0; }
  | single_new_local_def { $$.node = ga_foreach_local($1.number); $$.aux = 1; }
  | IDENTIFIER { $$.node = ga_foreach_var(nullptr, $1.string); $$.aux = 0; }
  ;

foreach_vars
  : foreach_var { $$.node = ga_list_add(nullptr, $1.node, false); $$.aux = $1.aux; }
  | foreach_var ',' foreach_var
      { $$.node = ga_list_add(ga_list_add(nullptr, $1.node, false), $3.node, false); $$.aux = $1.aux + $3.aux; }
  ;

foreach
  : FOREACH '(' foreach_vars IN expr0 ')' { $$.number = context; context = 0x41; }
    statement
      {
        context = $7.number;
        $$.node = ga_foreach($3.node, $5.node, $8.node);
        $$.aux = $3.aux;
      }
  ;

for_expr
  : %empty { $$.node = ga_number(1); }
  | comma_expr
  ;

first_for_expr
  : for_expr { $$.node = $1.node; $$.aux = 0; }
  | single_new_local_def_with_init { $$.node = $1.node; $$.aux = 1; }
  ;

switch
  : SWITCH '(' comma_expr ')'
      { $$.number = context; context = (context & 0x01) | 0x02; ga_switch_start(); }
    '{' local_declarations case switch_block '}'
      {
        $$.node = ga_switch_end($3.node, seq(seq($7.node, $8.node), $9.node), context);
        ga_pop_locals($7.aux);
        context = $5.number;
      }
  ;

switch_block
  : case switch_block { $$.node = seq($1.node, $2.node); }
  | statement switch_block { $$.node = seq($1.node, $2.node); }
  | %empty { $$.node = nullptr; }
  ;

case
  : CASE case_label ':'
      { $$.node = $2.aux ? ga_case_string($2.string) : ga_case_number($2.number, $2.number, false); }
  | CASE case_label RANGE case_label ':'
      {
        if ($2.aux || $4.aux) {
          ACTION_ERROR("String case labels not allowed as range bounds");
          $$.node = nullptr;
        } else if ($4.number < $2.number) {
          $$.node = nullptr;  /* an empty range: reached only by falling through */
        } else {
          context |= 0x20;
          $$.node = ga_case_number($2.number, $4.number, true);
        }
      }
  | DEFAULT ':'
      {
        if (context & 0x10) ACTION_ERROR("Duplicate default");
        context |= 0x10;
        $$.node = ga_case_default();
      }
  ;

/* aux: 0 an integer label (number), 1 a string label (string). */
case_label
  : constant
      {
        if ((context & 0x04) && $1.number != 0) ACTION_ERROR("Mixed case label list not allowed");
        if ($1.number != 0) context |= 0x08;
        $$.number = $1.number;
        $$.aux = 0;
      }
  | string_con1
      {
        if (context & 0x08) ACTION_ERROR("Mixed case label list not allowed");
        context |= 0x04;
        $$.string = $1.string;
        $$.aux = 1;
      }
  ;

constant
  : constant '|' constant { $$.number = fold('|', 0, $1.number, $3.number); }
  | constant '^' constant { $$.number = fold('^', 0, $1.number, $3.number); }
  | constant '&' constant { $$.number = fold('&', 0, $1.number, $3.number); }
  | constant EQ constant { $$.number = fold(EQ, 0, $1.number, $3.number); }
  | constant NE constant { $$.number = fold(NE, 0, $1.number, $3.number); }
  | constant ORDER constant { $$.number = fold(ORDER, $2.number, $1.number, $3.number); }
  | constant '<' constant { $$.number = fold('<', 0, $1.number, $3.number); }
  | constant LSH constant { $$.number = fold(LSH, 0, $1.number, $3.number); }
  | constant RSH constant { $$.number = fold(RSH, 0, $1.number, $3.number); }
  | constant '+' constant { $$.number = fold('+', 0, $1.number, $3.number); }
  | constant '-' constant { $$.number = fold('-', 0, $1.number, $3.number); }
  | constant '*' constant { $$.number = fold('*', 0, $1.number, $3.number); }
  | constant '%' constant { $$.number = fold('%', 0, $1.number, $3.number); }
  | constant '/' constant { $$.number = fold('/', 0, $1.number, $3.number); }
  | '(' constant ')' { $$.number = $2.number; }
  | NUMBER
  | '-' NUMBER { $$.number = marl_arith::neg($2.number); }
  | NOT NUMBER { $$.number = !$2.number; }
  | '~' NUMBER { $$.number = ~$2.number; }
  ;

comma_expr
  : expr0
  | comma_expr ',' expr0 { $$.node = ga_comma($1.node, $3.node); }
  ;

expr0
  : lvalue ASSIGN expr0 { $$.node = ga_assign($1.node, $2.number, $3.node); }
  | error ASSIGN expr0 { ACTION_ERROR("Illegal LHS"); $$.node = $3.node; }
  | expr0 '?' expr0 ':' expr0 %prec '?' { $$.node = ga_conditional($1.node, $3.node, $5.node); }
  | expr0 LOR expr0 { $$.node = ga_logical(LOR, $1.node, $3.node); }
  | expr0 LAND expr0 { $$.node = ga_logical(LAND, $1.node, $3.node); }
  | expr0 '|' expr0 { $$.node = ga_binary('|', 0, $1.node, $3.node); }
  | expr0 '^' expr0 { $$.node = ga_binary('^', 0, $1.node, $3.node); }
  | expr0 '&' expr0 { $$.node = ga_binary('&', 0, $1.node, $3.node); }
  | expr0 EQ expr0 { $$.node = ga_binary(EQ, 0, $1.node, $3.node); }
  | expr0 NE expr0 { $$.node = ga_binary(NE, 0, $1.node, $3.node); }
  | expr0 ORDER expr0 { $$.node = ga_binary(ORDER, $2.number, $1.node, $3.node); }
  | expr0 '<' expr0 { $$.node = ga_binary('<', 0, $1.node, $3.node); }
  | expr0 LSH expr0 { $$.node = ga_binary(LSH, 0, $1.node, $3.node); }
  | expr0 RSH expr0 { $$.node = ga_binary(RSH, 0, $1.node, $3.node); }
  | expr0 '+' expr0 { $$.node = ga_binary('+', 0, $1.node, $3.node); }
  | expr0 '-' expr0 { $$.node = ga_binary('-', 0, $1.node, $3.node); }
  | expr0 '*' expr0 { $$.node = ga_binary('*', 0, $1.node, $3.node); }
  | expr0 '%' expr0 { $$.node = ga_binary('%', 0, $1.node, $3.node); }
  | expr0 '/' expr0 { $$.node = ga_binary('/', 0, $1.node, $3.node); }
  | cast expr0 %prec NOT { $$.node = ga_cast($1.number, $2.node); }
  | INC lvalue %prec NOT { $$.node = ga_incdec(true, true, $2.node); }
  | DEC lvalue %prec NOT { $$.node = ga_incdec(false, true, $2.node); }
  | NOT expr0 { $$.node = ga_unary(NOT, $2.node); }
  | '~' expr0 { $$.node = ga_unary('~', $2.node); }
  | '-' expr0 %prec NOT { $$.node = ga_unary('-', $2.node); }
  | lvalue INC { $$.node = ga_incdec(true, false, $1.node); }
  | lvalue DEC { $$.node = ga_incdec(false, false, $1.node); }
  | expr4
  | sscanf
  | parse_command
  | time_expression
  | number
  | real
  ;

return
  : RETURN ';'
      {
        int t = ga_exact_types();
        if (t && (t & TYPE_MASK) != TYPE_VOID) yywarn("Non-void functions must return a value.");
        $$.node = ga_return(nullptr);
      }
  | RETURN comma_expr ';' { $$.node = ga_return($2.node); }
  ;

/* aux: the element count. */
expr_list
  : %empty { $$.node = nullptr; $$.aux = 0; }
  | expr_list2
  | expr_list2 ','
  ;

expr_list_node
  : expr0 { $$.node = $1.node; $$.aux = 0; }
  | expr0 DOT_DOT_DOT { $$.node = $1.node; $$.aux = 1; }
  ;

expr_list2
  : expr_list_node { $$.node = ga_list_add(nullptr, $1.node, $1.aux); $$.aux = 1; }
  | expr_list2 ',' expr_list_node { $$.node = ga_list_add($1.node, $3.node, $3.aux); $$.aux = $1.aux + 1; }
  ;

expr_list3
  : %empty { $$.node = nullptr; $$.aux = 0; }
  | expr_list4
  | expr_list4 ','
  ;

expr_list4
  : assoc_pair
      { $$.node = ga_list_add(ga_list_add(nullptr, $1.node->l.expr, false), $1.node->r.expr, false); $$.aux = 2; }
  | expr_list4 ',' assoc_pair
      {
        $$.node = ga_list_add(ga_list_add($1.node, $3.node->l.expr, false), $3.node->r.expr, false);
        $$.aux = $1.aux + 2;
      }
  ;

/* A key and its value (l and r of a two-values node), listed by the caller. */
assoc_pair
  : expr0 ':' expr0
      {
        $$.node = new_node(NODE_TWO_VALUES);
        $$.node->l.expr = $1.node;
        $$.node->r.expr = $3.node;
      }
  ;

lvalue: expr4 { $$.node = ga_lvalue($1.node); } ;

expr4
  : function_call
  | DEFINED_NAME { $$.node = ga_variable($1.ihe); }
  | IDENTIFIER { $$.node = ga_undefined_variable($1.string); }
  | PARAMETER { $$.node = ga_parameter($1.number); }
  | '$' '('
      {
        /* The expression belongs to the enclosing context. */
        if (!current_function_context) {
          ACTION_ERROR("$var illegal outside of function pointer.");
          $$.number = 0;
        } else if (current_function_context->num_parameters == -2) {
          /* An anonymous function is made without bound values: $(...)
             would silently read one of its own locals instead. */
          ACTION_ERROR("$var illegal inside anonymous function pointer.");
          $$.number = 0;
        } else {
          pop_function_context();
          $$.number = 1;
        }
      }
    comma_expr ')'
      {
        if ($3.number) {
          last_function_context++;
          current_function_context = &function_context_stack[last_function_context];
          $$.node = ga_bound_value($4.node);
        } else {
          $$.node = $4.node;
        }
      }
  | expr4 ARROW identifier { $$.node = ga_member($1.node, $3.string); }
  | expr4 '[' comma_expr RANGE comma_expr ']'
      {
        if (is_negative_constant($5.node))
          yywarn("A negative constant as the second element of arr[x..y] no longer means indexing from the end.  Use arr[x..<y]");
        $$.node = ga_range($1.node, $3.node, false, $5.node, false);
      }
  | expr4 '[' '<' comma_expr RANGE comma_expr ']' { $$.node = ga_range($1.node, $4.node, true, $6.node, false); }
  | expr4 '[' '<' comma_expr RANGE '<' comma_expr ']'
      {
        parse_node *hi = is_constant_at_most_1($7.node) ? nullptr : $7.node;
        $$.node = ga_range($1.node, $4.node, true, hi, true);
      }
  | expr4 '[' comma_expr RANGE '<' comma_expr ']'
      {
        parse_node *hi = is_constant_at_most_1($6.node) ? nullptr : $6.node;
        $$.node = ga_range($1.node, $3.node, false, hi, true);
      }
  | expr4 '[' comma_expr RANGE ']' { $$.node = ga_range($1.node, $3.node, false, nullptr, false); }
  | expr4 '[' '<' comma_expr RANGE ']' { $$.node = ga_range($1.node, $4.node, true, nullptr, false); }
  | expr4 '[' '<' comma_expr ']' { $$.node = ga_index($1.node, $4.node, true); }
  | expr4 '[' comma_expr ']'
      {
        if (is_negative_constant($3.node))
          yywarn("A negative constant in arr[x] no longer means indexing from the end.  Use arr[<x]");
        $$.node = ga_index($1.node, $3.node, false);
      }
  | string
  | '(' comma_expr ')' { $$.node = $2.node; }
  | catch
  | BASIC_TYPE
      {
        if ($1.number != TYPE_FUNCTION) ACTION_ERROR("Reserved type name unexpected.");
        $$.number = context;
        $$.aux = current_type;
        context = 0;
        ga_anonymous_start();
        push_function_context(-2);
      }
    '(' argument ')' block
      {
        if ($4.aux & 1) ACTION_ERROR("Missing name for function argument");
        if ($4.aux & 2) ACTION_ERROR("Anonymous varargs functions aren't implemented");
        parse_node *body = ensure_return($6.node);
        $$.node = ga_anonymous_end($4.number, $4.aux & 2 ? 1 : 0, body);
        pop_function_context();
        context = $2.number;
        current_type = $2.aux;
      }
  | FUNCTION_NAME ':' ')' { $$.node = ga_function_name($1.number, nullptr, false); }
  | FUNCTION_NAME ',' expr_list2 ':' ')' { $$.node = ga_function_name($1.number, $3.node, true); }
  | FUNCTION_OPEN comma_expr ':' ')'
      {
        if ($2.node && $2.node->kind == NODE_STRING)
          yywarn("Function pointer returning string constant is NOT a function call");
        $$.node = ga_functional($2.node);
        pop_function_context();
      }
  | MAPPING_OPEN expr_list3 ']' ')' { $$.node = ga_mapping($2.node); }
  | ARRAY_OPEN expr_list '}' ')' { $$.node = ga_array($2.node); }
  ;

block_or_paren
  : block { ga_pop_locals($1.aux); $$.node = $1.node; }
  | '(' comma_expr ')' { $$.node = ga_expression_statement($2.node); }
  ;

catch
  : CATCH { $$.number = context; context = 0x80; }
    block_or_paren { context = $2.number; $$.node = ga_catch($3.node); }
  ;

sscanf
  : SSCANF '(' expr0 ',' expr0 lvalue_list ')'
      {
        parse_node *head = new_node(NODE_TWO_VALUES);
        head->v.number = $6.aux;
        head->r.expr = $6.node;
        $$.node = ga_sscanf($3.node, $5.node, head);
      }
  ;

parse_command
  : PARSE_COMMAND '(' expr0 ',' expr0 ',' expr0 lvalue_list ')'
      {
        parse_node *head = new_node(NODE_TWO_VALUES);
        head->v.number = $8.aux;
        head->r.expr = $8.node;
        $$.node = ga_parse_command($3.node, $5.node, $7.node, head);
      }
  ;

time_expression
  : TIME_EXPRESSION { $$.number = context; context = 0x80; }
    block_or_paren { context = $2.number; $$.node = ga_time_expression($3.node); }
  ;

/* A chain of nodes in source order, each holding one lvalue; aux: count. */
lvalue_list
  : %empty { $$.node = nullptr; $$.aux = 0; }
  | ',' lvalue lvalue_list
      {
        parse_node *n = new_node(NODE_TWO_VALUES);
        n->l.expr = $2.node;
        n->r.expr = $3.node;
        $$.node = n;
        $$.aux = $3.aux + 1;
      }
  ;

string: string_con2 { $$.node = ga_string($1.string); } ;

string_con1
  : string_con2
  | '(' string_con1 ')' { $$.string = $2.string; }
  | string_con1 '+' string_con1 { $$.string = scratch_join($1.string, $3.string); }
  ;

string_con2
  : STRING
  | string_con2 STRING { $$.string = scratch_join($1.string, $2.string); }
  ;

class_init: identifier ':' expr0 { $$.node = ga_class_init($1.string, $3.node, nullptr); } ;

opt_class_init
  : %empty { $$.node = nullptr; }
  | opt_class_init ',' class_init { $$.node = ga_list_add($1.node, $3.node, false); }
  ;

function_call
  : efun_override '(' expr_list ')'
      { $$.node = $1.string ? ga_call_efun($1.string, $3.node) : ga_number(0); }
  | NEW '(' expr_list ')' { $$.node = ga_call_efun("clone_object", $3.node); }
  | NEW '(' CLASS DEFINED_NAME opt_class_init ')' { $$.node = ga_new_class($4.ihe, $5.node); }
  | DEFINED_NAME '(' expr_list ')' { $$.node = ga_call($1.ihe, $3.node); }
  | function_name '(' expr_list ')' { $$.node = ga_call_undeclared($1.string, $3.node); }
  | expr4 ARROW identifier '(' expr_list ')' { $$.node = ga_call_other($1.node, $3.string, $5.node); }
  | '(' '*' comma_expr ')' '(' expr_list ')' { $$.node = ga_evaluate($3.node, $6.node); }
  ;

efun_override
  : EFUN COLON_COLON identifier { $$.string = const_cast<char *>(ga_efun_override($3.string)); }
  | EFUN COLON_COLON NEW { $$.string = const_cast<char *>(ga_efun_override("clone_object")); }
  ;

function_name
  : IDENTIFIER
  | COLON_COLON identifier { $$.string = scratch_join("::", $2.string); }
  | BASIC_TYPE COLON_COLON identifier
      { $$.string = scratch_join(scratch_join(basic_type_word($1.number), "::"), $3.string); }
  | identifier COLON_COLON identifier { $$.string = scratch_join(scratch_join($1.string, "::"), $3.string); }
  ;

cond
  : IF '(' comma_expr ')' statement optional_else_part { $$.node = ga_if($3.node, $5.node, $6.node); }
  ;

optional_else_part
  : %empty %prec LOWER_THAN_ELSE { $$.node = nullptr; }
  | ELSE statement { $$.node = $2.node; }
  ;

%%

/* The lexer and the parser must agree on token numbers. */
#define SAME_TOKEN(t) static_assert(static_cast<int>(t) == static_cast<int>(L_##t), #t)
SAME_TOKEN(STRING);
SAME_TOKEN(NUMBER);
SAME_TOKEN(REAL);
SAME_TOKEN(BASIC_TYPE);
SAME_TOKEN(TYPE_MODIFIER);
SAME_TOKEN(DEFINED_NAME);
SAME_TOKEN(IDENTIFIER);
SAME_TOKEN(EFUN);
SAME_TOKEN(INC);
SAME_TOKEN(DEC);
SAME_TOKEN(ASSIGN);
SAME_TOKEN(LAND);
SAME_TOKEN(LOR);
SAME_TOKEN(LSH);
SAME_TOKEN(RSH);
SAME_TOKEN(ORDER);
SAME_TOKEN(NOT);
SAME_TOKEN(IF);
SAME_TOKEN(ELSE);
SAME_TOKEN(SWITCH);
SAME_TOKEN(CASE);
SAME_TOKEN(DEFAULT);
SAME_TOKEN(RANGE);
SAME_TOKEN(DOT_DOT_DOT);
SAME_TOKEN(WHILE);
SAME_TOKEN(DO);
SAME_TOKEN(FOR);
SAME_TOKEN(FOREACH);
SAME_TOKEN(IN);
SAME_TOKEN(BREAK);
SAME_TOKEN(CONTINUE);
SAME_TOKEN(RETURN);
SAME_TOKEN(ARROW);
SAME_TOKEN(INHERIT);
SAME_TOKEN(COLON_COLON);
SAME_TOKEN(ARRAY_OPEN);
SAME_TOKEN(MAPPING_OPEN);
SAME_TOKEN(FUNCTION_OPEN);
SAME_TOKEN(FUNCTION_NAME);
SAME_TOKEN(SSCANF);
SAME_TOKEN(CATCH);
SAME_TOKEN(PARSE_COMMAND);
SAME_TOKEN(TIME_EXPRESSION);
SAME_TOKEN(CLASS);
SAME_TOKEN(NEW);
SAME_TOKEN(PARAMETER);
SAME_TOKEN(EQ);
SAME_TOKEN(NE);

int parse_file() {
  context = 0;
  current_type = 0;
  return yyparse();
}
