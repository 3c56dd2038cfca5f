#include "desktop_services.h"

#include <glib/gstdio.h>

#include <memory>

#include "core/app_config.h"
#include "gobject_ptr.h"

namespace qimu::gtk {
namespace {

std::string stringOption(const Json& options, const char* name) {
    const auto it = options.find(name);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolOption(const Json& options, const char* name) {
    const auto it = options.find(name);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

void addFilters(GtkFileChooser* chooser, const Json& options) {
    const auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) return;
    for (const auto& entry : *filters) {
        if (!entry.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, stringOption(entry, "name").c_str());
        if (const auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array())
            for (const auto& e : *ext)
                if (e.is_string())
                    gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// "qimu-export-2024-05-01.csv" or "/home/u/x.csv": a suggested name, with or without folder.
void applyDefaultPath(GtkFileChooser* chooser, const std::string& path) {
    if (path.empty()) return;
    GCharPtr base(g_path_get_basename(path.c_str()));
    if (path.find('/') != std::string::npos) {
        GCharPtr folder(g_path_get_dirname(path.c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get());
    }
    gtk_file_chooser_set_current_name(chooser, base.get());
}

Json chosenFiles(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        GCharPtr file(gtk_file_chooser_get_filename(chooser));
        return file ? Json(file.get()) : Json();
    }
    Json list = Json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) list.push_back(static_cast<char*>(f->data));
    g_slist_free_full(files, g_free);
    return list;
}

// The reply rides along with the dialog and is answered exactly once, on response.
struct PendingDialog {
    Reply reply;
    DialogKind kind;
    bool multiple;
};

void freePending(gpointer data, GClosure*) {
    std::unique_ptr<PendingDialog>(static_cast<PendingDialog*>(data));
}

void onMessageResponse(GtkDialog* dialog, gint, gpointer data) {
    Reply reply = std::move(static_cast<PendingDialog*>(data)->reply);
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees the pending dialog
    reply(Result::success());
}

void onFileResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    Json value;
    if (response == GTK_RESPONSE_ACCEPT)
        value = chosenFiles(GTK_FILE_CHOOSER(dialog), pending->multiple);
    Reply reply = std::move(pending->reply);
    g_object_unref(dialog);  // the last reference: frees the pending dialog
    reply(Result::success(std::move(value)));
}

GtkWidget* messageDialog(GtkWindow* parent, const Json& options) {
    const std::string kind = stringOption(options, "kind");
    const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                : kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s",
                               stringOption(options, "text").c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
    const std::string title = stringOption(options, "title");
    gtk_window_set_title(GTK_WINDOW(dialog),
                         title.empty() ? std::string(kProductName).c_str() : title.c_str());
    return dialog;
}

// A native file chooser: GTK's own dialog, or the desktop portal's where GTK uses the portal
// (GTK_USE_PORTAL=1, a Flatpak).
GtkFileChooserNative* fileDialog(GtkWindow* parent, DialogKind kind, const Json& options) {
    const bool save = kind == DialogKind::Save;
    const bool directory = !save && boolOption(options, "directory");
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = stringOption(options, "title");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? (save ? "保存" : "打开") : title.c_str(),
                                    parent, action, save ? "保存" : "打开", "取消");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, !save && boolOption(options, "multiple"));
    addFilters(chooser, options);
    if (save) applyDefaultPath(chooser, stringOption(options, "defaultPath"));
    return dialog;
}

std::string autostartPath() {
    const std::string name = std::string(kIdentifier) + ".desktop";
    GCharPtr path(g_build_filename(g_get_user_config_dir(), "autostart", name.c_str(), nullptr));
    return path.get();
}

// Quotes a path as one argument of a desktop entry's Exec key.
std::string execArgument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void showDialog(GtkWindow* parent, DialogKind kind, const Json& options, Reply reply) {
    // The reply rides along with the dialog and is freed with it.
    auto pending = std::make_unique<PendingDialog>(
        PendingDialog{std::move(reply), kind, boolOption(options, "multiple")});
    if (kind == DialogKind::Message) {
        GtkWidget* dialog = messageDialog(parent, options);
        gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
        g_signal_connect_data(dialog, "response", G_CALLBACK(onMessageResponse), pending.release(),
                              freePending, GConnectFlags{});
        gtk_window_present(GTK_WINDOW(dialog));
        return;
    }
    GtkFileChooserNative* dialog = fileDialog(parent, kind, options);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    g_signal_connect_data(dialog, "response", G_CALLBACK(onFileResponse), pending.release(),
                          freePending, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void readClipboardText(Reply reply) {
    auto pending = std::make_unique<Reply>(std::move(reply));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        +[](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<Reply> done(static_cast<Reply*>(data));
            (*done)(Result::success(text ? Json(text) : Json("")));
        },
        pending.release());
}

Result autostartEntry(AutostartAction action) {
    const std::string path = autostartPath();
    if (action == AutostartAction::IsEnabled) {
        std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> file(g_key_file_new(),
                                                                    g_key_file_unref);
        if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
            return Result::success(false);
        const bool hidden = g_key_file_get_boolean(file.get(), "Desktop Entry", "Hidden", nullptr);
        return Result::success(!hidden);
    }
    if (action == AutostartAction::Disable) {
        if (g_remove(path.c_str()) != 0 && errno != ENOENT)
            return Result::failure(std::string("无法关闭开机启动：") + g_strerror(errno));
        return Result::success();
    }
    GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
    if (!exe) return Result::failure("无法开启开机启动：找不到程序路径");
    std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> file(g_key_file_new(), g_key_file_unref);
    const char* group = "Desktop Entry";
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Name", std::string(kProductName).c_str());
    g_key_file_set_string(file.get(), group, "Exec", execArgument(exe.get()).c_str());
    g_key_file_set_boolean(file.get(), group, "Terminal", FALSE);
    g_key_file_set_boolean(file.get(), group, "X-GNOME-Autostart-enabled", TRUE);
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    ErrorOut error;
    if (g_mkdir_with_parents(folder.get(), 0700) != 0 ||
        !g_key_file_save_to_file(file.get(), path.c_str(), error.out()))
        return Result::failure(std::string("无法开启开机启动：") +
                               (error ? error.message() : g_strerror(errno)));
    return Result::success();
}

}  // namespace qimu::gtk
