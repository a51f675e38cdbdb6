-- Runs a program's main() several times (the count is the first command-line
-- argument, 5 by default) and prints: name checksum median_ms best_ms.
local M = {}

function M.run(name, main)
  local runs = tonumber(arg and arg[1]) or 5
  local times, last = {}, nil
  for i = 1, runs do
    local t0 = os.clock()
    local r = main()
    local t1 = os.clock()
    times[#times + 1] = (t1 - t0) * 1000
    if last ~= nil and r ~= last then
      print(name .. " - ERROR checksum changed between runs")
      os.exit(1)
    end
    last = r
  end
  table.sort(times)
  print(string.format("%s %s %.2f %.2f", name, tostring(last), times[runs // 2 + 1], times[1]))
end

return M
