#include "web_window.h"

#include <algorithm>
#include <memory>

#include "bridge_channel.h"
#include "core/bridge.h"

namespace qimu::gtk {
namespace {

constexpr int kResizeBorder = 6;

std::string pageUri(const std::string& page) { return std::string(kOrigin) + "/" + page; }

GdkCursor* cursorFor(GdkWindowEdge edge) {
    static const char* names[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                  "e-resize",  "sw-resize", "s-resize",  "se-resize"};
    return gdk_cursor_new_from_name(gdk_display_get_default(), names[edge]);
}

// Takes the longest text field of an answer's object out of it, when it is long enough to travel
// detached (bridge_channel.h); the answer then names the field.
std::optional<std::string> detachLongText(Json& answer) {
    if (!answer.contains("value") || !answer["value"].is_object()) return std::nullopt;
    Json* longest = nullptr;
    std::string name;
    for (auto& [key, field] : answer["value"].items())
        if (field.is_string() && field.get_ref<const std::string&>().size() >= kDetachedTextMin &&
            (!longest || field.get_ref<const std::string&>().size() >
                             longest->get_ref<const std::string&>().size())) {
            longest = &field;
            name = key;
        }
    if (!longest) return std::nullopt;
    std::string text = std::move(longest->get_ref<std::string&>());
    *longest = nullptr;
    answer["detached"] = name;
    return text;
}

GVariant* bytesVariant(std::string text) {
    auto owned = std::make_unique<std::string>(std::move(text));
    const std::string& bytes = *owned;
    return g_variant_new_from_data(
        G_VARIANT_TYPE_BYTESTRING, bytes.data(), bytes.size(), TRUE,
        [](gpointer data) { std::unique_ptr<std::string> done(static_cast<std::string*>(data)); },
        owned.release());
}

// Answers one message of the bridge channel; the message is shared by the copies of the callback.
Reply replyTo(WebKitUserMessage* message) {
    auto held = std::shared_ptr<WebKitUserMessage>(retain(message).release(), GObjectUnref());
    return [held](Result result) {
        Json answer = result.ok ? Json{{"ok", true}, {"value", std::move(result.value)}}
                                : Json{{"ok", false}, {"error", std::move(result.error)}};
        std::optional<std::string> detached = detachLongText(answer);
        GVariant* text = detached ? bytesVariant(std::move(*detached)) : nullptr;
        GVariant* params = g_variant_new(
            "(@ay@may)", bytesVariant(answer.dump(-1, ' ', false, Json::error_handler_t::replace)),
            g_variant_new_maybe(G_VARIANT_TYPE_BYTESTRING, text));
        webkit_user_message_send_reply(held.get(),
                                       webkit_user_message_new(kChannelMessage, params));
    };
}

using RegionPtr = std::unique_ptr<cairo_region_t, decltype(&cairo_region_destroy)>;

// A circle in a width × height window, centred as the page draws it, `inset` pixels inside the
// circle that fills the smaller side.
RegionPtr circleRegion(int width, int height, double inset) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> mask(
        cairo_image_surface_create(CAIRO_FORMAT_A1, width, height), cairo_surface_destroy);
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(mask.get()),
                                                              cairo_destroy);
        cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
        cairo_arc(cr.get(), width / 2.0, height / 2.0, std::min(width, height) / 2.0 - inset, 0,
                  2 * G_PI);
        cairo_fill(cr.get());
    }
    return RegionPtr(gdk_cairo_region_create_from_surface(mask.get()), cairo_region_destroy);
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, WebKitWebView* related, const WindowConfig& config,
                     const std::string& bridgeScript, bool automation,
                     const WebWindowEvents& events)
    : label_(config.label),
      events_(events),
      resizable_(config.resizable),
      alwaysOnTop_(config.alwaysOnTop),
      round_(config.round),
      content_(webkit_user_content_manager_new()),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    const std::string origin = std::string(kOrigin) + "/*";
    const gchar* allowed[] = {origin.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(),
                                                g_getenv("QIMU_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
    // Software rendering without accelerated compositing: this UI has no heavy animation, and it
    // saves about 75 MB per web process and a GL start-up. QIMU_GPU=1 restores WebKit's default.
    if (!g_getenv("QIMU_GPU"))
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A related view shares the web process of the first window: the ball costs no process.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "related-view", related, "user-content-manager",
                                         content_.get(), "settings", settings.get(),
                                         "is-controlled-by-automation", automation, nullptr));

    GtkWindow* win = window();
    gtk_window_set_title(win, config.title.c_str());
    gtk_window_set_default_size(win, config.width, config.height);
    if (config.minWidth > 0 || config.minHeight > 0) {
        GdkGeometry geometry{};
        geometry.min_width = config.minWidth;
        geometry.min_height = config.minHeight;
        gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (!config.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(view_), config.width, config.height);
    gtk_window_set_resizable(win, config.resizable);
    gtk_window_set_decorated(win, config.decorations);
    gtk_window_set_keep_above(win, config.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(win, config.skipTaskbar);
    gtk_window_set_skip_pager_hint(win, config.skipTaskbar);
    gtk_window_set_focus_on_map(win, config.focus);
    if (config.x && config.y) gtk_window_move(win, *config.x, *config.y);
    if (config.transparent) {
        // The RGBA visual even without a compositor: one that starts later then blends the
        // window, and until then a round window is cut to its shape (shapeRound).
        GdkScreen* screen = gtk_widget_get_screen(window_.get());
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(window_.get(), rgba);
        gtk_widget_set_app_paintable(window_.get(), TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    if (round_) {
        g_signal_connect(window_.get(), "size-allocate", G_CALLBACK(onSizeAllocate), this);
        compositedHandler_ =
            g_signal_connect(gtk_widget_get_screen(window_.get()), "composited-changed",
                             G_CALLBACK(onCompositedChanged), this);
    }
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view_));

    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window_.get(), "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), nullptr);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(onUserMessage), this);

    webkit_web_view_load_uri(view_, pageUri(config.page).c_str());
    gtk_widget_show(GTK_WIDGET(view_));
    if (config.visible) present(config.focus);
}

WebWindow::~WebWindow() {
    if (compositedHandler_)
        g_signal_handler_disconnect(gtk_widget_get_screen(window_.get()), compositedHandler_);
}

void WebWindow::present(bool focus) {
    gtk_widget_show(window_.get());
    if (focus) gtk_window_present(window());
}

void WebWindow::startDragging() {
    if (press_.button == 0) return;
    gtk_window_begin_move_drag(window(), static_cast<gint>(press_.button), press_.rootX,
                               press_.rootY, press_.time);
}

void WebWindow::setSize(int width, int height) {
    if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(window(), width, height);
}

void WebWindow::setAlwaysOnTop(bool on) {
    alwaysOnTop_ = on;
    gtk_window_set_keep_above(window(), on);
}

void WebWindow::dispatch(const std::string& name, const Json& payload) {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !isAppUri(uri)) return;  // events never leave the application's own pages
    const std::string script = "window.__qmHostDispatch&&window.__qmHostDispatch(" +
                               Json(name).dump(-1, ' ', true, Json::error_handler_t::replace) +
                               "," + payload.dump(-1, ' ', true, Json::error_handler_t::replace) +
                               ")";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

gboolean WebWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    w->events_.closeRequested(w->label_);
    return TRUE;  // the window is never destroyed by a close request
}

