#pragma once

// The engine loads the chosen file and nothing else, and never reads the user's setup.
inline constexpr const char* kMpvEngineOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"terminal", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-media-keys", "no"},
    {"autoload-files", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"use-filedir-conf", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"sid", "no"},
    {"osd-level", "0"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    // FFmpeg's demuxers open what a file's content names past the engine's own checks (a
    // session description has RTP ports opened to listen on): they may open local files only,
    // no network protocol at all.
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    // Ordered chapters would pull in other files of the folder.
    {"ordered-chapters", "no"},
    // A sound file's cover art is no video: the panel shows no picture of it.
    {"audio-display", "no"},
    {"vo", "libmpv"},
    {"keepaspect", "no"},
    {"keep-open", "yes"},
    {"idle", "yes"},
    {"hr-seek", "yes"},
    {"audio-fallback-to-null", "yes"},
    // The sound server's mixer names the stream and picks its icon by this name (PulseAudio
    // and PipeWire alike); the install puts the program's icon under it too.
    {"audio-client-name", "Orvane"},
    // The stream's own title in the mixer: mpv's default ends in "- mpv".
    {"title", "${media-title}"},
    // The default converter got full-range colours wrong and is slower.
    {"sws-allow-zimg", "no"},
    {"sws-scaler", "bilinear"},
    {"sws-fast", "yes"},
    // Otherwise each render call waits for its frame's time, and a redraw at a new size (the
    // window resized while it plays) waits with it on the UI thread: 30 to 95 ms, not 2 to 6.
    {"video-timing-offset", "0"},
    {"pause", "yes"},
};
