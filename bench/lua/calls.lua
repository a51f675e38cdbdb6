local c = dofile(BENCH_DIR .. "lib/counter.lua").new()

local function main()
  local r = 0
  c:reset_total()
  for i = 0, 999999 do r = c:add(i) end
  return r
end

dofile(BENCH_DIR .. "common.lua").run("calls", main)
