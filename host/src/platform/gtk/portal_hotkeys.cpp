/*
 * Registers global keyboard shortcuts through the desktop portal's GlobalShortcuts interface on
 * the session bus. The constructor probes for the portal and subscribes to its Response and
 * shortcut signals. grab() collects rows and schedules one bind() on idle, which creates a
 * session; the portal's answers come through onResponse() to onSession() and then onBound().
 * state_ moves from Collecting to Asking to Answered, and unregisterAll() closes the session and
 * goes back to Collecting. Only one request is in flight at a time: pendingHandle_ names it, and
 * pendingDone_ says which step takes its answer.
 */
#include "portal_hotkeys.h"

#include <algorithm>
#include <memory>

namespace qimu::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

constexpr const char* kNoPortal = "当前桌面（Wayland）不允许应用注册全局快捷键";
constexpr const char* kWaiting = "正在等待桌面确认全局快捷键";
constexpr const char* kLeftOut = "桌面没有为这个快捷键分配按键";
constexpr const char* kCancelled = "已在桌面的确认对话框中取消";
constexpr const char* kRefused = "桌面拒绝了注册全局快捷键";

// The portal's trigger syntax: "ALT+h", "CTRL+SHIFT+F5".
std::string trigger(const Accelerator& a) {
    // Modifiers come out in the fixed order CTRL, ALT, SHIFT, LOGO, so Shift+Ctrl with key F5
    // gives "CTRL+SHIFT+F5". The same string serves as the row's id.
    std::string out;
    if (a.modifiers & kCtrl) out += "CTRL+";
    if (a.modifiers & kAlt) out += "ALT+";
    if (a.modifiers & kShift) out += "SHIFT+";
    if (a.modifiers & kSuper) out += "LOGO+";
    return out + a.key;
}

// The object path a request will have: the portal derives it from our bus name and the token.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    // A unique name such as :1.42 becomes 1_42, so token qimu3 gives the path
    // /org/freedesktop/portal/desktop/request/1_42/qimu3.
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
    std::ranges::replace(sender, '.', '_');
    return std::string(kPath) + "/request/" + sender + "/" + token;
}

}  // namespace

PortalHotkeys::PortalHotkeys() : cancel_(g_cancellable_new()) {
    // unavailable_ holds the reason until both probes succeed, so any early return leaves it in
    // place.
    unavailable_ = kNoPortal;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return;
    // A portal that is not running is not started for this: its activation can take the whole
    // D-Bus timeout, and start-up would wait for it.
    GVariantPtr owned(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kPortal), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    // A missing reply, including a timeout after one second, counts as the portal not running.
    gboolean running = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &running);
    if (!running) return;
    // Reading the interface's version property without auto-start shows whether the portal
    // implements global shortcuts.
    GVariantPtr version(g_dbus_connection_call_sync(
        bus_.get(), kPortal, kPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr));
    if (!version) return;  // this desktop's portal offers no global shortcuts
    unavailable_.clear();
    state_ = State::Collecting;
    // Responses are accepted here on any request path; onResponse() filters them against
    // pendingHandle_.
    responseSubscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortal, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, this, nullptr);
    // Every signal of the interface on the portal path arrives here. onShortcut() keeps only
    // Activated and Deactivated for its own session.
    shortcutSubscription_ =
        g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kInterface, nullptr, kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onShortcut, this, nullptr);
}

PortalHotkeys::~PortalHotkeys() {
    // The pending idle is removed and outstanding calls are cancelled, so cancelled replies return
    // before they touch this object.
    if (bindSource_) g_source_remove(bindSource_);
    g_cancellable_cancel(cancel_.get());
    if (!bus_) return;
    if (responseSubscription_)
        g_dbus_connection_signal_unsubscribe(bus_.get(), responseSubscription_);
    if (shortcutSubscription_)
        g_dbus_connection_signal_unsubscribe(bus_.get(), shortcutSubscription_);
    closeSession();
    // Flushing sends the Close call out before the object is gone.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void PortalHotkeys::unregisterAll() {
    closeSession();
    rows_.clear();
    pendingHandle_.clear();  // an answer still on its way is for rows that are gone
    // Going back to Collecting lets the next grab() start a fresh bind.
    if (state_ != State::Unavailable) state_ = State::Collecting;
}

