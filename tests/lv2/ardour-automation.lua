-- Ardour's Lua session tool (ardour7-lua): two tracks play the same generated signal through
-- Kavoline's LV2; on the second, the "mix" property's automation steps from 1 to 0 at STEP. A
-- probe after each plug-in keeps the samples around STEP, and the first sample where the two
-- tracks differ is where the change took effect. Prints "RESULT <step> <first difference>".
local uri = "urn:brelamon:kavoline"
local STEP = tonumber (os.getenv ("STEP"))
local START = STEP - 2048
local LENGTH = 8190

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (os.getenv ("SESSION_DIR"), "automation", 48000), "no session")

local probes, mixes = {}, {}
for t = 1, 2 do
  local track = Session:new_audio_track (2, 2, nil, 1, "T" .. t, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local gen = ARDOUR.LuaAPI.new_plugin (Session, "kavoline-test-signal", ARDOUR.PluginType.Lua, "")
  local kavoline = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
  local probe = ARDOUR.LuaAPI.new_plugin (Session, "kavoline-test-probe", ARDOUR.PluginType.Lua, "")
  assert (not gen:isnil () and not kavoline:isnil () and not probe:isnil (), "a processor is missing")
  track:add_processor_by_index (gen, 0, nil, true)
  track:add_processor_by_index (kavoline, 1, nil, true)
  track:add_processor_by_index (probe, 2, nil, true)
  probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()[1] = START
  probes[t] = probe
  local automatable = kavoline:to_insert ():to_automatable ()
  for parameter in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (parameter, false)
    if not control:isnil () and control:name () == "property-" .. uri .. ":mix" then mixes[t] = control end
  end
  assert (mixes[t], "no mix property control")
end

mixes[1]:set_value (1.0, PBD.GroupControlDisposition.NoGroup)
local list = mixes[2]:alist ()
list:set_interpolation (Evoral.InterpolationStyle.Discrete)
list:add (Temporal.timepos_t (0), 1.0, false, false)
list:add (Temporal.timepos_t (STEP), 0.0, false, false)
mixes[2]:set_automation_state (ARDOUR.AutoState.Play)

ARDOUR.LuaAPI.usleep (500000)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local waited = 0
while Session:transport_sample () < START + LENGTH + 2048 and waited < 400 do
  ARDOUR.LuaAPI.usleep (50000)
  waited = waited + 1
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)

local a = probes[1]:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (1):array ()
local b = probes[2]:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (1):array ()
-- The mixer glides to a new mix: its first steps are small, so "differs" is above 1e-4.
local first = -1
for k = 1, LENGTH do
  if math.abs (a[k] - b[k]) > 1e-4 then first = START + k - 1 break end
end
print ("RESULT", STEP, first, Session:get_block_size ())
close_session ()
