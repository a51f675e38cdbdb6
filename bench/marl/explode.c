// explode and implode: 2,000 rounds over a line of 200 words.
int main() {
  string line, joined;
  string *parts;
  int i, r, chk;
  line = "w0";
  for (i = 1; i < 200; i++) line += ",w" + i;
  chk = 0;
  for (r = 0; r < 2000; r++) {
    parts = explode(line, ",");
    joined = implode(parts, "-");
    chk = (chk * 31 + sizeof(parts) + strlen(joined) + joined[r % 100]) & 0xffffff;
  }
  return chk;
}