std::optional<std::string> PortalHotkeys::grab(const Accelerator& accelerator, Handler handler) {
    if (state_ == State::Unavailable) return unavailable_;
    // The row starts unbound, and its id is the trigger string.
    rows_.push_back({accelerator, trigger(accelerator), std::move(handler), false});
    // Every row of one registration is bound in one request, once all of them are in.
    if (state_ == State::Collecting) {
        state_ = State::Asking;
        // Only the first grab() after Collecting schedules bind(), on idle, so every grab in the
        // same main-loop turn goes into one request. Grabs made while Asking only add rows, and
        // grabs after Answered wait for unregisterAll().
        if (!bindSource_)
            bindSource_ = g_idle_add(
                [](gpointer self) {
                    static_cast<PortalHotkeys*>(self)->bindSource_ = 0;
                    static_cast<PortalHotkeys*>(self)->bind();
                    return G_SOURCE_REMOVE;
                },
                this);
    }
    // Binding is asynchronous, so grab() never reports success. Callers ask isRegistered() after
    // the answer.
    return std::string(kWaiting);
}

bool PortalHotkeys::isRegistered(const Accelerator& accelerator) {
    return std::ranges::any_of(
        rows_, [&](const Row& r) { return r.bound && r.accelerator == accelerator; });
}

std::string PortalHotkeys::reasonNotRegistered(const Accelerator&) {
    switch (state_) {
        case State::Unavailable:
            return unavailable_;
        case State::Collecting:
        case State::Asking:
            return kWaiting;
        case State::Answered:
            // After a successful answer, refused_ holds the left-out message, which applies to the
            // rows the desktop did not bind.
            return refused_;
    }
    return {};
}

void PortalHotkeys::request(const char* method, GVariantBuilder* options,
                            const std::function<GVariant*(GVariant*)>& parameters, Done done) {
    // Tokens run qimu1, qimu2 and so on from one counter, which session tokens share.
    const std::string token = "qimu" + std::to_string(++tokens_);
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Known before the call, so that a quick answer is not missed.
    pendingHandle_ = requestPath(bus_.get(), token);
    // Done is a member function pointer. onResponse() calls it with the answer's code and results.
    pendingDone_ = done;
    // The call knows the request it made: an answer to one that an unregisterAll() dropped
    // changes nothing.
    struct Call {
        PortalHotkeys* self;
        std::string handle;
    };
    g_dbus_connection_call(
        bus_.get(), kPortal, kPath, kInterface, method, parameters(g_variant_builder_end(options)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            ErrorOut error;
            GVariantPtr handle(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            // A cancelled reply means the destructor has run, so self must not be touched.
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            PortalHotkeys* self = call->self;
            // A reply for a request other than the current one, such as one dropped by
            // unregisterAll(), is ignored.
            if (self->pendingHandle_ != call->handle) return;
            // A failed call is the final answer, because no Response signal follows. The state
            // becomes Answered here, with the error text as the reason.
            if (!handle) {
                self->pendingHandle_.clear();
                self->refused_ = std::string(kRefused) + "：" + error.message();
                self->state_ = State::Answered;
                return;
            }
            const char* path = nullptr;
            g_variant_get(handle.get(), "(&o)", &path);
            self->pendingHandle_ = path;  // an older portal names its requests itself
        },
        new Call{this, pendingHandle_});
}

void PortalHotkeys::bind() {
    // Does nothing unless the state is Asking, there are rows to bind and no request is in flight.
    if (state_ != State::Asking || rows_.empty() || !pendingHandle_.empty()) return;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The session token is a separate name from the request's handle_token, but both come from the
    // same counter.
    const std::string token = "qimu" + std::to_string(++tokens_);
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(token.c_str()));
    request(
        "CreateSession", &options, [](GVariant* opts) { return g_variant_new("(@a{sv})", opts); },
        &PortalHotkeys::onSession);
}

