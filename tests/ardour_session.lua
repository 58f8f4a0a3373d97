-- Plays the dummy backend's sine wave through a plug-in on a track of a new
-- headless session and prints the level that comes out.
--
--   ardour7-lua ardour_session.lua SESSION_FOLDER PLUGIN TYPE CASE...
--
-- TYPE is a member of ARDOUR.PluginType ("VST3", "Lua", "LV2"). Each CASE is
-- "name:Param=value,Param=value": the named parameters are set (in the units
-- Ardour gives them), the plug-in settles, and then the track's output is
-- read in short windows. It prints
--
--   dry CHANNEL LEVEL                  the level before the plug-in is added
--   param NAME LOWER UPPER             the range of each of its parameters
--   level CASE CHANNEL LOWEST HIGHEST  the quietest and loudest windows
--   done
--
-- with levels in dB relative to full scale, and "error: ..." when something
-- cannot be done.

local kSampleRate = 48000
local kBufferSize = 512     -- fixed, so that readings do not depend on defaults
local kWindow = 100000      -- microseconds a windowed peak is gathered for
local kSettle = 400000      -- microseconds a plug-in is given after a change
local kWindows = 24         -- windows read for each case

local function fail(message)
  print("error: " .. message)
  close_session()
  os.exit(1)
end

local folder, pluginName, pluginType = arg[1], arg[2], arg[3]
if not (folder and pluginName and pluginType) then
  print("error: usage: SESSION_FOLDER PLUGIN TYPE CASE...")
  os.exit(2)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no dummy backend") end
backend:set_device_name("Sine Wave")
backend:set_buffer_size(kBufferSize)
backend:set_sample_rate(kSampleRate)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end

local session = create_session(folder, "quorvel", kSampleRate)
if not session then fail("no session in " .. folder) end

local tracks = session:new_audio_track(2, 2, nil, 1, "Sine",
                                       ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true, false)
if tracks:size() ~= 1 then fail("no track") end
local track = tracks:front()
-- Pass the input through while the transport stands still.
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
                                     PBD.GroupControlDisposition.NoGroup)
local meter = track:peak_meter()

-- The loudest sample on each channel within one window.
local function windowPeaks()
  meter:reset_max()
  ARDOUR.LuaAPI.usleep(kWindow)
  return {meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak),
          meter:meter_level(1, ARDOUR.MeterType.MeterMaxPeak)}
end

-- Prints the quietest and loudest of `kWindows` windows on each channel.
local function measure(name)
  local lowest, highest = {math.huge, math.huge}, {-math.huge, -math.huge}
  for _ = 1, kWindows do
    local levels = windowPeaks()
    for c = 1, 2 do
      lowest[c] = math.min(lowest[c], levels[c])
      highest[c] = math.max(highest[c], levels[c])
    end
  end
  for c = 1, 2 do
    print(string.format("level %s %d %.2f %.2f", name, c, lowest[c],
                        highest[c]))
  end
end

ARDOUR.LuaAPI.usleep(kSettle)
local dry = windowPeaks()
for c = 1, 2 do print(string.format("dry %d %.2f", c, dry[c])) end

local plugin = ARDOUR.LuaAPI.new_plugin(session, pluginName,
                                        ARDOUR.PluginType[pluginType], "")
if plugin:isnil() then fail("no plug-in " .. pluginName) end
if track:add_processor_by_index(plugin, 0, nil, true) ~= 0 then
  fail("could not add " .. pluginName)
end
local insert = plugin:to_insert()
local instance = insert:plugin(0)

-- The plug-in's controls by name.
local controls = {}
for i = 0, instance:parameter_count() - 1 do
  if instance:parameter_is_control(i) and instance:parameter_is_input(i) then
    local name = instance:parameter_label(i)
    local range = ARDOUR.ParameterDescriptor()
    instance:get_parameter_descriptor(i, range)
    print(string.format("param %s %g %g", name:gsub("%s", "_"), range.lower,
                        range.upper))
    controls[name] = insert:to_automatable():automation_control(
        Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
  end
end

for c = 4, #arg do
  local name, settings = arg[c]:match("^([^:]+):(.*)$")
  if not name then fail("not a case: " .. arg[c]) end
  for param, value in settings:gmatch("([^,=]+)=([^,]+)") do
    local control = controls[param]
    if not control or control:isnil() then fail("no parameter " .. param) end
    control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
  end
  ARDOUR.LuaAPI.usleep(kSettle)
  measure(name)
end

close_session()
print("done")
