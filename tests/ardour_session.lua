-- Plays the dummy backend's sine wave through a plug-in on a track of a
-- headless session and prints the level that comes out.
--
--   ardour7-lua ardour_session.lua SESSION_FOLDER PLUGIN TYPE TEMPO CASE...
--
-- A new session is made in SESSION_FOLDER, with a stereo track that the
-- plug-in is added to, unless the folder already holds one this script
-- saved: that one is opened, and its track's plug-in played. TYPE is a
-- member of ARDOUR.PluginType ("VST3", "Lua", "LV2"); TEMPO is the session's
-- tempo in beats a minute. Each CASE is "name:Setting=value,...", the
-- settings taken in the order written: the plug-in's parameters are set (in
-- the units Ardour gives them), the plug-in settles, and then the track's
-- output is read in short windows. These names are not the plug-in's:
--
--   Track=mono        moves to a mono track with a plug-in of its own
--   Preset=URI        loads the plug-in's preset that Ardour knows by this
--                     URI (for a VST3 plug-in's factory presets
--                     VST3-P:<unique id>:NNNN, NNNN its number from 0000)
--   Transport=roll    plays the session from its start while the case is
--                     read (the track's input is heard throughout)
--   Window=SAMPLES    the length of this case's windows (else 4,800)
--   Until=SECONDS     while rolling, reads windows until the song has
--                     passed this position (else 64 windows)
--   Engine=stop       stops the audio engine: no audio runs from then on,
--                     and no case is read any more
--   Session=save      saves the session (while the engine runs, once the
--                     plug-in has settled)
--
-- It prints
--
--   dry CHANNEL LEVEL                  the level before the plug-in is added
--                                      to a new session
--   param NAME LOWER UPPER             the range of each of its parameters,
--                                      in a new session
--   preset URI BY_LABEL LABEL          each preset Ardour offers for it, in a
--                                      new session, by URI from 0000 up to
--                                      the first number it has none for; and
--                                      the URI Ardour finds by its label
--                                      ("-" for none)
--   value CASE NAME VALUE              each parameter's value once the case's
--                                      settings are made and the plug-in has
--                                      settled (at once when no audio runs)
--   chosen CASE URI LABEL              the preset Ardour last loaded into the
--                                      plug-in ("-" for none)
--   level CASE CHANNEL LOWEST HIGHEST  the quietest and loudest windows
--   window CASE FROM TO LEVEL LEVEL    each window while rolling: where the
--                                      transport was when it began and when
--                                      it ended, in seconds, and the loudest
--                                      sample on each channel
--   done
--
-- with levels in dB relative to full scale, and "error: ..." when something
-- cannot be done.
--
-- Every wait is counted in samples the audio engine has processed, never in
-- time on the clock: on a busy machine the engine may fall behind, and a
-- window then simply lasts longer on the clock, but it always holds the
-- audio it is meant to.

local kSampleRate = 48000
local kBufferSize = 512     -- fixed, so that readings do not depend on defaults
local kWindow = 4800        -- samples a windowed peak is gathered over (0.1 s)
local kSessionName = "quorvel"
local kSettle = 19200       -- samples a plug-in is given after a change
local kWindows = 24         -- windows read for each case
local kRollingWindows = 64  -- windows read while the transport rolls
local kPoll = 1000          -- microseconds between looks at the engine
-- Guards against a hung engine, and a request the session never carries
-- out: how long the engine may process nothing at all (microseconds), and
-- how much audio it may process (samples) while a wait goes on.
local kStalled = 30000000
local kGiveUp = 30 * kSampleRate

local function fail(message)
  print("error: " .. message)
  close_session()
  os.exit(1)
end

local folder, pluginName, pluginType = arg[1], arg[2], arg[3]
local tempo = tonumber(arg[4])
if not (folder and pluginName and pluginType and tempo) then
  print("error: usage: SESSION_FOLDER PLUGIN TYPE TEMPO CASE...")
  os.exit(2)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no dummy backend") end
backend:set_device_name("Sine Wave")
backend:set_buffer_size(kBufferSize)
backend:set_sample_rate(kSampleRate)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end

local savedFile = io.open(folder .. "/" .. kSessionName .. ".ardour", "r")
local reopened = savedFile ~= nil
local session
if reopened then
  savedFile:close()
  session = load_session(folder, kSessionName)
  if not session then fail("could not open the session in " .. folder) end
else
  session = create_session(folder, kSessionName, kSampleRate)
  if not session then fail("no session in " .. folder) end
end

local tempoMap = Temporal.TempoMap.write_copy()
tempoMap:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(tempoMap)

-- A track of `inputs` channels, its input heard whether or not the
-- transport rolls, and its meter.
local function newTrack(inputs, name)
  local tracks = session:new_audio_track(inputs, 2, nil, 1, name,
                                         ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true, false)
  if tracks:size() ~= 1 then fail("no track") end
  local track = tracks:front()
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,
                                       PBD.GroupControlDisposition.NoGroup)
  return track
