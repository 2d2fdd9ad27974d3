-- The reference side of a cell, loaded into mpv: the same marks as the player's child, one
-- second after playing starts and span seconds later, with the engine's own frame counters
-- over that span: "stop SHOWN DELAYED DROPPED", then mpv quits.
local span = tonumber(mp.get_opt("orvane-span") or "10")
local started = false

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
        say("start")
        mp.add_timeout(span, function()
            local b = counters()
            local dropped = (b.voDrops - a.voDrops) + (b.decoderDrops - a.decoderDrops)
            say(string.format("stop %d %d %d", (b.frames - a.frames) - dropped,
                b.delayed - a.delayed, dropped))
            mp.command("quit")
        end)
    end)
end)
