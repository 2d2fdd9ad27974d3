-- The reference side of a cell, loaded into mpv: the same marks as the player's child, one
-- second after playing starts and span seconds later, with the engine's own frame counters
-- over that span and whether the x11 output drew through shared memory (MIT-SHM):
-- "stop SHOWN DELAYED DROPPED SHM", SHM "yes", "no", "unknown" or "-" for an output that
-- draws nothing; then mpv quits.
local span = tonumber(mp.get_opt("orvane-span") or "10")
local started = false

-- From the x11 output's own log: it takes a display numbered 10 or above for a remote one and
-- then says "Not using SHM."; it says nothing when it does share memory, so the log must show
-- it configured before "yes" is said.
local x11Configured = false
local x11WithoutShm = false
mp.enable_messages("v")
mp.register_event("log-message", function(message)
    if message.prefix ~= "vo/x11" then
        return
    end
    if message.text:find("^reconfig to ") then
        x11Configured = true
    elseif message.text:find("^Not using SHM") or message.text:find("^Shared memory")
        or message.text:find("^X11 error") then
        x11WithoutShm = true
    end
end)

local function shm()
    if mp.get_property("current-vo") ~= "x11" then
        return "-"
    end
    if x11WithoutShm then
        return "no"
    end
    return x11Configured and "yes" or "unknown"
end

local function counters()
    return {
        frames = mp.get_property_number("estimated-frame-number", 0),
        voDrops = mp.get_property_number("frame-drop-count", 0),
        decoderDrops = mp.get_property_number("decoder-frame-drop-count", 0),
        delayed = mp.get_property_number("vo-delayed-frame-count", 0),
    }
end

local function say(text)
    io.stdout:write(text .. "\n")
    io.stdout:flush()
end

mp.register_event("playback-restart", function()
    if started then
        return
    end
    started = true
    mp.add_timeout(1, function()
        local a = counters()
        -- The log was read while the output started; reading it over the span would cost.
        mp.enable_messages("no")
        say("start")
        mp.add_timeout(span, function()
            local b = counters()
            local dropped = (b.voDrops - a.voDrops) + (b.decoderDrops - a.decoderDrops)
            say(string.format("stop %d %d %d %s", (b.frames - a.frames) - dropped,
                b.delayed - a.delayed, dropped, shm()))
            mp.command("quit")
        end)
    end)
end)
