#pragma once

// The channel between the frames of a page and the host. WebKit's script messages do not say
// which frame sent them, so a small module in the web process (web_process/bridge_channel.cpp)
// defines `__qimuPost(json, detachedText, answer)` in every frame and forwards each call to the
// window together with the address of the frame that made it.
//
// Long texts (a mirror of many megabytes) would be escaped into JSON and parsed again on both
// sides; one long text argument or answer field may travel beside the JSON instead, unescaped,
// named by the JSON's "detached" field.
//
// Message to the window: name kChannelMessage, parameters "(saymay)": frame address, JSON,
// detached text or nothing. Its reply: "(aymay)": answer JSON, detached text or nothing.

#include <cstddef>

namespace qimu::gtk {

inline constexpr char kChannelMessage[] = "qimu.bridge";
inline constexpr char kChannelRequestType[] = "(saymay)";
inline constexpr char kChannelReplyType[] = "(aymay)";
inline constexpr char kChannelPostFunction[] = "__qimuPost";
inline constexpr char kChannelModule[] = "qimu-bridge-channel.so";
// Answer fields from this size (in bytes) on travel detached; bridge.js uses the same threshold
// in characters for arguments.
inline constexpr std::size_t kDetachedTextMin = 64 * 1024;

}  // namespace qimu::gtk
