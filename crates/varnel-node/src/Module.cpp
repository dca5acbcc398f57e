// The index as a Node-API module: the string enumeration `Phase` and the class `Varnel` (static
// `open`, then `close`, `query`, `start`, `status`). `open`, `close` and `query` run as async work
// and return promises; `start` and `status` run on the script thread. Every failure reaches script
// as an Error with a `code` naming its status.

#include <node_api.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/concurrency/Thread.h"
#include "platform/text/Text.h"
#include "varnel/Varnel.h"

namespace {

using qel::varnel::IndexHandle;
using qel::varnel::IndexStatus;
using qel::varnel::Phase;
using qel::varnel::QueryHit;
using qel::varnel::VarnelError;

// One failure of the binding: a Node-API status and a message.
struct BindingError {
    // Becomes the `code` of the script Error through `statusCode`; `message` becomes its text.
    napi_status status;
    std::string message;
};

// The table is indexed by the numeric value of `napi_status`, so its entries must stay in the
// order of that enum. `napi_invalid_arg` is 1 and gives "InvalidArg"; `napi_cannot_run_js` is 23,
// one past the last entry, and gives "Unknown".
const char* statusCode(napi_status status) {
    static const char* const kCodes[] = {
        "Ok", "InvalidArg", "ObjectExpected", "StringExpected", "NameExpected", "FunctionExpected", "NumberExpected",
        "BooleanExpected", "ArrayExpected", "GenericFailure", "PendingException", "Cancelled", "EscapeCalledTwice",
        "HandleScopeMismatch", "CallbackScopeMismatch", "QueueFull", "Closing", "BigintExpected", "DateExpected",
        "ArrayBufferExpected", "DetachableArraybufferExpected", "WouldDeadlock", "NoExternalBuffersAllowed",
    };
    // A negative value turns into a huge unsigned number here, so the single upper bound below
    // covers both ends of the table.
    auto n = static_cast<std::size_t>(status);
    return n < sizeof kCodes / sizeof kCodes[0] ? kCodes[n] : "Unknown";
}

// Builds the Error without throwing it, so the same object can be thrown by `throwError` or used
// to reject a promise in `completeWork`.
napi_value makeError(napi_env env, const BindingError& error) {
    napi_value code, message, out;
    napi_create_string_utf8(env, statusCode(error.status), NAPI_AUTO_LENGTH, &code);
    napi_create_string_utf8(env, error.message.data(), error.message.size(), &message);
    napi_create_error(env, code, message, &out);
    return out;
}

// An exception that script code has already raised wins over the binding's own error: it stays
// pending, or is taken out and thrown again, and `error` is dropped. The new Error is thrown when
// nothing is pending.
void throwError(napi_env env, const BindingError& error) {
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (!pending) {
        napi_throw(env, makeError(env, error));
        return;
    }
    if (error.status == napi_pending_exception) return;
    napi_value exception;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
}

// Errors of the index itself have no Node-API status of their own, so they all reach script with
// the code "GenericFailure" and differ in their text.
BindingError coreError(const VarnelError& error) { return {napi_generic_failure, error.text()}; }

// Each failing step returns its error; `TRY` hands it up.
using Fallible = std::optional<BindingError>;
// Returns from the enclosing function, so it fits wherever the return type can be built from a
// `BindingError`. The loop body gives `failed_` its own scope, so several uses in one block do not
// clash.
#define TRY(expr)                                  \
    do {                                           \
        if (auto failed_ = (expr)) return *failed_; \
    } while (0)

// `what` is used as the message on failure, and the status is kept beside it so that the Error
// still gets the precise code.
Fallible check(napi_status status, const char* what) {
    if (status == napi_ok) return std::nullopt;
    return BindingError{status, what};
}

const char* typeName(napi_valuetype type) {
    switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    case napi_bigint: return "BigInt";
    }
    return "Unknown";
}

// Converts by script's own rules and returns an empty string when that conversion fails, for
// example on a symbol.
std::string coerced(napi_env env, napi_value value) {
    napi_value text;
    if (napi_coerce_to_string(env, value, &text) != napi_ok) return {};
    std::size_t length = 0;
    // With a null buffer the call reports the UTF-8 length without the terminator. The second call
    // is given `length + 1` bytes, and its terminating zero lands on the one `std::string` already
    // keeps after its last character.
    napi_get_value_string_utf8(env, text, nullptr, 0, &length);
    std::string out(length, '\0');
    napi_get_value_string_utf8(env, text, out.data(), length + 1, &length);
    return out;
}

// How a value that is not a string is shown in the conversion failure.
std::string render(napi_env env, napi_value value, napi_valuetype type) {
    // The result is placed between backquotes by `readString`. The number 42 becomes "Number 42 "
    // with its trailing space, the object {a: 1} becomes "Object " followed by its JSON, and
    // undefined falls to the default and is shown by its type name alone.
    switch (type) {
    case napi_boolean:
    case napi_number: return std::string(typeName(type)) + " " + coerced(env, value) + " ";
    case napi_object: {
        napi_value global, json, stringify, out;
        // Stays "null" when `JSON.stringify` throws or returns something other than a string, as
        // it does for an object whose `toJSON` returns undefined.
        std::string text = "null";
        if (napi_get_global(env, &global) == napi_ok && napi_get_named_property(env, global, "JSON", &json) == napi_ok &&
            napi_get_named_property(env, json, "stringify", &stringify) == napi_ok &&
            napi_call_function(env, json, stringify, 1, &value, &out) == napi_ok) {
            napi_valuetype outType;
            napi_typeof(env, out, &outType);
            if (outType == napi_string) text = coerced(env, out);
        } else {
            // `JSON.stringify` throws on a circular object. That exception has to be cleared, or
            // `throwError` would find it pending and script would see it in place of the
            // conversion failure.
            bool pending = false;
            napi_is_exception_pending(env, &pending);
            if (pending) {
                napi_value ignored;
                napi_get_and_clear_last_exception(env, &ignored);
            }
        }
        return "Object " + text;
    }
    case napi_function: {
        napi_value name;
        std::string text;
        if (napi_get_named_property(env, value, "name", &name) == napi_ok) text = coerced(env, name);
        return "function " + text + "(..) ";
    }
    default: return typeName(type);
    }
}

