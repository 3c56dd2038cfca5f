/*
 * Runs each secret-store request as a chain of libsecret asynchronous calls. start packs the
 * request into a heap Call and fetches the Secret Service with a session open; onService then
 * issues the lookup, store or clear, and that step's callback reports one SecretOutcome through
 * the Call's done handler. Whichever callback currently holds the Call owns it: each one wraps the
 * raw pointer in a unique_ptr and releases it only when passing it to the next asynchronous step,
 * so the Call is freed once done has run. Items are matched on two attributes: service, fixed to
 * the application identifier, and account, set to the key.
 */
#include "secret_store.h"

#include <libsecret/secret.h>

#include <memory>

#include "core/app_config.h"
#include "gobject_ptr.h"

namespace qimu::gtk {
namespace {

// Schema for every item this store touches: two string attributes, service and account, closed by
// the null-named entry libsecret expects, with the remaining fields left zero. It is a
// function-local static so its address stays valid for every pending asynchronous call.
const SecretSchema* schema() {
    static const SecretSchema value = {"app.qimu.todo",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

enum class Operation { Lookup, Store, Clear };

// One call in flight: first the service connection, then the operation itself.
struct Call {
    Operation operation;
    std::string key;
    std::string value;
    SecretStore::Done done;
    GObjectPtr<SecretService> service;

    // Forwards the status and the optional text to done. Callers return right after this, and the
    // unique_ptr holding the Call then frees it.
    void finish(SecretOutcome::Status status, std::string text = {}) {
        done({status, std::move(text)});
    }
};

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

// The table borrows its strings instead of copying them: the account value points into key, so key
// must outlive the table.
Attributes attributesFor(const std::string& key) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal), g_hash_table_unref);
    g_hash_table_insert(table.get(), const_cast<char*>("service"),
                        const_cast<char*>(kIdentifier.data()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(key.c_str()));
    return table;
}

void onLookup(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the Call that was released into the asynchronous call, so it is
    // deleted when this callback returns.
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    ErrorOut error;
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
        secret_service_lookup_finish(SECRET_SERVICE(source), result, error.out()),
        secret_value_unref);
    // An error takes precedence over a missing value. No error and no value means no item matched
    // the attributes.
    if (error) return call->finish(SecretOutcome::Status::Failed, error.message());
    if (!value) return call->finish(SecretOutcome::Status::NotFound);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Only valid UTF-8 is handed on; a stored binary value reports Failed with a message instead
    // of its bytes.
    if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
        return call->finish(SecretOutcome::Status::Failed, "保存的内容不是有效的 UTF-8 文本");
    call->finish(SecretOutcome::Status::Ok, std::string(bytes, length));
}

void onStore(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    ErrorOut error;
    if (!secret_service_store_finish(SECRET_SERVICE(source), result, error.out()))
        return call->finish(SecretOutcome::Status::Failed, error.message());
    call->finish(SecretOutcome::Status::Ok);
}

void onClear(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    ErrorOut error;
    secret_service_clear_finish(SECRET_SERVICE(source), result, error.out());
    if (error) return call->finish(SecretOutcome::Status::Failed, error.message());
    call->finish(SecretOutcome::Status::Ok);  // nothing to delete counts as success
}

void onService(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    ErrorOut error;
    // A null service with no error still reports Unavailable, using the built-in message.
    call->service.reset(secret_service_get_finish(result, error.out()));
    if (!call->service)
        return call->finish(SecretOutcome::Status::Unavailable,
                            error ? error.message() : "无法连接到 Secret Service");
    SecretService* service = call->service.get();
    // Each branch releases the Call into the next asynchronous call, which hands it to onLookup,
    // onClear or onStore. attributes is freed when this function returns.
    const Attributes attributes = attributesFor(call->key);
    switch (call->operation) {
        case Operation::Lookup:
            secret_service_lookup(service, schema(), attributes.get(), nullptr, onLookup,
                                  call.release());
            return;
        case Operation::Clear:
            secret_service_clear(service, schema(), attributes.get(), nullptr, onClear,
                                 call.release());
            return;
        case Operation::Store: {
            std::unique_ptr<SecretValue, decltype(&secret_value_unref)> secret(
                secret_value_new(call->value.data(), static_cast<gssize>(call->value.size()),
                                 "text/plain"),
                secret_value_unref);
            // Label stored with the item: the product name, a separator, then the key.
            const std::string label = std::string(kProductName) + "：" + call->key;
            secret_service_store(service, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                 label.c_str(), secret.get(), nullptr, onStore, call.release());
            return;
        }
    }
}

void start(Operation operation, const std::string& key, const std::string& value,
           SecretStore::Done done) {
    // Heap-allocated because it must outlive this call. The service field starts empty and is
    // filled in by onService.
    auto call = std::make_unique<Call>(Call{operation, key, value, std::move(done), nullptr});
    // OPEN_SESSION asks for a service that already has a transfer session open, so the later
    // lookup, store or clear needs no extra step.
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, onService, call.release());
}

}  // namespace

// The three entry points differ only in operation and value. Lookup and clear pass an empty value
// that is never read.
void LibsecretStore::lookup(const std::string& key, Done done) {
    start(Operation::Lookup, key, {}, std::move(done));
}

void LibsecretStore::store(const std::string& key, const std::string& value, Done done) {
    start(Operation::Store, key, value, std::move(done));
}

void LibsecretStore::clear(const std::string& key, Done done) {
    start(Operation::Clear, key, {}, std::move(done));
}

}  // namespace qimu::gtk