gboolean WebWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (event->width != w->lastWidth_ || event->height != w->lastHeight_) {
        w->lastWidth_ = event->width;
        w->lastHeight_ = event->height;
        w->dispatch("host:resized", {{"width", event->width}, {"height", event->height}});
    }
    return FALSE;
}

std::optional<GdkWindowEdge> WebWindow::edgeAt(double x, double y) const {
    if (!resizable_ || gtk_window_is_maximized(window())) return std::nullopt;
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
    const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
    if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top) return GDK_WINDOW_EDGE_NORTH;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (left) return GDK_WINDOW_EDGE_WEST;
    if (right) return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

// Undecorated windows have no frame to grab: the outermost pixels of the page resize them.
gboolean WebWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    w->press_ = {event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                 event->time};
    if (gtk_window_get_decorated(w->window())) return FALSE;
    if (const auto edge = w->edgeAt(event->x, event->y)) {
        gtk_window_begin_resize_drag(w->window(), *edge, static_cast<gint>(event->button),
                                     w->press_.rootX, w->press_.rootY, event->time);
        return TRUE;
    }
    return FALSE;
}

gboolean WebWindow::onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (gtk_window_get_decorated(w->window()) || (event->state & GDK_BUTTON1_MASK)) return FALSE;
    const auto edge = w->edgeAt(event->x, event->y);
    if (!edge) {
        // Leaving the border: the page sets its own cursor again only when it changes.
        if (w->edgeCursor_) gdk_window_set_cursor(gtk_widget_get_window(widget), nullptr);
        w->edgeCursor_ = false;
        return FALSE;
    }
    GObjectPtr<GdkCursor> cursor(cursorFor(*edge));
    gdk_window_set_cursor(gtk_widget_get_window(widget), cursor.get());
    w->edgeCursor_ = true;
    return TRUE;  // keep the page from replacing the resize cursor
}

