#pragma once

// The engine properties the device reads, each named once.
namespace MpvProperty {
inline constexpr const char* Pause = "pause";
inline constexpr const char* EofReached = "eof-reached";
inline constexpr const char* TimePos = "time-pos";
inline constexpr const char* Duration = "duration";
inline constexpr const char* VideoTrack = "vid";
inline constexpr const char* VideoWidth = "video-params/dw";
inline constexpr const char* VideoHeight = "video-params/dh";
inline constexpr const char* VideoOutputConfigured = "vo-configured";
inline constexpr const char* AudioOutputParams = "audio-out-params";
inline constexpr const char* FrameDrops = "frame-drop-count";
inline constexpr const char* DecoderFrameDrops = "decoder-frame-drop-count";
inline constexpr const char* DelayedFrames = "vo-delayed-frame-count";
// The sound output's driver ("pulse", "null"); none without a sound track.
inline constexpr const char* AudioOutput = "current-ao";
} // namespace MpvProperty
