// Loaded by WebKit into the web process: gives every frame of our pages `__qimuPost`, which
// forwards a bridge message to the window along with the address of the frame that sent it.

#include "../bridge_channel.h"

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../gobject_ptr.h"

namespace {

using qimu::gtk::GObjectPtr;

// The frame (and its page) that one `__qimuPost` function belongs to. A frame can only reach its
// own function or, for pages of the same origin, its parent's: the address sent is never one that
// the calling script could not read itself.
struct Sender {
    GObjectPtr<WebKitWebPage> page;
    GObjectPtr<WebKitFrame> frame;
};

GVariant* bytesVariant(const char* data, gsize size) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, size, 1);
}

void callBack(JSCValue* callback, const std::string& text) {
    JSCContext* context = jsc_value_get_context(callback);
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(callback, JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
}

void onAnswer(GObject* page, GAsyncResult* result, gpointer data) {
    GObjectPtr<JSCValue> callback(static_cast<JSCValue*>(data));
    GError* error = nullptr;
    GObjectPtr<WebKitUserMessage> answer(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error));
    GVariant* params = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING)) {
        const std::string why = error ? error->message : "无效的应答";
        if (error) g_error_free(error);
        const nlohmann::json failure = {{"ok", false}, {"error", "宿主没有应答：" + why}};
        return callBack(callback.get(), failure.dump());
    }
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_variant_get_fixed_array(params, &size, 1));
    callBack(callback.get(), std::string(text, size));
}

void post(const char* text, JSCValue* answer, gpointer data) {
    const auto* sender = static_cast<const Sender*>(data);
    if (!text || !answer || !jsc_value_is_function(answer)) {
        jsc_context_throw(jsc_context_get_current(), "__qimuPost(text, answer)");
        return;
    }
    const char* uri = webkit_frame_get_uri(sender->frame.get());
    GVariant* params = g_variant_new("(s@ay)", uri ? uri : "",
                                     bytesVariant(text, std::char_traits<char>::length(text)));
    webkit_web_page_send_message_to_view(
        sender->page.get(), webkit_user_message_new(qimu::gtk::kChannelMessage, params), nullptr,
        onAnswer, g_object_ref(answer));
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
    GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    auto sender =
        std::make_unique<Sender>(Sender{qimu::gtk::retain(page), qimu::gtk::retain(frame)});
    GObjectPtr<JSCValue> function(jsc_value_new_function(
        context.get(), qimu::gtk::kChannelPostFunction, G_CALLBACK(post), sender.release(),
        [](gpointer data) { std::unique_ptr<Sender> owned(static_cast<Sender*>(data)); },
        G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE));
    GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
    // Not writable, not enumerable, not configurable: a page script cannot swap it.
    jsc_value_object_define_property_data(global.get(), qimu::gtk::kChannelPostFunction,
                                          static_cast<JSCValuePropertyFlags>(0), function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onWindowObjectCleared), nullptr);
}
