#pragma once

// One toplevel GTK window holding the web view of one application page.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/app_config.h"
#include "core/result.h"
#include "core/shell.h"
#include "gobject_ptr.h"

namespace qimu::gtk {

struct WebWindowEvents {
    std::function<void(const std::string& label)> closeRequested;
    std::function<void(const BridgeSource& source, std::string_view message,
                       std::optional<std::string> detachedText, Reply reply)>
        message;
};

class WebWindow {
  public:
    // `bridgeScript` is injected at document start into pages of the application's origin only.
    // `related`, when given, is a window whose web process this one shares.
    WebWindow(WebKitWebContext* context, WebKitWebView* related, const WindowConfig& config,
              const std::string& bridgeScript, bool automation, const WebWindowEvents& events);
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;
    ~WebWindow();

    const std::string& label() const { return label_; }
    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    WebKitWebView* view() const { return view_; }

    void present(bool focus);
    void startDragging();
    void setSize(int width, int height);
    void setAlwaysOnTop(bool on);
    bool alwaysOnTop() const { return alwaysOnTop_; }
    // Delivers a host event to the page's listeners.
    void dispatch(const std::string& name, const Json& payload);

  private:
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
    static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static void onSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void onCompositedChanged(GdkScreen*, gpointer self);
    std::optional<GdkWindowEdge> edgeAt(double x, double y) const;
    void shapeRound();

    std::string label_;
    const WebWindowEvents& events_;
    bool resizable_;
    bool alwaysOnTop_;
    bool round_;
    int shapedWidth_ = 0, shapedHeight_ = 0;
    bool shapedClipped_ = false;
    gulong compositedHandler_ = 0;
    GObjectPtr<WebKitUserContentManager> content_;
    ToplevelPtr window_;
    WebKitWebView* view_ = nullptr;  // owned by window_
    int lastWidth_ = 0, lastHeight_ = 0;
    bool edgeCursor_ = false;
    // The last primary-button press, so a move starts with the real event's position and time.
    struct Press {
        guint button = 0;
        int rootX = 0, rootY = 0;
        guint32 time = 0;
    } press_;
};

}  // namespace qimu::gtk