// Asks for the length first and then copies. No coercion takes place: a number or an object is an
// error whose message shows the value, so the text conversion in `render` runs on the failure path
// alone.
std::variant<std::string, BindingError> readString(napi_env env, napi_value value) {
    std::size_t length = 0;
    napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
    if (status != napi_ok) {
        napi_valuetype type = napi_undefined;
        napi_typeof(env, value, &type);
        return BindingError{status, "Failed to convert JavaScript value `" + render(env, value, type) + "` into String"};
    }
    std::string out(length, '\0');
    napi_get_value_string_utf8(env, value, out.data(), length + 1, &length);
    return out;
}

// A value that is not a number is refused, and the message names its type but not its content. A
// number that is not a whole 32-bit value is converted rather than refused: 2.7 gives 2.
std::variant<std::uint32_t, BindingError> readUint32(napi_env env, napi_value value) {
    std::uint32_t out = 0;
    napi_status status = napi_get_value_uint32(env, value, &out);
    if (status != napi_ok) {
        napi_valuetype type = napi_undefined;
        napi_typeof(env, value, &type);
        return BindingError{status, std::string("Failed to convert JavaScript value `") + typeName(type) + "` into u32"};
    }
    return out;
}

// ---- Index handles, their closing, and the exit hook ----------------------------------------

// Every index this process has open, so the exit hook can close them; and the closers running on
// their own threads, so exit waits for them.
struct OpenIndexes {
    std::mutex mutex;
    // Signalled after each decrement of `closing`; `closeAllAtExit` waits on it.
    std::condition_variable idle;
    // Weak references, so that being listed here does not keep an index open once its last real
    // owner lets go.
    std::vector<std::weak_ptr<IndexHandle>> handles;
    // Number of releases begun in `releaseOffThread` and not yet finished, whether they run on a
    // detached thread or on the caller's.
    int closing = 0;
};

OpenIndexes& openIndexes() {
    static OpenIndexes* indexes = new OpenIndexes();  // outlives every thread that may touch it
    return *indexes;
}

// Called on the worker thread that opened the index. Expired entries are swept out on each call,
// so the list does not grow with indexes that were opened and dropped earlier.
void remember(const std::shared_ptr<IndexHandle>& handle) {
    OpenIndexes& o = openIndexes();
    std::lock_guard lock(o.mutex);
    std::erase_if(o.handles, [](const std::weak_ptr<IndexHandle>& w) { return w.expired(); });
    o.handles.push_back(handle);
}

// Drops a handle away from the script thread: the last reference closes the index, which joins
// threads and flushes the store.
void releaseOffThread(std::shared_ptr<IndexHandle> handle) {
    // Owners whose handle was moved away, and the `QueryItem` entries of an abort registration
    // that never had one, end here without starting a thread.
    if (!handle) return;
    OpenIndexes& o = openIndexes();
    {
        // Counted before the thread starts. If the new thread did the counting, an exit in between
        // would see zero and not wait for this close.
        std::lock_guard lock(o.mutex);
        ++o.closing;
    }
    auto release = [](std::shared_ptr<IndexHandle>& h) {
        // The reset comes before the decrement and outside the lock: the count may fall only after
        // the index is closed, and a long close must not hold up others who need the mutex.
        h.reset();
        OpenIndexes& o = openIndexes();
        std::lock_guard lock(o.mutex);
        --o.closing;
        o.idle.notify_all();
    };
    // A thread the system refuses must not end the process: the caller then closes the index itself.
    auto held = std::make_shared<std::shared_ptr<IndexHandle>>(std::move(handle));
    // The handle sits in a shared cell because the closure given to the thread starter may be gone
    // when the start is refused. Both paths empty the same cell, so the reference is dropped once,
    // and destroying the leftover copies of the cell does nothing more.
    if (!qel::concurrency::startDetached("varnel-close", 0, [release, held] { release(*held); })) release(*held);
}

// Runs from the 'exit' event and again from the environment's cleanup hook. The first run empties
// the list, so a second one has nothing left to close unless an index was opened in between, and
// just waits for closers.
void closeAllAtExit(void*) {
    OpenIndexes& o = openIndexes();
    // Strong references are gathered under the lock, and the closing happens outside it. A closer
    // on another thread needs the same mutex to lower `closing`, so holding it through the closes
    // would stall that thread.
    std::vector<std::shared_ptr<IndexHandle>> alive;
    {
        std::lock_guard lock(o.mutex);
        for (auto& w : o.handles) {
            // The lock fails for an index whose last reference is already gone. If a closer is
            // still busy destroying it, `closing` is above zero and the wait at the end covers it.
            if (auto h = w.lock()) alive.push_back(std::move(h));
        }
        o.handles.clear();
    }
    // An error from `close` is dropped, since at exit there is no promise left to carry it.
    for (auto& h : alive) (void)h->close();
    std::unique_lock lock(o.mutex);
    // Blocks the script thread until the last closer has finished, so the process does not end in
    // the middle of a flush.
    o.idle.wait(lock, [&] { return o.closing == 0; });
}

// process.exit() ends the process without running the environment's cleanup hooks; its 'exit'
// event still fires, and the indexes close from there: the journal is written out and the state saved.
napi_value closeAllOnExitEvent(napi_env, napi_callback_info) {
    // The work has to finish before this returns, because the process ends once the 'exit'
    // listeners have run and asynchronous work started here would be lost.
    closeAllAtExit(nullptr);
    return nullptr;
}

