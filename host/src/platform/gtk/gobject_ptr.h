#pragma once

// Owning pointers for GLib, GObject and GTK objects.

#include <glib-object.h>
#include <gtk/gtk.h>

#include <memory>

namespace qimu::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to an object we do not own.
template <class T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// A toplevel GTK widget is owned by GTK's window list until it is destroyed.
struct WidgetDestroy {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using ToplevelPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

// Collects a GError* out-parameter and owns it afterwards.
class ErrorOut {
  public:
    GError** out() { return &error_; }
    ~ErrorOut() {
        if (error_) g_error_free(error_);
    }
    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    const char* message() const { return error_ ? error_->message : ""; }

  private:
    GError* error_ = nullptr;
};

}  // namespace qimu::gtk
