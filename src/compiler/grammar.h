// grammar.h — the Marl parser.
//
// parse_file() runs one parse of the file the lexer was started on
// (start_new_file) and returns yyparse's result: 0 at the end of input
// (after a clean or an erroneous parse, or when an inherited file must be
// compiled first), 1 when error recovery gave up, 2 on "parser stack
// overflow".  Errors are reported through yyerror; the caller's epilog
// decides from num_parse_error whether the compile failed.
#pragma once

int parse_file();

// The statement context flags of the statement being parsed: 0x01 loop,
// 0x02 switch, 0x04 string case labels, 0x08 non-zero integer labels,
// 0x10 default, 0x20 range label, 0x40 foreach, 0x80 catch/time_expression.
extern int context;
// The type of the declaration being parsed.
extern int current_type;