// Windows only ever show the application's own pages; everything else is refused.
gboolean WebWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        (isAppUri(uri) || g_str_equal(uri, "about:blank")))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The page is an application, not a web site: its context menu keeps editing and copying but
// drops browser navigation (back, reload, open in a new window, downloads, inspector).
gboolean WebWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
    static const WebKitContextMenuAction browserOnly[] = {
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
    };
    const bool devtools = g_getenv("QIMU_DEVTOOLS") != nullptr;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(i->data);
        const auto action = webkit_context_menu_item_get_stock_action(item);
        const bool drop = std::ranges::find(browserOnly, action) != std::end(browserOnly) ||
                          (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT && !devtools);
        if (drop) webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // Separators left at the ends or doubled make an odd menu; an empty one is not shown at all.
    GList* left = webkit_context_menu_get_items(menu);
    bool onlySeparators = true;
    for (GList* i = left; i; i = i->next)
        if (!webkit_context_menu_item_is_separator(static_cast<WebKitContextMenuItem*>(i->data)))
            onlySeparators = false;
    return onlySeparators ? TRUE : FALSE;
}

gboolean WebWindow::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    if (g_strcmp0(webkit_user_message_get_name(message), kChannelMessage) != 0) return FALSE;
    auto* w = static_cast<WebWindow*>(self);
    Reply answer = replyTo(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kChannelRequestType))) {
        answer(Result::failure("无效的消息：格式不对"));
        return TRUE;
    }
    const char* frameUri = nullptr;
    GVariant* jsonVariant = nullptr;
    GVariant* detachedVariant = nullptr;
    g_variant_get(params, "(&s@ay@may)", &frameUri, &jsonVariant, &detachedVariant);
    GVariantPtr json(jsonVariant), maybe(detachedVariant),
        detached(g_variant_get_maybe(maybe.get()));
    const auto text = [](GVariant* bytes) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
        return std::string_view(data, size);
    };
    std::optional<std::string> detachedText;
    if (detached) detachedText.emplace(text(detached.get()));
    const char* pageUri = webkit_web_view_get_uri(w->view_);
    w->events_.message({w->label_, pageUri ? pageUri : "", frameUri}, text(json.get()),
                       std::move(detachedText), std::move(answer));
    return TRUE;
}

// The page draws a circle; outside it the window must show the desktop. With a compositor the
// transparent pixels do that and only the input is cut (clicks beside the ball go through);
// without one the window itself is cut to the circle, never showing black corners.
void WebWindow::shapeRound() {
    GtkWidget* widget = window_.get();
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width < 1 || height < 1) return;
    GdkScreen* screen = gtk_widget_get_screen(widget);
    const bool blended = gdk_screen_is_composited(screen) &&
                         gtk_widget_get_visual(widget) == gdk_screen_get_rgba_visual(screen);
    if (width == shapedWidth_ && height == shapedHeight_ && !blended == shapedClipped_) return;
    shapedWidth_ = width;
    shapedHeight_ = height;
    shapedClipped_ = !blended;
    gtk_widget_input_shape_combine_region(widget, circleRegion(width, height, 0).get());
    // Cut one pixel inside the page's circle: its smoothed edge pixels would show dark there.
    gtk_widget_shape_combine_region(widget,
                                    blended ? nullptr : circleRegion(width, height, 1).get());
}

void WebWindow::onSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
    static_cast<WebWindow*>(self)->shapeRound();
}

void WebWindow::onCompositedChanged(GdkScreen*, gpointer self) {
    static_cast<WebWindow*>(self)->shapeRound();
}

}  // namespace qimu::gtk
