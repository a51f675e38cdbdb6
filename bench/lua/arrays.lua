local function main()
  local n, a, x = 100000, {}, 12345
  for i = 0, n - 1 do
    x = (x * 1103515245 + 12345) & 0x7fffffff
    a[#a + 1] = x & 0xffff
  end
  local chk = 0
  for r = 0, 4 do
    for i = 1, n do chk = (chk * 31 + a[i]) & 0xffffff end
  end
  local b = table.move(a, 1, n, 1, {})
  table.sort(b)
  for i = 1, n do chk = (chk * 31 + b[i]) & 0xffffff end
  return chk
end

dofile(BENCH_DIR .. "common.lua").run("arrays", main)
