local function map(t, f, extra)
  local out = {}
  for i = 1, #t do out[i] = f(t[i], extra) end
  return out
end

local function filter(t, f)
  local out = {}
  for i = 1, #t do
    local v = t[i]
    if f(v) ~= 0 then out[#out + 1] = v end
  end
  return out
end

local function main()
  local a = {}
  for i = 0, 999 do a[i + 1] = i end
  local chk = 0
  for r = 0, 299 do
    local b = map(a, function(x, k) return x * 3 + k end, r)
    local c = filter(b, function(x) return x & 1 end)
    chk = (chk * 31 + #c + c[r % #c + 1]) & 0xffffff
  end
  return chk
end

dofile(BENCH_DIR .. "common.lua").run("mapfilter", main)
