// predefs.h — the -D macros of the command line, newest first.
//
// Start-up collects each "-DNAME[=VALUE]" argument at the head of this list;
// the preprocessor turns the entries into predefined macros.
#pragma once

struct marl_predef {
  char *flag;  // the text after "-D"; heap copy owned by the list
  marl_predef *next;
};

extern marl_predef *marl_predefs;

// Adds `text` at the head of the list (copies it).
void add_marl_predef(const char *text);
