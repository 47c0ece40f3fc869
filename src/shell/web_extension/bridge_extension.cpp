// The program's extension of the window's web process. In each of the program's own frames it
// defines the page's bridge over a native post(): the page's text is turned into UTF-8 here, in
// one pass, and handed to the program in sealed shared memory with a user message; the reply comes
// back the same way and becomes the page's string here. A script message would instead copy and
// re-encode the text several times over on both sides.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/sealed_memory.h"
#include "shell/bridge_protocol.h"
#include "shell/bridge_script.h"
#include "shell/descriptor_at.h"

namespace {

using namespace quarrow;

WebKitWebExtension* extension = nullptr;

// One call on its way: the page's callback, held until the program answers.
struct PendingCall {
    JSCValue* done;
    ~PendingCall() { g_object_unref(done); }
};

// When a step of the user's work has ended the page's collector collects in full, once the page is
// idle. What a step carried (an engagement's text, gigabytes at two bytes a character) is otherwise
// given back by a full collection that JavaScriptCore starts on a timer, hastened only when the
// last holder of the page's global object lets it go: when that falls depends on what else is on
// its way, and one collection missed or late keeps gigabytes more through the next step.
using CollectNow = void (*)(JSContextRef);

CollectNow full_collection() {
    // JavaScriptCore exports its synchronous collection without declaring it in its headers; where
    // it is missing, the public call hastens the timed collection instead.
    static const CollectNow collect = [] {
        void* found = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
        return found ? reinterpret_cast<CollectNow>(found) : &JSGarbageCollect;
    }();
    return collect;
}

// The pages with a collection waiting for them to be idle: one is enough.
std::set<guint64> collections_waiting;

gboolean collect_when_idle(gpointer data) {
    collections_waiting.erase(GPOINTER_TO_SIZE(data));
    WebKitWebPage* page = webkit_web_extension_get_page(extension, GPOINTER_TO_SIZE(data));
    if (page != nullptr) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (context != nullptr) full_collection()(context);
    }
    return G_SOURCE_REMOVE;
}

void collect_when_idle_later(guint64 page) {
    if (collections_waiting.insert(page).second) {
        g_idle_add_full(G_PRIORITY_LOW, collect_when_idle, GSIZE_TO_POINTER(page), nullptr);
    }
}

void answer(JSCValue* done, JSCValue* envelope, const char* reason) {
    JSCContext* context = jsc_value_get_context(done);
    JSCValue* nothing = jsc_value_new_null(context);
    JSCValue* why = reason ? jsc_value_new_string(context, reason) : jsc_value_new_undefined(context);
    JSCValue* result =
        jsc_value_function_call(done, JSC_TYPE_VALUE, envelope ? envelope : nothing, JSC_TYPE_VALUE, why, G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(why);
    g_object_unref(nothing);
}

void fail(JSCValue* done, const std::string& reason) { answer(done, nullptr, reason.c_str()); }

// The reply envelope as the page's string, made from the shared memory's UTF-8 in one pass.
void answer_from(JSCValue* done, WebKitUserMessage* reply) {
    const char* name = webkit_user_message_get_name(reply);
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (g_strcmp0(name, shell::FAILED_MESSAGE) == 0 && parameters &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(shell::FAILED_PARAMETERS))) {
        const char* reason = nullptr;
        g_variant_get(parameters, "(&s)", &reason);
        return fail(done, reason);
    }
    GUnixFDList* descriptors = webkit_user_message_get_fd_list(reply);
    if (g_strcmp0(name, shell::REPLY_MESSAGE) != 0 || parameters == nullptr || descriptors == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(shell::REPLY_PARAMETERS))) {
        return fail(done, "The program's answer could not be read.");
    }
    gint32 index = 0;
    guint64 length = 0;
    g_variant_get(parameters, "(ht)", &index, &length);
    const auto fd = shell::descriptor_at(descriptors, index);
    if (!fd) return fail(done, "The program's answer could not be read: " + fd.error() + ".");
    auto mapping = platform::SealedMapping::map(*fd, length, true);
    ::close(*fd);
    if (!mapping) return fail(done, "The program's answer could not be read: " + mapping.error().message());
    GBytes* bytes = g_bytes_new_static((*mapping)->bytes().data(), length);
    JSCValue* envelope = jsc_value_new_string_from_bytes(jsc_value_get_context(done), bytes);
    g_bytes_unref(bytes);
    answer(done, envelope, nullptr);
    g_object_unref(envelope);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (reply == nullptr) {
        fail(call->done, std::string("The program did not answer: ") + (error ? error->message : "no reply"));
        if (error) g_error_free(error);
        return;
    }
    answer_from(call->done, reply);
    g_object_unref(reply);
}