// Does in native code what `process.on("exit", listener)` does in script. Each failing step just
// returns, so the module still loads and relies on the cleanup hook that `init` has already added.
void closeOnProcessExit(napi_env env) {
    napi_value global, process, on, listener, event;
    if (napi_get_global(env, &global) != napi_ok || napi_get_named_property(env, global, "process", &process) != napi_ok ||
        napi_get_named_property(env, process, "on", &on) != napi_ok) {
        return;
    }
    // The `process` object can be altered by script, so `on` is checked to be a function before it
    // is called.
    napi_valuetype type = napi_undefined;
    if (napi_typeof(env, on, &type) != napi_ok || type != napi_function) return;
    if (napi_create_function(env, "closeIndexesAtExit", NAPI_AUTO_LENGTH, closeAllOnExitEvent, nullptr, &listener) != napi_ok ||
        napi_create_string_utf8(env, "exit", NAPI_AUTO_LENGTH, &event) != napi_ok) {
        return;
    }
    napi_value args[2] = {event, listener};
    napi_value ignored;
    if (napi_call_function(env, process, on, 2, args, &ignored) != napi_ok) {
        // A throwing listener registry must not fail the module's load.
        napi_value pending;
        napi_get_and_clear_last_exception(env, &pending);
    }
}

// ---- Per-environment state --------------------------------------------------------------------

struct VarnelNative {
    // Work items take their own copy, so a query that is still running keeps the index alive even
    // when the script object is collected meanwhile.
    std::shared_ptr<IndexHandle> handle;
};

// Declared ahead because registrations hold shared pointers to it, which do not need the complete
// type here.
struct QueryItem;

// The native object wrapped into a script's abort signal. It holds one entry per query started
// with that signal, and `onAbort` walks them.
struct AbortRegistration {
    std::vector<std::shared_ptr<QueryItem>> items;
};

// One per environment, stored as its instance data and used on the script thread alone, so it
// needs no lock.
struct EnvState {
    // A strong reference to the class, made at the end of `init`. `OpenItem::resolve` needs it to
    // create instances long after `init` has returned.
    napi_ref constructor = nullptr;
    // True while `OpenItem::resolve` creates an instance; `construct` refuses to run otherwise.
    bool constructing = false;
    // `napi_unwrap` returns an untyped pointer, whichever module or class wrapped it. These two
    // sets of live addresses let the callers tell which kind of object they got before they cast.
    std::unordered_set<const void*> varnels;        // wrapped Varnel natives
    std::unordered_set<const void*> registrations;  // wrapped abort registrations
};

// Gives null when no instance data is set, which the finalizers and `receiver` check for.
EnvState* envState(napi_env env) {
    void* data = nullptr;
    napi_get_instance_data(env, &data);
    return static_cast<EnvState*>(data);
}

// Runs on the script thread when the object is collected. The address leaves the set before the
// memory is freed, so a later allocation at the same address cannot pass for a `Varnel`.
void finalizeVarnel(napi_env env, void* data, void*) {
    auto* native = static_cast<VarnelNative*>(data);
    if (EnvState* state = envState(env)) state->varnels.erase(native);
    // This may be the last reference, and destroying the index here would block the script thread
    // while its threads are joined.
    releaseOffThread(std::move(native->handle));
    delete native;
}

// Frees the registration with its signal. The entries share no ownership of the queued queries, so
// queries still in flight run on undisturbed.
void finalizeRegistration(napi_env env, void* data, void*) {
    auto* registration = static_cast<AbortRegistration*>(data);
    if (EnvState* state = envState(env)) state->registrations.erase(registration);
    delete registration;
}

// Turns `this` into the native object in two steps. A plain object fails to unwrap. An abort
// signal that was used with a query does unwrap, but to an `AbortRegistration`, whose address is
// not in `varnels`, so the cast is never reached.
std::variant<VarnelNative*, BindingError> receiver(napi_env env, napi_value self) {
    void* data = nullptr;
    napi_status status = napi_unwrap(env, self, &data);
    if (status != napi_ok || data == nullptr) {
        return BindingError{status == napi_ok ? napi_invalid_arg : status,
                            "Failed to unwrap exclusive reference of `Varnel` type from napi value"};
    }
    EnvState* state = envState(env);
    if (state == nullptr || state->varnels.count(data) == 0) {
        return BindingError{napi_invalid_arg, "Value is not an instance of class `Varnel`"};
    }
    return static_cast<VarnelNative*>(data);
}

// ---- Values handed to script -------------------------------------------------------------------

const char* phaseText(Phase phase) {
    switch (phase) {
    case Phase::Idle: return "idle";
    case Phase::Scanning: return "scanning";
    case Phase::Replaying: return "replaying";
    case Phase::Watching: return "watching";
    case Phase::Failed: return "failed";
    case Phase::Stopped: return "stopped";
    }
    // Reached when the value matches none of the enumerators.
    return "idle";
}

// The attributes an ordinary assignment would give. A descriptor without these flags would define
// a read-only, hidden property.
constexpr auto kPlain = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);

// The fields are positional: two forms of the name, method, getter, setter, value, attributes,
// data. With `value` set, the three callbacks stay null.
napi_property_descriptor valueProperty(const char* name, napi_value value) {
    return {name, nullptr, nullptr, nullptr, nullptr, value, kPlain, nullptr};
}

// The length is passed explicitly, so a zero byte inside the text does not cut it short.
Fallible makeString(napi_env env, const std::string& text, napi_value* out) {
    return check(napi_create_string_utf8(env, text.data(), text.size(), out), "Failed to create string");
}

// A hit as the worker thread prepares it: the path as text, numbers as doubles.
struct HitRecord {
    // Owned copies, since these are filled on a worker thread and read later on the script thread.
    std::string id, path, name, location;
    double score;
    std::vector<qel::varnel::MatchRange> matches;
    // An empty value leaves the property off the script object altogether.
    std::optional<double> modifiedAt, size;
};

// Paths are bytes; script sees text, each ill-formed sequence as U+FFFD.
std::string pathText(const std::string& bytes) { return qel::text::withReplacements(bytes); }

