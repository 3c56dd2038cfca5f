// Loaded by WebKit into the web process: gives every frame of our pages `__qimuPost`, which
// forwards a bridge message to the window along with the address of the frame that sent it
// (protocol in ../bridge_channel.h).

#include "../bridge_channel.h"

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../gobject_ptr.h"

namespace {

using qimu::gtk::GBytesPtr;
using qimu::gtk::GObjectPtr;
using qimu::gtk::GVariantPtr;

// The frame (and its page) that one `__qimuPost` function belongs to. A frame can only reach its
// own function or, for pages of the same origin, its parent's: the address sent is never one that
// the calling script could not read itself.
struct Sender {
    GObjectPtr<WebKitWebPage> page;
    GObjectPtr<WebKitFrame> frame;
};

GObjectPtr<JSCValue> jsString(JSCContext* context, GVariant* bytes) {
    GBytesPtr data(g_variant_get_data_as_bytes(bytes));
    return GObjectPtr<JSCValue>(jsc_value_new_string_from_bytes(context, data.get()));
}

void onAnswer(GObject* page, GAsyncResult* result, gpointer data) {
    GObjectPtr<JSCValue> callback(static_cast<JSCValue*>(data));
    JSCContext* context = jsc_value_get_context(callback.get());
    qimu::gtk::ErrorOut error;
    GObjectPtr<WebKitUserMessage> answer(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, error.out()));
    GVariant* params = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
    GObjectPtr<JSCValue> json, detached;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(qimu::gtk::kChannelReplyType))) {
        GVariantPtr jsonBytes(g_variant_get_child_value(params, 0));
        GVariantPtr maybe(g_variant_get_child_value(params, 1));
        GVariantPtr text(g_variant_get_maybe(maybe.get()));
        json = jsString(context, jsonBytes.get());
        detached = text ? jsString(context, text.get())
                        : GObjectPtr<JSCValue>(jsc_value_new_null(context));
    } else {
        const std::string why = error ? error.message() : "无效的应答";
        const std::string failure =
            nlohmann::json{{"ok", false}, {"error", "宿主没有应答：" + why}}.dump();
        json.reset(jsc_value_new_string(context, failure.c_str()));
        detached.reset(jsc_value_new_null(context));
    }
    GObjectPtr<JSCValue> ignored(jsc_value_function_call(
        callback.get(), JSC_TYPE_VALUE, json.get(), JSC_TYPE_VALUE, detached.get(), G_TYPE_NONE));
}

// A JS string as UTF-8 bytes, without a copy on our side.
GVariant* bytesOf(JSCValue* text) {
    GBytesPtr bytes(jsc_value_to_string_as_bytes(text));
    return g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
}

void post(JSCValue* json, JSCValue* detached, JSCValue* answer, gpointer data) {
    const auto* sender = static_cast<const Sender*>(data);
    if (!jsc_value_is_string(json) || !jsc_value_is_function(answer) ||
        !(jsc_value_is_string(detached) || jsc_value_is_null(detached))) {
        jsc_context_throw(jsc_value_get_context(json), "__qimuPost(json, detachedText, answer)");
        return;
    }
    const char* uri = webkit_frame_get_uri(sender->frame.get());
    GVariant* maybe = g_variant_new_maybe(
        G_VARIANT_TYPE_BYTESTRING, jsc_value_is_string(detached) ? bytesOf(detached) : nullptr);
    GVariant* params = g_variant_new("(s@ay@may)", uri ? uri : "", bytesOf(json), maybe);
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
        G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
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