std::string string_of(JSCValue* value) {
    char* chars = jsc_value_to_string(value);
    std::string text = chars ? chars : "";
    g_free(chars);
    return text;
}

// post(command, payload, keys, buffers, done): `keys[i]` names the byte argument `buffers[i]`, a
// Uint8Array over the whole of its buffer.
void post(JSCValue* command, JSCValue* payload, JSCValue* keys, JSCValue* buffers, JSCValue* done, gpointer data) {
    if (!jsc_value_is_function(done)) return;
    WebKitWebPage* page = webkit_web_extension_get_page(extension, GPOINTER_TO_SIZE(data));
    if (page == nullptr) return fail(done, "The page is gone.");
    if (!jsc_value_is_string(command) || !jsc_value_is_string(payload) || !jsc_value_is_array(keys) ||
        !jsc_value_is_array(buffers)) {
        return fail(done, "A call must name its command and carry its payload as text.");
    }

    GBytes* text = jsc_value_to_string_as_bytes(payload);
    gsize text_length = 0;
    const void* text_data = g_bytes_get_data(text, &text_length);
    static constexpr std::array<std::byte, shell::CALL_PADDING> padding{};
    std::vector<std::span<const std::byte>> pieces{std::span(static_cast<const std::byte*>(text_data), text_length),
                                                   std::span(padding)};

    GVariantBuilder parts;
    g_variant_builder_init(&parts, G_VARIANT_TYPE("a(stt)"));
    std::uint64_t offset = text_length + shell::CALL_PADDING;
    std::vector<JSCValue*> held;
    bool ok = true;
    JSCValue* length_value = jsc_value_object_get_property(buffers, "length");
    const gint32 count = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    for (gint32 i = 0; i < count && ok; ++i) {
        JSCValue* key = jsc_value_object_get_property_at_index(keys, static_cast<guint>(i));
        JSCValue* buffer = jsc_value_object_get_property_at_index(buffers, static_cast<guint>(i));
        held.push_back(key);
        held.push_back(buffer);
        ok = jsc_value_is_string(key) && jsc_value_is_typed_array(buffer) &&
             jsc_value_typed_array_get_type(buffer) == JSC_TYPED_ARRAY_UINT8;
        if (!ok) break;
        gsize length = 0;
        const void* bytes = jsc_value_typed_array_get_data(buffer, &length);
        pieces.emplace_back(static_cast<const std::byte*>(bytes), length);
        const std::string name = string_of(key);
        g_variant_builder_add(&parts, "(stt)", name.c_str(), offset, static_cast<guint64>(length));
        offset += length;
    }
    std::expected<int, platform::SealedMemoryError> fd = -1;
    if (ok) fd = platform::write_sealed_memory(pieces);
    g_bytes_unref(text);
    for (JSCValue* value : held) g_object_unref(value);
    if (!ok) {
        g_variant_builder_clear(&parts);
        return fail(done, "A byte argument must be a Uint8Array.");
    }
    if (!fd) {
        g_variant_builder_clear(&parts);
        return fail(done, "The call could not be handed over: " + fd.error().message());
    }

    GUnixFDList* descriptors = g_unix_fd_list_new();
    const gint index = g_unix_fd_list_append(descriptors, *fd, nullptr);
    ::close(*fd);
    const std::string name = string_of(command);
    GVariant* parameters = g_variant_new("(shta(stt))", name.c_str(), index, static_cast<guint64>(text_length), &parts);
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(shell::CALL_MESSAGE, parameters, descriptors);
    g_object_unref(descriptors);
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply,
                                         new PendingCall{JSC_VALUE(g_object_ref(done))});
}