// Builds the parts first and the object last. `*out` is usable only when no error is returned;
// after a failure it may be unset or half filled.
Fallible makeHit(napi_env env, const HitRecord& hit, napi_value* out) {
    napi_value id, path, name, location, score, matches;
    TRY(makeString(env, hit.id, &id));
    TRY(makeString(env, hit.path, &path));
    TRY(makeString(env, hit.name, &name));
    TRY(makeString(env, hit.location, &location));
    TRY(check(napi_create_double(env, hit.score, &score), "Failed to create number"));
    TRY(check(napi_create_array_with_length(env, hit.matches.size(), &matches), "Failed to create array"));
    // Each range becomes a small object with `from` and `to`, at the same position it has in
    // `hit.matches`.
    for (std::size_t i = 0; i < hit.matches.size(); ++i) {
        napi_value range, from, to;
        TRY(check(napi_create_object(env, &range), "Failed to create object"));
        TRY(check(napi_create_uint32(env, hit.matches[i].from, &from), "Failed to create number"));
        TRY(check(napi_create_uint32(env, hit.matches[i].to, &to), "Failed to create number"));
        napi_property_descriptor props[] = {valueProperty("from", from), valueProperty("to", to)};
        TRY(check(napi_define_properties(env, range, 2, props), "Failed to define properties"));
        if (napi_set_element(env, matches, static_cast<uint32_t>(i), range) != napi_ok) {
            return BindingError{napi_generic_failure, "Failed to set element with index `" + std::to_string(i) + "`"};
        }
    }
    TRY(check(napi_create_object(env, out), "Failed to create object"));
    napi_property_descriptor props[] = {valueProperty("id", id),           valueProperty("path", path),
                                        valueProperty("name", name),       valueProperty("location", location),
                                        valueProperty("score", score),     valueProperty("matches", matches)};
    // The count must equal the number of entries in `props`.
    TRY(check(napi_define_properties(env, *out, 6, props), "Failed to define properties"));
    // Set only when known, so script sees a missing property and not null or zero.
    if (hit.modifiedAt) {
        napi_value v;
        TRY(check(napi_create_double(env, *hit.modifiedAt, &v), "Failed to create number"));
        TRY(check(napi_set_named_property(env, *out, "modifiedAt", v), "Failed to set property"));
    }
    if (hit.size) {
        napi_value v;
        TRY(check(napi_create_double(env, *hit.size, &v), "Failed to create number"));
        TRY(check(napi_set_named_property(env, *out, "size", v), "Failed to set property"));
    }
    return std::nullopt;
}

// Works on a snapshot passed in by the caller, so the parts of one result belong together even
// while the index moves on.
Fallible makeStatus(napi_env env, const IndexStatus& s, napi_value* out) {
    napi_value phase, resumed, scanned, lastEventId, skipped;
    TRY(makeString(env, phaseText(s.phase), &phase));
    TRY(check(napi_get_boolean(env, s.resumed, &resumed), "Failed to create boolean"));
    TRY(check(napi_create_double(env, static_cast<double>(s.scannedFiles), &scanned), "Failed to create number"));
    // Sent as text because a script number is exact for whole numbers only up to 2^53:
    // 9007199254740993 would arrive as 9007199254740992.
    TRY(makeString(env, std::to_string(s.lastEventId), &lastEventId));
    TRY(check(napi_create_array_with_length(env, s.skippedRoots.size(), &skipped), "Failed to create array"));
    for (std::size_t i = 0; i < s.skippedRoots.size(); ++i) {
        napi_value root;
        // Roots are paths and so may hold ill-formed bytes, which `pathText` replaces before the
        // string is made.
        TRY(makeString(env, pathText(s.skippedRoots[i]), &root));
        if (napi_set_element(env, skipped, static_cast<uint32_t>(i), root) != napi_ok) {
            return BindingError{napi_generic_failure, "Failed to set element with index `" + std::to_string(i) + "`"};
        }
    }
    TRY(check(napi_create_object(env, out), "Failed to create object"));
    napi_property_descriptor props[] = {valueProperty("phase", phase), valueProperty("resumed", resumed),
                                        valueProperty("scannedFiles", scanned), valueProperty("lastEventId", lastEventId),
                                        valueProperty("skippedRoots", skipped)};
    TRY(check(napi_define_properties(env, *out, 5, props), "Failed to define properties"));
    // Present only when the index reports an error, so its absence is what script tests for.
    if (s.error) {
        napi_value error;
        TRY(makeString(env, *s.error, &error));
        TRY(check(napi_set_named_property(env, *out, "error", error), "Failed to set property"));
    }
    return std::nullopt;
}

// ---- Async work -------------------------------------------------------------------------------

