local function main()
  local total = 0
  for r = 0, 3999 do
    local s = ""
    for j = 0, 299 do s = s .. "abc" end
    s = s .. r
    total = (total * 31 + #s + string.byte(s, r % 900 + 1)) & 0xffffff
  end
  return total
end

dofile(BENCH_DIR .. "common.lua").run("strings", main)
