local function main()
  local n, sum = 2000, 0
  for i = 0, n - 1 do
    for j = 0, n - 1 do
      sum = sum + ((i ~ j) & 255)
    end
  end
  return sum
end

dofile(BENCH_DIR .. "common.lua").run("loop", main)
