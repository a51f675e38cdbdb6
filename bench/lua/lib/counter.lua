-- The object that calls.lua calls into.
local Counter = {}
Counter.__index = Counter

function Counter.new() return setmetatable({ total = 0 }, Counter) end

function Counter:reset_total()
  self.total = 0
  return 0
end

function Counter:add(n)
  self.total = (self.total + n) & 0xffffff
  return self.total
end

return Counter