#ifdef VARNEL_NODE_THREAD_REFUSALS
// The tests' build only: the index's threads named in VARNEL_REFUSE_THREADS (names joined by commas)
// are refused, as a system at its thread limit refuses them. The shipped module has no such hook.
qel::varnel::ThreadStarter threadStarterForTests() {
    const char* listed = std::getenv("VARNEL_REFUSE_THREADS");
    // An unset or empty variable gives an empty starter, with no name refused.
    if (listed == nullptr || *listed == '\0') return {};
    std::set<std::string, std::less<>> refused;
    std::string_view rest = listed;
    // Takes one name per round. "a,b" yields "a" and leaves "b"; no comma is found in "b", so all
    // of it is taken and the rest becomes empty, which ends the loop. Spaces are kept as part of a
    // name.
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        refused.emplace(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // The set is captured by copy, since the starter is called after this function has returned.
    return [refused](std::string name, std::function<void()> body) -> std::optional<qel::concurrency::ThreadHandle> {
        if (refused.count(name) != 0) return std::nullopt;
        return qel::concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
    };
}
#endif

// Progress of a work item. A plain enum, so that its values can be kept in the `int` that a
// `QueryItem` shares with its abort entry.
enum Settlement : int { Pending = 0, Completed = 1, CancelledBeforeRun = 2 };

// One asynchronous call, in two stages. `execute` runs on a worker thread, has no environment and
// must not touch script values; it leaves its outcome in fields. `completeWork` then calls
// `resolve` on the script thread to turn those fields into script values.
struct WorkBase {
    napi_async_work work = nullptr;
    napi_deferred deferred = nullptr;
    int settlement = Pending;
    // Written by `execute` and read in `completeWork`. No lock is needed, because completion runs
    // after `execute` has ended.
    std::optional<BindingError> failure;
    // Virtual because `completeWork` and `queue` delete items through the base pointer.
    virtual ~WorkBase() = default;
    virtual void execute() = 0;
    // Builds the resolution value; a failure rejects instead.
    virtual Fallible resolve(napi_env env, napi_value* out) = 0;
};

// Carries the index from the worker thread that opens it to the script thread that wraps it.
// Whoever holds `opened` last has to release it.
struct OpenItem final : WorkBase {
    std::string directory;
    std::vector<std::string> extensions;
    std::optional<std::string> home;
    std::shared_ptr<IndexHandle> opened;

    // The home directory is the caller's value if one was given, even an empty one, then the
    // `HOME` variable, and otherwise a failure. Nothing is opened before it is known.
    void execute() override {
        std::string homeDir;
        if (home) {
            homeDir = *home;
        } else if (const char* env = std::getenv("HOME")) {
            homeDir = env;
        } else {
            failure = BindingError{napi_generic_failure, "HOME is not set"};
            return;
        }
        qel::varnel::IndexOptions options{qel::varnel::defaultRoots(homeDir), extensions};
        qel::varnel::IndexEnv env = qel::varnel::IndexEnv::system();
#ifdef VARNEL_NODE_THREAD_REFUSALS
        env.startThread = threadStarterForTests();
#endif
        auto result = qel::varnel::openRoots(directory, options, std::move(env));
        // The result holds either an error or the open handle; the error ends up rejecting the
        // promise.
        if (auto* e = std::get_if<VarnelError>(&result)) {
            failure = coreError(*e);
            return;
        }
        opened = std::shared_ptr<IndexHandle>(std::move(std::get<std::unique_ptr<IndexHandle>>(result)));
        // Registered here and not in `resolve`, so that an exit falling between the two stages
        // still finds the index and closes it.
        remember(opened);
    }

    // Creates an empty script object through the class and then attaches the native part to it.
    // Until the handle is moved into `native`, a failure leaves it in `opened`, and the destructor
    // closes it.
    Fallible resolve(napi_env env, napi_value* out) override {
        EnvState* state = envState(env);
        napi_value constructor;
        TRY(check(napi_get_reference_value(env, state->constructor, &constructor), "Failed to get constructor"));
        // `napi_new_instance` calls `construct` before it returns, so the flag covers just that
        // call. It is lowered before the status is checked, so that a failure cannot leave the
        // constructor open to script.
        state->constructing = true;
        napi_status status = napi_new_instance(env, constructor, 0, nullptr, out);
        state->constructing = false;
        TRY(check(status, "Failed to construct class `Varnel`"));
        auto* native = new VarnelNative{std::move(opened)};
        status = napi_wrap(env, *out, native, finalizeVarnel, nullptr, nullptr);
        // Without the wrap no finalizer will ever run for `native`, so it is released by hand.
        if (status != napi_ok) {
            releaseOffThread(std::move(native->handle));
            delete native;
            return BindingError{status, "Failed to wrap native object of class `Varnel`"};
        }
        // Added after the wrap has succeeded, so the set holds only addresses that
        // `finalizeVarnel` will remove again.
        state->varnels.insert(native);
        return std::nullopt;
    }

    // Still holds an index when `resolve` did not run or failed early. This runs on the script
    // thread, hence the detached release.
    ~OpenItem() override { releaseOffThread(std::move(opened)); }
};

struct CloseItem final : WorkBase {
    std::shared_ptr<IndexHandle> handle;
    // Closing can take long, so it happens on the worker thread. The `Varnel` object keeps its own
    // reference: the handle stays valid after the close, and later calls on the object still reach
    // it.
    void execute() override {
        if (auto e = handle->close()) failure = coreError(*e);
    }
    Fallible resolve(napi_env env, napi_value* out) override {
        return check(napi_get_undefined(env, out), "Failed to get undefined");
    }
    // If the script object was collected meanwhile, this is the last reference, and the script
    // thread must not be the one to drop it.
    ~CloseItem() override { releaseOffThread(std::move(handle)); }
};

// Used in two ways: as the queued work, with all fields set, and as an entry in an
// `AbortRegistration`, where just `work` and `abortState` are filled.
struct QueryItem final : WorkBase {
    std::shared_ptr<IndexHandle> handle;
    std::string text;
    std::uint32_t limit = 0;
    std::vector<HitRecord> hits;
    std::shared_ptr<int> abortState;  // shared with the abort registration

    // Does the text repair and number conversion here, so the script thread is left with nothing
    // but creating objects. The hits come from a temporary result, so their strings can be moved
    // out.
    void execute() override {
        for (QueryHit& hit : handle->query(text, limit)) {
            HitRecord r;
            r.id = std::move(hit.id);
            r.path = pathText(hit.path);
            r.name = std::move(hit.name);
            r.location = std::move(hit.location);
            r.score = static_cast<double>(hit.score);
            r.matches = std::move(hit.matches);
            if (hit.modifiedAt) r.modifiedAt = static_cast<double>(*hit.modifiedAt);
            if (hit.size) r.size = static_cast<double>(*hit.size);
            hits.push_back(std::move(r));
        }
    }
    // Keeps the order of the hits. The first one that cannot be built rejects the whole promise;
    // script never gets a partial list.
    Fallible resolve(napi_env env, napi_value* out) override {
        TRY(check(napi_create_array_with_length(env, hits.size(), out), "Failed to create array"));
        for (std::size_t i = 0; i < hits.size(); ++i) {
            napi_value hit;
            TRY(makeHit(env, hits[i], &hit));
            if (napi_set_element(env, *out, static_cast<uint32_t>(i), hit) != napi_ok) {
                return BindingError{napi_generic_failure, "Failed to set element with index `" + std::to_string(i) + "`"};
            }
        }
        return std::nullopt;
    }
    ~QueryItem() override { releaseOffThread(std::move(handle)); }
};

// `data` must be the same `WorkBase*` that `queue` passed in. Casting back to another type would
// break once the base is not at the start of the object.
void executeWork(napi_env, void* data) { static_cast<WorkBase*>(data)->execute(); }

// A pending exception, or an environment that can no longer run script, is left alone, since
// throwing on top of either would not reach the caller. Other failures are thrown.
void rejectWith(napi_env env, napi_deferred deferred, napi_value error) {
    napi_status status = napi_reject_deferred(env, deferred, error);
    if (status != napi_ok && status != napi_pending_exception && status != napi_cannot_run_js) {
        throwError(env, {status, "Reject promise failed"});
    }
}

// Runs on the script thread once per queued item, including cancelled ones. It takes back the
// ownership that `queue` gave up, so the item is freed on return whichever branch is taken.
void completeWork(napi_env env, napi_status status, void* data) {
    std::unique_ptr<WorkBase> item(static_cast<WorkBase*>(data));
    auto* query = dynamic_cast<QueryItem*>(item.get());
    // The work was cancelled before a thread picked it up, so `execute` never ran and there is no
    // result. The rejection has the name "AbortError", which script tests for, and the code
    // "Cancelled".
    if (status == napi_cancelled) {
        napi_value error = makeError(env, {napi_cancelled, "AbortError"});
        napi_value name;
        napi_create_string_utf8(env, "AbortError", NAPI_AUTO_LENGTH, &name);
        napi_set_named_property(env, error, "name", name);
        napi_status rejected = napi_reject_deferred(env, item->deferred, error);
        if (rejected != napi_ok && rejected != napi_pending_exception && rejected != napi_cannot_run_js) {
            throwError(env, {rejected, "Reject AbortError failed"});
        }
    } else if (item->settlement != CancelledBeforeRun) {
        // A failure from `execute` comes first, because `resolve` relies on fields that a failed
        // run has not filled.
        if (item->failure) {
            rejectWith(env, item->deferred, makeError(env, *item->failure));
        } else {
            napi_value value;
            if (auto failed = item->resolve(env, &value)) {
                rejectWith(env, item->deferred, makeError(env, *failed));
            } else if (napi_resolve_deferred(env, item->deferred, value) != napi_ok) {
                throwError(env, {napi_generic_failure, "Resolve promise failed"});
            }
        }
    }
    item->settlement = Completed;
    // Must precede the deletion below. `onAbort` skips entries that are no longer pending, which
    // keeps it from cancelling through a work handle that has been deleted.
    if (query && query->abortState) *query->abortState = Completed;
    if (napi_delete_async_work(env, item->work) != napi_ok) throwError(env, {napi_generic_failure, "Delete async work failed"});
}

// Creates the promise and queues the work; on failure nothing is queued and the item is freed.
std::variant<napi_value, BindingError> queue(napi_env env, std::unique_ptr<WorkBase> item, const char* name) {
    napi_value promise, resource;
    if (auto failed = check(napi_create_promise(env, &item->deferred, &promise), "Failed to create promise")) return *failed;
    napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &resource);
    // `item.get()` is a `WorkBase*`, which is what `executeWork` and `completeWork` cast back to.
    if (auto failed = check(napi_create_async_work(env, nullptr, resource, executeWork, completeWork, item.get(), &item->work),
                            "Failed to create async work")) {
        return *failed;
    }
    // The work never entered the queue, so `completeWork` will not be called. The work handle is
    // deleted here and the item goes with its `unique_ptr`.
    if (auto failed = check(napi_queue_async_work(env, item->work), "Failed to queue async work")) {
        napi_delete_async_work(env, item->work);
        return *failed;
    }
    // From here on `completeWork` owns the item. Releasing earlier would leak it on a failure;
    // keeping it would free it while a worker thread uses it.
    item.release();
    return promise;
}

