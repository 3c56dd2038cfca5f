-- wrk script: GET or PUT /api/sync/doc with a 1 MB document, one account per connection.
-- Run one connection per wrk thread (-t N -c N): each thread takes its own token.
-- Environment: QIMU_TOKENS = file with one bearer token per line, QIMU_METHOD = GET or PUT.

local method = os.getenv("QIMU_METHOD") or "GET"
local tokens = {}
for line in io.lines(os.getenv("QIMU_TOKENS")) do tokens[#tokens + 1] = line end
local next_thread = 0

-- A realistic payload of about 1 MB: tasks with Chinese titles and notes, other fields small.
local function document()
  local todos = {}
  local i = 0
  local size = 0
  while size < 1000 * 1000 do
    i = i + 1
    local t = string.format(
      '{"id":"m%08d","title":"第%d项任务：整理季度报告并发给团队","note":"明天下午3点开会，带上上周的数据和图表","done":%s,"priority":%d,"date":"2026-12-%02d","time":"15:00","createdAt":%d,"updatedAt":%d}',
      i, i, (i % 3 == 0) and "true" or "false", i % 4 + 1, i % 28 + 1, 1797225255812 + i, 1797225255812 + i)
    todos[#todos + 1] = t
    size = size + #t + 1
  end
  return '{"updatedAt":1797225255812,"data":{"todos":[' .. table.concat(todos, ",") ..
         '],"memos":[],"goals":[],"anniversaries":[],"birthdays":[],"mine":{"nickname":"测试"}}}'
end

function setup(thread)
  next_thread = next_thread + 1
  thread:set("token", tokens[(next_thread - 1) % #tokens + 1])
end

function init(args)
  local headers = { ["Authorization"] = "Bearer " .. token }
  if method == "PUT" then
    headers["Content-Type"] = "application/json"
    local body = document()
    local at = body:find('"data":{', 1, true) + 7
    -- Each request puts a field of random length in front, as after a task was added at the
    -- top of the list: every later byte moves, so the database really rewrites the document.
    make = function()
      local pad = string.rep("x", math.random(1, 64))
      return wrk.format("PUT", "/api/sync/doc", headers,
                        body:sub(1, at) .. '"rev":"' .. pad .. '",' .. body:sub(at + 1))
    end
  else
    local req = wrk.format("GET", "/api/sync/doc", headers)
    make = function() return req end
  end
end

function request()
  return make()
end

function response(status, headers, body)
  if status ~= 200 and not warned then
    warned = true
    io.stderr:write("unexpected status " .. status .. ": " .. body:sub(1, 200) .. "\n")
  end
end