void PortalHotkeys::onSession(guint32 code, GVariant* results) {
    const char* session = nullptr;
    // Response code 0 is success and 1 means the user cancelled. Any other code, or a missing
    // session handle, counts as a refusal.
    if (code != 0 || !g_variant_lookup(results, "session_handle", "&s", &session)) {
        refused_ = code == 1 ? kCancelled : kRefused;
        state_ = State::Answered;
        return;
    }
    // Kept so that onShortcut() can match signals and closeSession() can close the session.
    session_ = session;
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Row& row : rows_) {
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
        // Each row offers its trigger string as both its id and its preferred trigger, with the
        // product name in the description.
        const std::string description = "栖木待办 " + row.id;
        g_variant_builder_add(&props, "{sv}", "description",
                              g_variant_new_string(description.c_str()));
        g_variant_builder_add(&props, "{sv}", "preferred_trigger",
                              g_variant_new_string(row.id.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", row.id.c_str(), &props);
    }
    // The floating list is taken by g_variant_new inside the parameters lambda, which request()
    // calls before it returns.
    GVariant* list = g_variant_builder_end(&shortcuts);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    request(
        "BindShortcuts", &options,
        [&](GVariant* opts) {
            return g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(), list, "", opts);
        },
        &PortalHotkeys::onBound);
}

void PortalHotkeys::onBound(guint32 code, GVariant* results) {
    // The state is Answered in every case, so isRegistered() and reasonNotRegistered() report this
    // result from now on.
    state_ = State::Answered;
    GVariantIter* bound = nullptr;
    if (code != 0 || !g_variant_lookup(results, "shortcuts", "a(sa{sv})", &bound)) {
        refused_ = code == 1 ? kCancelled : kRefused;
        return;
    }
    const char* id = nullptr;
    GVariantIter* props = nullptr;
    // A row is marked bound only if its id appears in the returned list. g_variant_iter_loop frees
    // each props iterator on the next round.
    while (g_variant_iter_loop(bound, "(&sa{sv})", &id, &props))
        for (Row& row : rows_)
            if (row.id == id) row.bound = true;
    // The iterator filled in by g_variant_lookup belongs to the caller.
    g_variant_iter_free(bound);
    refused_ = kLeftOut;
}

void PortalHotkeys::closeSession() {
    if (session_.empty() || !bus_) return;
    // The session is closed without waiting for a reply. Clearing session_ makes onShortcut() drop
    // later signals from the old session.
    g_dbus_connection_call(bus_.get(), kPortal, session_.c_str(), "org.freedesktop.portal.Session",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
    session_.clear();
}

void PortalHotkeys::onResponse(GDBusConnection*, const char*, const char* path, const char*,
                               const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalHotkeys*>(data);
    // Only the answer for the request named in pendingHandle_ is taken. An empty handle means no
    // request is in flight.
    if (self->pendingHandle_.empty() || self->pendingHandle_ != path) return;
    // The handle is cleared before the step runs, because onSession() starts the next request and
    // sets it again.
    self->pendingHandle_.clear();
    // Defaults to 2, the portal's code for a failure that is neither success nor cancellation.
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    GVariantPtr owned(results);
    (self->*(self->pendingDone_))(code, results);
}

void PortalHotkeys::onShortcut(GDBusConnection*, const char*, const char*, const char*,
                               const char* signal, GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalHotkeys*>(data);
    const bool pressed = g_strcmp0(signal, "Activated") == 0;
    if (!pressed && g_strcmp0(signal, "Deactivated") != 0) return;
    const char* session = nullptr;
    const char* id = nullptr;
    // The parameters are the session path, the shortcut id, a timestamp and options; null pointers
    // skip the last two.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // Signals for another session, or for a closed one, are dropped.
    if (self->session_ != session) return;
    for (const Row& row : self->rows_) {
        if (row.id != id || !row.bound) continue;
        const Handler handler = row.handler;  // the handler may re-register and clear rows_
        // Only the first bound row with that id is called, and the loop ends there, since rows_
        // may have changed.
        handler(pressed);
        return;
    }
}

}  // namespace qimu::gtk