end

-- Samples the audio engine has processed since it started.
local function processed()
  return AudioEngine:processed_samples()
end

-- Waits, looking every kPoll, until `done()` holds; fails saying what it
-- waited for to `what` when the engine stops processing, starts again from
-- nothing, or processes kGiveUp samples first.
local function waitUntil(done, what)
  local first, last, idle = processed(), processed(), 0
  while not done() do
    ARDOUR.LuaAPI.usleep(kPoll)
    local now = processed()
    if now < last then fail("the engine restarted; waited to " .. what) end
    if now ~= last then
      last, idle = now, 0
    else
      idle = idle + kPoll
    end
    if idle > kStalled then fail("the engine stopped; waited to " .. what) end
    if now - first > kGiveUp then fail("could not " .. what) end
  end
end

-- Waits until the engine has processed `samples` more samples.
local function waitSamples(samples)
  local target = processed() + samples
  waitUntil(function() return processed() >= target end,
            "process " .. samples .. " samples")
end

-- The loudest sample on each channel of `meter` over a window of at least
-- `length` samples processed, and the transport's positions, in samples,
-- when the window began and ended. The meter starts again from silence
-- with a cycle that counts for nothing, so the window begins after one.
local function windowPeaks(meter, length)
  meter:reset_max()
  waitSamples(kBufferSize)
  local from = session:transport_sample()
  waitSamples(length)
  local levels = {meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak),
                  meter:meter_level(1, ARDOUR.MeterType.MeterMaxPeak)}
  return levels, from, session:transport_sample()
end

-- The controls of the plug-in `processor` by name, in the order of its
-- parameters, and the plug-in itself; prints their ranges when `announce`.
local function controlsOf(processor, announce)
  local insert = processor:to_insert()
  local instance = insert:plugin(0)
  local controls = {}
  for i = 0, instance:parameter_count() - 1 do
    if instance:parameter_is_control(i) and instance:parameter_is_input(i) then
      local name = instance:parameter_label(i)
      if announce then
        local range = ARDOUR.ParameterDescriptor()
        instance:get_parameter_descriptor(i, range)
        print(string.format("param %s %g %g", name:gsub("%s", "_"),
                            range.lower, range.upper))
      end
      local control = insert:to_automatable():automation_control(
          Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i),
          false)
      controls[name] = control
      table.insert(controls, {name = name, control = control})
    end
  end
  return controls, instance
end

-- Adds the plug-in to `track`; its controls and itself, as controlsOf gives
-- them.
local function addPlugin(track, announce)
  local plugin = ARDOUR.LuaAPI.new_plugin(session, pluginName,
                                          ARDOUR.PluginType[pluginType], "")
  if plugin:isnil() then fail("no plug-in " .. pluginName) end
  if track:add_processor_by_index(plugin, 0, nil, true) ~= 0 then
    fail("could not add " .. pluginName)
  end
  return controlsOf(plugin, announce)
end

-- Prints the presets Ardour offers for the plug-in `instance`: the URIs of
-- its factory presets, by number from 0000 up to the first it has none for.
local function listPresets(instance)
  for n = 0, 9999 do
    local uri = string.format("VST3-P:%s:%04d", instance:unique_id(), n)
    local preset = instance:preset_by_uri(uri)
    if not preset then break end
    local byLabel = instance:preset_by_label(preset.label)
    print(string.format("preset %s %s %s", preset.uri,
                        byLabel and byLabel.uri or "-", preset.label))
  end
end

-- Loads the preset Ardour knows by `uri` into the plug-in `instance`.
local function loadPreset(instance, uri)
  local preset = instance:preset_by_uri(uri)
  if not preset then fail("no preset " .. uri) end
  if not instance:load_preset(preset) then fail("could not load " .. uri) end
end

