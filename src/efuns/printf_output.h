// printf_output.h — where printf's text goes.
//
// The message module defines print_to_command_giver as tell_object does for
// the current command giver (command_giver, frame.h; printf only calls it
// when there is one that is not destructed).  Until that module is linked
// in, printer_pending.cpp writes the text to standard output.
#pragma once

// Sends `text` (a complete, NUL-terminated message) to command_giver.  May
// raise error() (the receiving object's catch_tell may run).
void print_to_command_giver(const char *text);
