local function main()
  local chk = 0
  for i = 0, 49999 do
    local s = string.format("%d:%5d|%-8s|%x|%s", i, i % 1000, "n" .. (i % 37), i * 3, "end")
    chk = (chk * 31 + #s + string.byte(s, #s // 2 + 1)) & 0xffffff
  end
  return chk
end

dofile(BENCH_DIR .. "common.lua").run("sprintf", main)