-- Prints each of `controls`' values and the preset Ardour last loaded into
-- `instance`, for the case `name`.
local function printValues(name, controls, instance)
  for _, c in ipairs(controls) do
    print(string.format("value %s %s %.9g", name, c.name:gsub("%s", "_"),
                        c.control:get_value()))
  end
  local chosen = instance:last_preset()
  print(string.format("chosen %s %s %s", name,
                      chosen.uri ~= "" and chosen.uri or "-",
                      chosen.label ~= "" and chosen.label or "-"))
end

-- Prints the quietest and loudest of the windows of `length` samples on
-- each channel, and each window with the transport's position when
-- `rolling`: then until the song has passed `untilSeconds`, if given, else
-- kRollingWindows windows.
local function measure(name, meter, length, rolling, untilSeconds)
  local lowest, highest = {math.huge, math.huge}, {-math.huge, -math.huge}
  local count, first = 0, processed()
  local function more()
    if not rolling then return count < kWindows end
    if not untilSeconds then return count < kRollingWindows end
    if processed() - first > kGiveUp then
      fail("the song did not reach " .. untilSeconds .. " s")
    end
    return session:transport_sample() < untilSeconds * kSampleRate
  end
  while more() do
    count = count + 1
    local levels, from, to = windowPeaks(meter, length)
    for c = 1, 2 do
      lowest[c] = math.min(lowest[c], levels[c])
      highest[c] = math.max(highest[c], levels[c])
    end
    if rolling then
      print(string.format("window %s %.4f %.4f %.2f %.2f", name,
                          from / kSampleRate, to / kSampleRate, levels[1],
                          levels[2]))
    end
  end
  for c = 1, 2 do
    print(string.format("level %s %d %.2f %.2f", name, c, lowest[c],
                        highest[c]))
  end
end

local track, controls, instance
if reopened then
  track = session:route_by_name("Sine")
  if track:isnil() then fail("no track Sine in the saved session") end
  local processor = track:nth_plugin(0)
  if processor:isnil() then fail("no plug-in on the saved track") end
  controls, instance = controlsOf(processor, false)
else
  track = newTrack(2, "Sine")
  waitSamples(kSettle)
  local dry = windowPeaks(track:peak_meter(), kWindow)
  for c = 1, 2 do print(string.format("dry %d %.2f", c, dry[c])) end
  controls, instance = addPlugin(track, true)
  listPresets(instance)
end

local engineRuns = true
for c = 5, #arg do
  local name, settings = arg[c]:match("^([^:]+):(.*)$")
  if not name then fail("not a case: " .. arg[c]) end
  local rolling, length, untilSeconds = false, kWindow, nil
  for param, value in settings:gmatch("([^,=]+)=([^,]+)") do
    if param == "Track" and value == "mono" then
      track = newTrack(1, "Mono")
      controls, instance = addPlugin(track, false)
    elseif param == "Preset" then
      loadPreset(instance, value)
    elseif param == "Transport" and value == "roll" then
      rolling = true
    elseif param == "Window" then
      length = tonumber(value)
    elseif param == "Until" then
      untilSeconds = tonumber(value)
    elseif param == "Engine" and value == "stop" then
      if AudioEngine:stop(false) ~= 0 then fail("the engine did not stop") end
      engineRuns = false
    elseif param == "Session" and value == "save" then
      if engineRuns then waitSamples(kSettle) end
      if session:save_state("", false, false, false, false, false) ~= 0 then
        fail("could not save the session")
      end
    else
      local control = controls[param]
      if not control or control:isnil() then fail("no parameter " .. param) end
      control:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
    end
  end
  if engineRuns then
    if rolling then
      session:request_locate(0, false,
                             ARDOUR.LocateTransportDisposition.MustStop,
                             ARDOUR.TransportRequestSource.TRS_UI)
      waitUntil(function()
        return session:transport_stopped() and session:transport_sample() == 0
      end, "locate to the start")
      session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
      waitUntil(function() return session:transport_rolling() end,
                "start rolling")
    end
    waitSamples(kSettle)
    -- Ardour learns the values a preset sets from the controller's edits,
    -- as it loads the preset (and hears them again from the processor's
    -- output parameter changes, in the block that takes it).
    printValues(name, controls, instance)
    measure(name, track:peak_meter(), length, rolling, untilSeconds)
    if rolling then
      session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
      waitUntil(function() return session:transport_stopped() end,
                "stop rolling")
      waitSamples(kSettle)
    end
  else
    printValues(name, controls, instance)
  end
end

close_session()
print("done")
