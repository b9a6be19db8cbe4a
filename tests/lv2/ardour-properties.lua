-- Ardour's Lua session tool (ardour7-lua) with Kavoline's LV2 on a track: what the plug-in reports
-- to Ardour, as the preloaded probe records it in PROPERTY_LOG ("URID value" lines), after it is
-- added and after Ardour loads the preset labelled PRESET (one that carries the plug-in's state),
-- written as "identifier value" lines to OUT_DIR/added.txt and OUT_DIR/preset.txt; and that a
-- change Ardour makes ("mix" to 0.5) is not reported back. Prints what Ardour's property controls
-- read meanwhile ("READING" lines), a "FAILED" line for each fault, and "RESULT <faults>" at the end.
local uri = "urn:brelamon:kavoline"
local log = os.getenv ("PROPERTY_LOG")
local failures = 0

local function fail (message)
  print ("FAILED", message)
  failures = failures + 1
end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (os.getenv ("SESSION_DIR"), "properties", 48000), "no session")

local track = Session:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local kavoline = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
assert (not kavoline:isnil (), "no plug-in")
track:add_processor_by_index (kavoline, 0, nil, true)

-- The property controls by parameter id, and the URIDs (their Evoral ids) by name.
local controls, names, count = {}, {}, 0
local automatable = kavoline:to_insert ():to_automatable ()
for parameter in automatable:all_automatable_params ():iter () do
  local control = automatable:automation_control (parameter, false)
  local name = control:isnil () and nil or control:name ():match ("^property%-urn:brelamon:kavoline:(.+)$")
  if name then
    controls[name] = control
    names[parameter:id ()] = name
    count = count + 1
  end
end
if count ~= 175 then fail ("Ardour lists " .. count .. " property controls, not 175") end

-- The reports from line `from` of the log on: the last value of each property, how many
-- properties, and where the log ends.
local function reports (from)
  local values, reported, line = {}, 0, 0
  local file = io.open (log, "r")
  if file then
    for text in file:lines () do
      line = line + 1
      if line >= from then
        local id, value = text:match ("^(%d+) (%S+)$")
        local name = names[tonumber (id)]
        if name then
          if values[name] == nil then reported = reported + 1 end
          values[name] = tonumber (value)
        end
      end
    end
    file:close ()
  end
  return values, reported, line + 1
end

-- Waits until every property is reported from line `from` on, or 10 s; then half a second more.
local function settle (from)
  for _ = 1, 200 do
    local _, reported = reports (from)
    if reported >= count then break end
    ARDOUR.LuaAPI.usleep (50000)
  end
  ARDOUR.LuaAPI.usleep (500000)
  return reports (from)
end

local function write (phase, values)
  local file = assert (io.open (os.getenv ("OUT_DIR") .. "/" .. phase .. ".txt", "w"))
  for name, value in pairs (values) do file:write (name, " ", string.format ("%.9g", value), "\n") end
  file:close ()
  for _, name in ipairs { "mix", "steps", "crossover_1", "crossover_2", "crossover_3" } do
    print ("READING", phase, name, "reported", tostring (values[name]), "control", controls[name]:get_value ())
  end
end

-- After it is added.
local values, _, next = settle (1)
write ("added", values)

-- A change from Ardour reaches the plug-in and is not reported back as the plug-in's own.
controls.mix:set_value (0.5, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep (500000)
local reported
values, reported, next = reports (next)
if reported ~= 0 then fail ("Ardour's change of mix: " .. reported .. " properties reported back") end
print ("READING", "host-set", "mix", "reported", tostring (values.mix), "control", controls.mix:get_value ())

-- A preset through the plug-in's own state.
local plugin = kavoline:to_insert ():plugin (0)
local preset = plugin:preset_by_label (os.getenv ("PRESET"))
if not preset or not plugin:load_preset (preset) then fail ("preset not loaded") end
values = settle (next)
write ("preset", values)

close_session ()
print ("RESULT", failures)