// The strings of a page's array, in order; other items are passed over.
void add_strings(GVariantBuilder* texts, JSCValue* array) {
    JSCValue* length_value = jsc_value_object_get_property(array, "length");
    const gint32 count = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    for (gint32 i = 0; i < count; ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(array, static_cast<guint>(i));
        if (jsc_value_is_string(item)) g_variant_builder_add(texts, "s", string_of(item).c_str());
        g_object_unref(item);
    }
}

// tell(busy, unsaved, held): the page's report, a label or null and two arrays of strings (held
// carries its facts flat, three texts each), sent to the window without waiting for an answer. The
// busy label going ends a step.
void tell(JSCValue* busy, JSCValue* unsaved, JSCValue* held, gpointer data) {
    WebKitWebPage* page = webkit_web_extension_get_page(extension, GPOINTER_TO_SIZE(data));
    if (page == nullptr || !jsc_value_is_array(unsaved) || !jsc_value_is_array(held) ||
        !(jsc_value_is_string(busy) || jsc_value_is_null(busy))) {
        return;
    }
    GVariantBuilder texts;
    g_variant_builder_init(&texts, G_VARIANT_TYPE("as"));
    add_strings(&texts, unsaved);
    GVariantBuilder facts;
    g_variant_builder_init(&facts, G_VARIANT_TYPE("as"));
    add_strings(&facts, held);
    const std::string label = jsc_value_is_string(busy) ? string_of(busy) : std::string();
    GVariant* parameters =
        g_variant_new(shell::REPORT_PARAMETERS, jsc_value_is_string(busy) ? label.c_str() : nullptr, &texts, &facts);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(shell::REPORT_MESSAGE, parameters), nullptr,
                                         nullptr, nullptr);
    // Reports of unsaved work alone, as the user types, cost no collection.
    static std::map<guint64, bool> busy_pages;
    bool& was_busy = busy_pages[webkit_web_page_get_id(page)];
    if (was_busy && !jsc_value_is_string(busy)) collect_when_idle_later(webkit_web_page_get_id(page));
    was_busy = jsc_value_is_string(busy);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const char* uri = webkit_frame_get_uri(frame);
    if (uri == nullptr || !shell::is_own_origin(uri)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* native_post = jsc_value_new_function(
        context, "post", G_CALLBACK(post), GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 5,
        JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* native_tell =
        jsc_value_new_function(context, "tell", G_CALLBACK(tell), GSIZE_TO_POINTER(webkit_web_page_get_id(page)),
                               nullptr, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    const std::string source = shell::shared_memory_bridge();
    JSCValue* define = jsc_context_evaluate(context, source.c_str(), static_cast<gssize>(source.size()));
    if (define && jsc_value_is_function(define)) {
        JSCValue* result =
            jsc_value_function_call(define, JSC_TYPE_VALUE, native_post, JSC_TYPE_VALUE, native_tell, G_TYPE_NONE);
        if (result) g_object_unref(result);
    }
    if (define) g_object_unref(define);
    g_object_unref(native_tell);
    g_object_unref(native_post);
    g_object_unref(context);
}

// The program asks whether the page still answers: answered here, on the thread that runs the
// page's script, so a page stuck in its script leaves the question unanswered.
gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), shell::PING_MESSAGE) != 0) return FALSE;
    webkit_user_message_send_reply(
        message, webkit_user_message_new(shell::PONG_MESSAGE,
                                         g_variant_new(shell::PONG_PARAMETERS, static_cast<gint64>(::getpid()))));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// The page's process ends with the program that started it, even when its main thread is stuck
// inside the page's script and would never hear that the program went: a thread of its own looks
// for the program once a second. (A death signal from the kernel would follow the thread that
// started the process, not the program.)
void end_with_the_program() {
    const pid_t program = ::getppid();
    std::thread([program] {
        while (::getppid() == program) std::this_thread::sleep_for(std::chrono::seconds(1));
        ::_exit(0);
    }).detach();
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* web_extension) {
    extension = web_extension;
    end_with_the_program();
    g_signal_connect(web_extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
