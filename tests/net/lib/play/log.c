/* Gathers strings in call order; take joins them with "|" and empties the list. */
string *lines = ({});
void add(string s) { lines += ({ s }); }
string take() { string r = implode(lines, "|"); lines = ({}); return r; }
