-- wrk: POST /api/games with the replays named in REPLAYS (space-separated paths), in turn.
local files = {}
local boundary = "vormixboardload"

function init(args)
  for path in string.gmatch(os.getenv("REPLAYS") or "", "%S+") do
    local f = assert(io.open(path, "rb"))
    files[#files + 1] = f:read("*a")
    f:close()
  end
  index = math.random(#files)
end

function request()
  index = index % #files + 1
  local body = "--" .. boundary .. "\r\n" ..
    'Content-Disposition: form-data; name="name"\r\n\r\nload\r\n' ..
    "--" .. boundary .. "\r\n" ..
    'Content-Disposition: form-data; name="replay"; filename="g.vrp"\r\n' ..
    "Content-Type: application/octet-stream\r\n\r\n" .. files[index] .. "\r\n" ..
    "--" .. boundary .. "--\r\n"
  return wrk.format("POST", "/api/games", {["Content-Type"] = "multipart/form-data; boundary=" .. boundary}, body)
end

local statuses = {}
function response(status)
  statuses[status] = (statuses[status] or 0) + 1
end

function done(summary)
  io.write(string.format("submissions: %d in %.1f s\n", summary.requests, summary.duration / 1e6))
end