// ---- Abort signals ----------------------------------------------------------------------------

napi_value onAbort(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    void* data = nullptr;
    if (napi_unwrap(env, self, &data) != napi_ok || data == nullptr) {
        throwError(env, {napi_generic_failure, "Unwrap async_task from AbortSignal failed"});
        return nullptr;
    }
    EnvState* state = envState(env);
    // The signal may have been wrapped by someone else, so the address is checked before the cast.
    if (state->registrations.count(data) == 0) {
        throwError(env, {napi_invalid_arg, "Value is not an AbortSignal"});
        return nullptr;
    }
    auto* registration = static_cast<AbortRegistration*>(data);
    for (auto& item : registration->items) {
        // A query that has finished or was cancelled earlier is passed over, because its work
        // handle may no longer exist.
        if (*item->abortState != Pending) continue;
        *item->abortState = napi_cancel_async_work(env, item->work) == napi_ok ? CancelledBeforeRun : Pending;
    }
    // Finished and cancelled entries are dropped, and the ones still running stay listed.
    std::erase_if(registration->items, [](const std::shared_ptr<QueryItem>& i) { return *i->abortState != Pending; });
    napi_value undefined;
    napi_get_undefined(env, &undefined);
    return undefined;
}

// An object can be wrapped once, so a second query with the same signal finds the first
// registration and adds to it. The signal owns the registration through `finalizeRegistration`.
std::variant<AbortRegistration*, BindingError> registrationOf(napi_env env, napi_value signal) {
    EnvState* state = envState(env);
    void* data = nullptr;
    if (napi_unwrap(env, signal, &data) == napi_ok && data != nullptr) {
        if (state->registrations.count(data) == 0) return BindingError{napi_invalid_arg, "Value is not an AbortSignal"};
        return static_cast<AbortRegistration*>(data);
    }
    // A failed unwrap just means the signal is new here, so an exception it may have left is
    // cleared before going on.
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (pending) {
        napi_value ignored;
        napi_get_and_clear_last_exception(env, &ignored);
    }
    auto* registration = new AbortRegistration();
    napi_status status = napi_wrap(env, signal, registration, finalizeRegistration, nullptr, nullptr);
    // A value that is not an object cannot be wrapped. No finalizer was attached, so the
    // registration is deleted by hand.
    if (status != napi_ok) {
        delete registration;
        return BindingError{status, "Wrap AbortSignal failed"};
    }
    state->registrations.insert(registration);
    return registration;
}

