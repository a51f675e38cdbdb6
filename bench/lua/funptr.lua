local function twice(x) return x * 2 end

local function main()
  local f, g = twice, function(x) return x + 3 end
  local chk = 0
  for i = 0, 299999 do chk = (chk + f(i) + g(i)) & 0xffffff end
  return chk
end

dofile(BENCH_DIR .. "common.lua").run("funptr", main)
