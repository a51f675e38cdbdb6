// compile_errors.c — compile errors one after another: what reaches the
// master's log_error for each broken file, and a good file compiled after
// each of them that shows nothing of the broken compile was left behind
// (macros, locals, classes, switches, function pointer contexts, the
// error count, line numbers).
#include <check.h>

#define MASTER "/secure/master"
#define GOOD "/obj/ce_good"

// Where the error of `fun` in `ob` is said to be.
mixed *error_place(object ob, string fun) {
    mapping e;
    catch (call_other(ob, fun));
    e = MASTER->query_last_error();
    return ({ e["file"], e["line"] });
}

// The good file's answers when nothing leaked into its compile.
mixed *good_answers() {
    object ob;
    mixed *r;
    // Assigns and tests in one step. A copy that is already loaded has to go first, or load_object
    // would return it without loading the file afresh.
    if (ob = find_object(GOOD))
        destruct(ob);
    ob = load_object(GOOD);
    // $(ob) binds the object while $1 runs through the three function names, so the last element
    // is a list of file and line pairs. Everything is gathered before the object is destructed.
    r = ({ ob->secret(), ob->value(), ob->name_here(), ob->shape(), ob->pick(3), ob->word("a"),
           ob->funcs(), ob->file_here(),
           map(({ "fails", "fails_in_header", "fails_after" }), (: error_place($(ob), $1) :)) });
    destruct(ob);
    return r;
}

// Compared as a whole after every broken compile. The numbers 52, 3 and 55 are positions in
// ce_good.c and its header, so adding or removing lines above those places means updating them
// here.
mixed *GOOD_ANSWERS = ({ -1, 7, "global", ({ "tri", ({ 3, 4, 5 }) }), "few", "letter",
                         ({ 8, 7, 15, ({ 101, 102 }) }), "/obj/ce_good.c",
                         ({ ({ "obj/ce_good.c", 52 }), ({ "obj/ce_good.h", 3 }), ({ "obj/ce_good.c", 55 }) }) });

// Loads `file` and gives the error and the messages log_error saw.
mixed *load_broken(string file) {
    mixed err;
    // Throws away messages left from earlier compiles, so the second call returns what this load
    // produced.
    MASTER->take_compile_messages();
    err = catch (load_object(file));
    // The last element is 0 when no object was left under that name. It has to be looked up after
    // the load attempt, as do the messages.
    return ({ err, MASTER->take_compile_messages(), find_object(file) });
}

// Makes two checks per case: the failure itself, with 0 expected for the object, and then the good
// file. A leak is therefore reported under the name of the case just before it.
void check_broken(string what, string file, mixed err, string *messages) {
    check(what, load_broken(file), ({ err, messages, 0 }));
    check(what + ": the next compile is clean", good_answers(), GOOD_ANSWERS);
}

// The leading asterisk and the trailing newline are part of the text that catch returns, so the
// comparison needs both.
string loading(string file) {
    return "*Error in loading object '" + file + "'\n";
}