// ---- The class ---------------------------------------------------------------------------------

napi_value construct(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    EnvState* state = envState(env);
    if (state == nullptr || !state->constructing) {
        throwError(env, {napi_generic_failure, "Class contains no `constructor`, can not new it!"});
        return nullptr;
    }
    return self;
}

napi_value openMethod(napi_env env, napi_callback_info info) {
    std::size_t argc = 2;
    napi_value args[2];
    napi_get_cb_info(env, info, &argc, args, nullptr, nullptr);
    // A missing argument is read as undefined, so `open()` fails in `readString` with the usual
    // conversion message.
    if (argc < 2) napi_get_undefined(env, &args[1]);
    if (argc < 1) napi_get_undefined(env, &args[0]);
    // The lambda gives all checks one way out: a returned error is thrown once, at the end. Bad
    // arguments therefore throw at the call itself, while failures of the opening reject the
    // promise.
    auto run = [&]() -> std::variant<napi_value, BindingError> {
        auto item = std::make_unique<OpenItem>();
        auto directory = readString(env, args[0]);
        if (auto* e = std::get_if<BindingError>(&directory)) return *e;
        item->directory = std::get<std::string>(directory);

        napi_value extensions;
        if (auto failed = check(napi_get_named_property(env, args[1], "extensions", &extensions), "Failed to get property")) {
            return *failed;
        }
        napi_valuetype type;
        napi_typeof(env, extensions, &type);
        // Undefined is reported as a missing field. Null passes this test and then fails as
        // something that is not an array.
        if (type == napi_undefined) return BindingError{napi_invalid_arg, "Missing field `extensions`"};
        // Adds the option's name to the message. For the element 5 it reads "Failed to convert
        // JavaScript value `Number 5 ` into String on OpenOptions.extensions".
        auto suffixed = [](BindingError e, const char* field) {
            e.message += field;
            return e;
        };
        uint32_t length = 0;
        if (napi_status s = napi_get_array_length(env, extensions, &length); s != napi_ok) {
            return suffixed({s, "Failed to get Array length"}, " on OpenOptions.extensions");
        }
        for (uint32_t i = 0; i < length; ++i) {
            napi_value element;
            if (napi_status s = napi_get_element(env, extensions, i, &element); s != napi_ok) {
                return suffixed({s, "Failed to get element with index `" + std::to_string(i) + "`"}, " on OpenOptions.extensions");
            }
            auto text = readString(env, element);
            if (auto* e = std::get_if<BindingError>(&text)) return suffixed(*e, " on OpenOptions.extensions");
            item->extensions.push_back(std::get<std::string>(text));
        }

        napi_value home;
        if (auto failed = check(napi_get_named_property(env, args[1], "home", &home), "Failed to get property")) return *failed;
        napi_typeof(env, home, &type);
        // Undefined leaves `home` unset, and `OpenItem::execute` turns to the `HOME` variable.
        // Null is not treated as absent and fails the string conversion.
        if (type != napi_undefined) {
            auto text = readString(env, home);
            if (auto* e = std::get_if<BindingError>(&text)) return suffixed(*e, " on OpenOptions.home");
            item->home = std::get<std::string>(text);
        }
        return queue(env, std::move(item), "varnel.open");
    };
    auto result = run();
    if (auto* e = std::get_if<BindingError>(&result)) {
        throwError(env, *e);
        return nullptr;
    }
    return std::get<napi_value>(result);
}

// A wrong receiver throws at the call; an error from the close itself rejects the returned
// promise.
napi_value closeMethod(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    auto native = receiver(env, self);
    if (auto* e = std::get_if<BindingError>(&native)) {
        throwError(env, *e);
        return nullptr;
    }
    auto item = std::make_unique<CloseItem>();
    // A copy, so the index outlives the script object until the close has finished.
    item->handle = std::get<VarnelNative*>(native)->handle;
    auto result = queue(env, std::move(item), "varnel.close");
    if (auto* e = std::get_if<BindingError>(&result)) {
        throwError(env, *e);
        return nullptr;
    }
    return std::get<napi_value>(result);
}

