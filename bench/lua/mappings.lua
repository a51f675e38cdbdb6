local function size(t)
  local k = 0
  for _ in pairs(t) do k = k + 1 end
  return k
end

local function main()
  local n, chk = 50000, 0
  local m = {}
  for i = 0, n - 1 do m[i * 7] = i end
  for i = 0, n * 7 - 1, 3 do chk = (chk + (m[i] or 0)) & 0xffffff end
  for i = 0, n - 1, 2 do m[i * 7] = nil end
  for i = 0, n * 7 - 1, 5 do chk = (chk + (m[i] or 0)) & 0xffffff end
  local s = {}
  for i = 0, n - 1 do s["k" .. i] = i end
  for i = 0, n - 1 do chk = (chk + s["k" .. (i * 3 % n)]) & 0xffffff end
  for i = 0, n - 1, 2 do s["k" .. i] = nil end
  return chk + size(m) + size(s)
end

dofile(BENCH_DIR .. "common.lua").run("mappings", main)
