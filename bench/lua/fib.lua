local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

dofile(BENCH_DIR .. "common.lua").run("fib", function() return fib(30) end)