napi_value queryMethod(napi_env env, napi_callback_info info) {
    std::size_t argc = 3;
    napi_value args[3];
    napi_value self;
    napi_get_cb_info(env, info, &argc, args, &self, nullptr);
    // `argc` now holds the number of arguments really passed. With one argument, slots 1 and 2 are
    // set to undefined; with three or more the loop does nothing.
    for (std::size_t i = argc; i < 3; ++i) napi_get_undefined(env, &args[i]);
    auto run = [&]() -> std::variant<napi_value, BindingError> {
        auto text = readString(env, args[0]);
        if (auto* e = std::get_if<BindingError>(&text)) return *e;
        auto limit = readUint32(env, args[1]);
        if (auto* e = std::get_if<BindingError>(&limit)) return *e;
        napi_valuetype signalType;
        napi_typeof(env, args[2], &signalType);
        AbortRegistration* registration = nullptr;
        // Both undefined and null mean a query that cannot be aborted.
        if (signalType != napi_undefined && signalType != napi_null) {
            auto r = registrationOf(env, args[2]);
            if (auto* e = std::get_if<BindingError>(&r)) return *e;
            registration = std::get<AbortRegistration*>(r);
        }
        // Checked after the arguments, so a call with both a bad argument and a foreign receiver
        // reports the argument.
        auto native = receiver(env, self);
        if (auto* e = std::get_if<BindingError>(&native)) return *e;
        auto owned = std::make_unique<QueryItem>();
        owned->handle = std::get<VarnelNative*>(native)->handle;
        owned->text = std::get<std::string>(text);
        owned->limit = std::get<std::uint32_t>(limit);
        // Shared between the queued item and its abort entry, because the entry can outlive the
        // item and still has to see that it finished.
        owned->abortState = std::make_shared<int>(Pending);
        // Kept for reading the work handle after ownership has moved into `queue`.
        QueryItem* raw = owned.get();
        auto abortState = owned->abortState;
        auto promise = queue(env, std::move(owned), "varnel.query");
        if (std::holds_alternative<BindingError>(promise) || registration == nullptr) return promise;
        // The registration keeps the work handle and the shared settlement state, never the item.
        auto entry = std::make_shared<QueryItem>();
        // `raw` is still alive here even if the query has already run: `completeWork` frees it on
        // the script thread, which is busy in this call.
        entry->work = raw->work;
        entry->abortState = abortState;
        registration->items.push_back(entry);
        napi_value handler;
        if (auto failed = check(napi_create_function(env, "onabort", NAPI_AUTO_LENGTH, onAbort, nullptr, &handler),
                                "Failed to create function")) {
            return *failed;
        }
        // A second query on the same signal puts an equal handler in place of the first. No query
        // is lost by that, since `onAbort` goes through the whole registration.
        if (auto failed = check(napi_set_named_property(env, args[2], "onabort", handler), "Failed to set property")) {
            return *failed;
        }
        return promise;
    };
    auto result = run();
    if (auto* e = std::get_if<BindingError>(&result)) {
        throwError(env, *e);
        return nullptr;
    }
    return std::get<napi_value>(result);
}

napi_value startMethod(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    auto native = receiver(env, self);
    if (auto* e = std::get_if<BindingError>(&native)) {
        throwError(env, *e);
        return nullptr;
    }
    // Called directly on the script thread, so an error is thrown and no promise is involved.
    if (auto failed = std::get<VarnelNative*>(native)->handle->start()) {
        throwError(env, coreError(*failed));
        return nullptr;
    }
    napi_value undefined;
    napi_get_undefined(env, &undefined);
    return undefined;
}

napi_value statusMethod(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    auto native = receiver(env, self);
    if (auto* e = std::get_if<BindingError>(&native)) {
        throwError(env, *e);
        return nullptr;
    }
    napi_value out;
    // The status is taken once and turned into a script object in the same call.
    if (auto failed = makeStatus(env, std::get<VarnelNative*>(native)->handle->status(), &out)) {
        throwError(env, *failed);
        return nullptr;
    }
    return out;
}

// Runs when the environment is torn down and its instance data is released.
void finalizeEnvState(napi_env, void* data, void*) { delete static_cast<EnvState*>(data); }

// Sets up one environment. The instance data comes first, since the class callbacks and finalizers
// look it up; the class reference is stored before `exports` is returned, so `open` cannot be
// called without it.
napi_value init(napi_env env, napi_value exports) {
    auto* state = new EnvState();
    napi_set_instance_data(env, state, finalizeEnvState, nullptr);
    napi_add_env_cleanup_hook(env, closeAllAtExit, nullptr);
    closeOnProcessExit(env);

    napi_value phase;
    napi_create_object(env, &phase);
    // `keys` and `values` pair up by position, and the values must stay equal to the strings from
    // `phaseText`. A new phase needs an entry in both, a larger count below and a case there.
    const char* keys[] = {"Idle", "Scanning", "Replaying", "Watching", "Failed", "Stopped"};
    const char* values[] = {"idle", "scanning", "replaying", "watching", "failed", "stopped"};
    napi_property_descriptor phaseProps[6];
    for (int i = 0; i < 6; ++i) {
        napi_value v;
        napi_create_string_utf8(env, values[i], NAPI_AUTO_LENGTH, &v);
        phaseProps[i] = valueProperty(keys[i], v);
    }
    napi_define_properties(env, phase, 6, phaseProps);
    napi_set_named_property(env, exports, "Phase", phase);

    // Instance methods go on the prototype as plain functions: a class method would carry a receiver
    // signature, and the runtime would refuse a foreign receiver before our own check could name it.
    napi_property_descriptor statics[] = {
        {"open", nullptr, openMethod, nullptr, nullptr, nullptr, napi_static, nullptr},
    };
    napi_value cls;
    // Defines just the static `open`. The instance methods are added to the prototype below.
    napi_define_class(env, "Varnel", NAPI_AUTO_LENGTH, construct, nullptr, 1, statics, &cls);
    napi_value prototype;
    napi_get_named_property(env, cls, "prototype", &prototype);
    struct Method {
        const char* name;
        napi_callback callback;
    } instance[] = {{"close", closeMethod}, {"query", queryMethod}, {"start", startMethod}, {"status", statusMethod}};
    // Each callback is shared by all instances and finds its index through `receiver`.
    for (const Method& m : instance) {
        napi_value fn;
        napi_create_function(env, m.name, NAPI_AUTO_LENGTH, m.callback, nullptr, &fn);
        napi_property_descriptor prop = valueProperty(m.name, fn);
        napi_define_properties(env, prototype, 1, &prop);
    }
    // The initial count of 1 makes the reference strong, so the class stays alive even if script
    // drops it from the exports.
    napi_create_reference(env, cls, 1, &state->constructor);
    napi_set_named_property(env, exports, "Varnel", cls);
    return exports;
}

}  // namespace

// The macro declares the module's entry point and supplies `env` and `exports`. It stands outside
// the unnamed namespace because the runtime has to find the symbol when it loads the module.
NAPI_MODULE_INIT() { return init(env, exports); }