void run() {
    mixed *cases;

    // Gives a baseline before anything has failed to compile. If this check fails, the later ones
    // about the good file say nothing about leaks.
    check("the good file alone", good_answers(), GOOD_ANSWERS);

    // Each row holds a description, the path to load, the expected catch result and the expected
    // messages in order. Row order matters: warnings are turned on before the file that expects
    // none, and the file with eight errors comes twice to show that the error count starts again.
    cases = ({
        ({ "with the error-context pragma", "/obj/ce_context", loading("/obj/ce_context"),
           ({ "obj/ce_context.c line 4: parse error before the end of line\n" }) }),
        ({ "warnings on", "/obj/ce_warn", loading("/obj/ce_warn"),
           ({ "obj/ce_warn.c line 3: Warning: /* found in comment.\n",
              "obj/ce_warn.c line 5: Undefined variable 'e1'\n" }) }),
        ({ "then off", "/obj/ce_warn_off", loading("/obj/ce_warn_off"),
           ({ "obj/ce_warn_off.c line 4: Undefined variable 'e2'\n" }) }),
        ({ "a parse error", "/obj/ce_syntax", loading("/obj/ce_syntax"),
           ({ "obj/ce_syntax.c line 3: parse error\n" }) }),
        ({ "eight errors, six reported", "/obj/ce_many", loading("/obj/ce_many"),
           map(({ 1, 2, 3, 4, 5, 6 }), (: sprintf("obj/ce_many.c line %d: Undefined variable 'a%d'\n", $1 + 2, $1) :)) }),
        ({ "the same file again", "/obj/ce_many", loading("/obj/ce_many"),
           map(({ 1, 2, 3, 4, 5, 6 }), (: sprintf("obj/ce_many.c line %d: Undefined variable 'a%d'\n", $1 + 2, $1) :)) }),
        ({ "an error in an included file and after it", "/obj/ce_include", loading("/obj/ce_include"),
           ({ "obj/ce_broken.h line 3: Undefined variable 'missing_in_header'\n",
              "obj/ce_include.c line 4: Undefined variable 'missing_after'\n" }) }),
        ({ "an error two includes deep", "/obj/ce_include2", loading("/obj/ce_include2"),
           ({ "obj/ce_broken.h line 3: Undefined variable 'missing_in_header'\n",
              "obj/ce_nested.h line 4: Undefined variable 'missing_nested'\n",
              "obj/ce_include2.c line 5: Undefined variable 'missing_after2'\n" }) }),
        ({ "a missing include", "/obj/ce_include_missing", loading("/obj/ce_include_missing"),
           ({ "obj/ce_include_missing.c line 2: Cannot #include ce_no_such_header.h\n" }) }),
        ({ "function pointers left broken", "/obj/ce_fp_broken", loading("/obj/ce_fp_broken"),
           ({ "obj/ce_fp_broken.c line 4: parse error\n", "obj/ce_fp_broken.c line 5: parse error\n",
              "obj/ce_fp_broken.c line 10: parse error\n" }) }),
        ({ "function pointers nested too deep", "/obj/ce_deep_fp", loading("/obj/ce_deep_fp"),
           ({ "obj/ce_deep_fp.c line 3: Function pointers nested too deep.\n",
              "obj/ce_deep_fp.c line 3: parse error\n" }) }),
        ({ "a function pointer and a catch in global initialisers", "/obj/ce_global_fp", loading("/obj/ce_global_fp"),
           ({ "obj/ce_global_fp.c line 3: parse error\n", "obj/ce_global_fp.c line 4: Undefined variable 'f1'\n",
              "obj/ce_global_fp.c line 4: parse error\n" }) }),
        ({ "switches left broken", "/obj/ce_switch_broken", loading("/obj/ce_switch_broken"),
           ({ "obj/ce_switch_broken.c line 6: parse error\n" }) }),
        ({ "overlapping labels", "/obj/ce_switch_dup", loading("/obj/ce_switch_dup"),
           ({ "obj/ce_switch_dup.c line 14: Overlapping cases: obj/ce_switch_dup.c:13 and obj/ce_switch_dup.c:12.\n" }) }),
        ({ "classes left broken", "/obj/ce_class_broken", loading("/obj/ce_class_broken"),
           ({ "obj/ce_class_broken.c line 9: parse error\n" }) }),
        ({ "a file that defines a macro", "/obj/ce_macro_broken", loading("/obj/ce_macro_broken"),
           ({ "obj/ce_macro_broken.c line 4: parse error\n" }) }),
        ({ "macros from a broken header, a macro call left open", "/obj/ce_macro_inc", loading("/obj/ce_macro_inc"),
           ({ "obj/ce_macro.h line 4: Undefined variable 'missing_here'\n",
              "obj/ce_macro_inc.c line 6: Unexpected end of file\n", "obj/ce_macro_inc.c line 6: parse error\n" }) }),
        ({ "stopped inside nested scopes", "/obj/ce_scope_broken", loading("/obj/ce_scope_broken"),
           ({ "obj/ce_scope_broken.c line 10: parse error\n" }) }),
        ({ "end of file in a comment", "/obj/ce_comment", loading("/obj/ce_comment"),
           ({ "obj/ce_comment.c line 5: End of file in a comment\n" }) }),
        ({ "a string left open", "/obj/ce_string", loading("/obj/ce_string"),
           ({ "obj/ce_string.c line 5: End of file in string\n", "obj/ce_string.c line 5: parse error\n" }) }),
        ({ "#if without #endif", "/obj/ce_if", loading("/obj/ce_if"),
           ({ "obj/ce_if.c line 4: Missing #endif\n" }) }),
        ({ "#error", "/obj/ce_error_directive", loading("/obj/ce_error_directive"),
           ({ "obj/ce_error_directive.c line 3: Unrecognised # directive\n" }) }),
        ({ "log_error raises", "/obj/ce_log_raises", loading("/obj/ce_log_raises"),
           ({ "obj/ce_log_raises.c line 3: Undefined variable 'b1'\n",
              "obj/ce_log_raises.c line 6: Undefined variable 'b2'\n" }) }),
        ({ "log_error loads an object", "/obj/ce_log_loads", loading("/obj/ce_log_loads"),
           ({ "obj/ce_log_loads.c line 3: Undefined variable 'c1'\n" }) }),
        ({ "valid_override raises", "/obj/ce_override_raises", "*valid_override refused to answer\n", ({ }) }),
        ({ "valid_override loads an object", "/obj/ce_override_loads",
           "*Object cannot be loaded during compilation.\n", ({ }) }),
        ({ "compile_object loads a broken file", "/virtual/ce_broken", loading("/obj/ce_virtual_broken"),
           ({ "obj/ce_virtual_broken.c line 4: Undefined variable 'd1'\n" }) }),
        ({ "a wrong call of an inherited function", "/obj/ce_bad_child", loading("/obj/ce_bad_child"),
           ({ "obj/ce_bad_child.c line 5: Wrong number of arguments to base_value\n    Expected: 1  Got: 3\n" }) }),
        ({ "an undefined function", "/obj/ce_undef_fn", loading("/obj/ce_undef_fn"),
           ({ "obj/ce_undef_fn.c line 5: Undefined function nowhere\n" }) }),
        ({ "inheriting a broken file", "/obj/ce_child", loading("/obj/ce_parent"),
           ({ "obj/ce_parent.c line 4: parse error\n" }) }),
    });
    // Repeats the last row, the child of a broken parent, so a second attempt must fail in the
    // same way. The extra ({ }) adds the row as one element; without it its four fields would be
    // appended separately.
    cases += ({ cases[<1] });
    foreach (mixed *c in cases)
        check_broken(c[0], c[1], c[2], c[3]);
    // Must come after the loop, since the refused load happened while the "log_error loads an
    // object" case was being compiled.
    check("log_error's load was refused", MASTER->query_nested_load(),
          "*Object cannot be loaded during compilation.\n");
    // The counterpart of the case nested too deep: ten levels must still compile and run.
    check("ten nested function pointers", load_object("/obj/ce_deep_fp_ok")->f(), 5);
    // The parent was loaded for a child that then failed, and it must stay usable. find_object
    // does not load anything, so this also shows that the parent is still there; the child must go
    // on failing.
    check("the inherited file of the wrong call still serves",
          ({ find_object("/obj/ce_base")->base_value(1), catch (load_object("/obj/ce_bad_child")) }),
          ({ 101, loading("/obj/ce_bad_child") }));
    check("the broken parent is not loaded", find_object("/obj/ce_parent"), 0);
    check("nor its virtual name", find_object("/obj/ce_virtual_broken"), 0);

    // Nothing in this file changes ce_parent.c. The message asks for the edit from outside, and
    // after_fix() expects it to be done when it runs a second later.
    debug_message("EDIT obj/ce_parent.c fixed");
    // run() returns while two delayed steps are still to come; finished() at the end of
    // after_break() is the other half of this call.
    wait_here();
    call_out("after_fix", 1);
}

