#pragma once

// The channel between the frames of a page and the host. WebKit's script messages do not say
// which frame sent them, so a small module in the web process (web_process/bridge_channel.cpp)
// defines `__qimuPost(text, answer)` in every frame and forwards each call to the window together
// with the address of the frame that made it. The host answers with one JSON text.
//
// Message to the window: name kChannelMessage, parameters "(say)": frame address, message text.
// Its reply: parameters "ay", the answer text.

namespace qimu::gtk {

inline constexpr char kChannelMessage[] = "qimu.bridge";
inline constexpr char kChannelRequestType[] = "(say)";
inline constexpr char kChannelPostFunction[] = "__qimuPost";
inline constexpr char kChannelModule[] = "qimu-bridge-channel.so";

}  // namespace qimu::gtk
