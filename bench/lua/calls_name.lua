-- Objects found by name on every call, as "/lib/counter"->add(i) does.
local objects = { ["/lib/counter"] = dofile(BENCH_DIR .. "lib/counter.lua").new() }

local function main()
  local r = 0
  objects["/lib/counter"]:reset_total()
  for i = 0, 999999 do r = objects["/lib/counter"]:add(i) end
  return r
end

dofile(BENCH_DIR .. "common.lua").run("calls_name", main)
