local function explode(text, delim)
  local parts = {}
  for w in string.gmatch(text, "[^" .. delim .. "]+") do parts[#parts + 1] = w end
  return parts
end

local function main()
  local line = "w0"
  for i = 1, 199 do line = line .. ",w" .. i end
  local chk = 0
  for r = 0, 1999 do
    local parts = explode(line, ",")
    local joined = table.concat(parts, "-")
    chk = (chk * 31 + #parts + #joined + string.byte(joined, r % 100 + 1)) & 0xffffff
  end
  return chk
end

dofile(BENCH_DIR .. "common.lua").run("explode", main)
