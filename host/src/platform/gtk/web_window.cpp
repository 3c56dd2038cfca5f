#include "web_window.h"

#include <algorithm>
#include <memory>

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

// Replies to one script message; the reply object is shared by the copies of the callback.
Reply replyTo(WebKitScriptMessageReply* reply, JSCContext* context) {
    auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                          webkit_script_message_reply_unref);
    auto jsc = std::shared_ptr<JSCContext>(static_cast<JSCContext*>(g_object_ref(context)),
                                           g_object_unref);
    return [held, jsc](Result result) {
        const std::string text =
            result.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        GObjectPtr<JSCValue> value(jsc_value_new_string(jsc.get(), text.c_str()));
        webkit_script_message_reply_return_value(held.get(), value.get());
    };
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, WebKitWebView* related, const WindowConfig& config,
                     const std::string& bridgeScript, bool automation,
                     const WebWindowEvents& events)
    : label_(config.label),
      events_(events),
      resizable_(config.resizable),
      alwaysOnTop_(config.alwaysOnTop),
      content_(webkit_user_content_manager_new()),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    const std::string origin = std::string(kOrigin) + "/*";
    const gchar* allowed[] = {origin.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "qimu",
                                                                           nullptr);
    g_signal_connect(content_.get(), "script-message-with-reply-received::qimu",
                     G_CALLBACK(onScriptMessage), this);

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
        GdkScreen* screen = gtk_widget_get_screen(window_.get());
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
            rgba && gdk_screen_is_composited(screen))
            gtk_widget_set_visual(window_.get(), rgba);
        gtk_widget_set_app_paintable(window_.get(), TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view_));

    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window_.get(), "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), nullptr);

    webkit_web_view_load_uri(view_, pageUri(config.page).c_str());
    gtk_widget_show(GTK_WIDGET(view_));
    if (config.visible) present(config.focus);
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

gboolean WebWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    Reply answer = replyTo(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        answer(Result::failure("无效的消息：必须是 JSON 文本"));
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    const char* uri = webkit_web_view_get_uri(w->view_);
    w->events_.message(w->label_, uri ? uri : "", text.get(), std::move(answer));
    return TRUE;
}

}  // namespace qimu::gtk