void after_fix() {
    // Loading the child brings in its parent as well, which earlier failed with a parse error. A
    // raised error here would stop the remaining steps, as there is no catch.
    object child = load_object("/obj/ce_child");
    check("the child loads once its parent compiles",
          ({ child->child_value(), objectp(find_object("/obj/ce_parent")) }), ({ 12, 1 }));
    check("and the good file still", good_answers(), GOOD_ANSWERS);
    // Both objects must be gone before the file is broken again. If the child stayed loaded,
    // load_object would hand it back and after_break() would see no error.
    destruct(child);
    destruct(find_object("/obj/ce_parent"));
    debug_message("EDIT obj/ce_parent.c broken");
    call_out("after_break", 1);
}

// The fixed parent was compiled (and its program kept); broken again, it
// must not load from what was kept.
void after_break() {
    // Expects the parse error message as well as the failed load, which shows that the changed
    // source was really compiled again.
    check("the parent broken again", load_broken("/obj/ce_child"),
          ({ loading("/obj/ce_parent"), ({ "obj/ce_parent.c line 4: parse error\n" }), 0 }));
    check("nothing of it is loaded", find_object("/obj/ce_parent"), 0);
    // Reached from the last delayed step, after all checks have been made; calling it earlier
    // would end the wait with steps still pending.
    finished();
}
