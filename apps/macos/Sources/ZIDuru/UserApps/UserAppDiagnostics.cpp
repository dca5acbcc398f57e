/*
 * Shortens page errors to a bounded size, admits them to a rate-limited buffer and builds the page
 * script that reports them. The buffer keeps two kinds of state: pending entries and the refusal
 * count, which each drain resets, and admission times, which outlive a drain so that frequent
 * draining cannot raise the limit per minute. Callers must pass append times that do not go
 * backwards, since expiry looks only at the oldest admission.
 */
#include "UserApps/UserAppDiagnostics.h"

#include <chrono>

#include "platform/json/Writer.h"
#include "platform/text/Characters.h"

namespace qel {

template struct json::Codec<UserAppDiagnostic>;

UserAppDiagnostic UserAppDiagnostic::make(Kind kind, std::string_view message, const std::optional<std::string>& stack,
                                          std::int64_t version, time::Instant at) {
    UserAppDiagnostic d;
    d.kind = kind;
    d.message = text::clipGraphemes(message, maxMessage);
    // A missing stack stays absent instead of becoming an empty string, and repeats treats those
    // two as different.
    if (stack) d.stack = text::clipGraphemes(*stack, maxStack);
    d.version = version;
    // The wire timestamp without its milliseconds: whole seconds, floored.
    const std::string stamp = time::wireTimestamp(at);
    // For example, 2026-01-02T03:04:05.678Z is cut at the dot to 2026-01-02T03:04:05 and gets its
    // Z back. The cut relies on the stamp having a fraction.
    d.at = stamp.substr(0, stamp.find('.')) + "Z";
    return d;
}

bool UserAppDiagnostic::repeats(const UserAppDiagnostic& other) const {
    return kind == other.kind && message == other.message && stack == other.stack && version == other.version;
}

// The order of steps matters: old admissions expire first, then repeats are discarded without
// being counted, and only then do the limits apply. An admission exactly 60 seconds old no longer
// counts.
bool UserAppDiagnosticBuffer::append(UserAppDiagnostic diagnostic, BootInstant now) {
    while (!accepted_.empty() && now - accepted_.front() >= std::chrono::seconds(60)) accepted_.pop_front();
    // Only the newest pending entry is compared, so A, B, A keeps all three. After a drain nothing
    // is pending, and the same error is admitted again.
    if (!pending_.empty() && diagnostic.repeats(pending_.back())) return false;
    // Either limit refuses. With 20 pending, the next distinct error is refused even if the minute
    // has room; after three full batches within a minute, errors are refused until the oldest
    // admission expires.
    if (accepted_.size() >= maxPerMinute || pending_.size() >= maxBatch) {
        ++dropped_;
        return false;
    }
    accepted_.push_back(now);
    pending_.push_back(std::move(diagnostic));
    return true;
}

std::vector<UserAppDiagnostic> UserAppDiagnosticBuffer::drain(std::int64_t version, time::Instant at) {
    std::vector<UserAppDiagnostic> batch = std::move(pending_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly before reuse.
    pending_.clear();
    if (dropped_ > 0) {
        // The summary bypasses append and so uses up neither limit. With 20 pending and 3 refused,
        // the batch has 21 entries and the last one reads "3 more errors were not recorded."
        batch.push_back(UserAppDiagnostic::make(UserAppErrorKind::console,
                                                std::to_string(dropped_) + " more errors were not recorded.",
                                                std::nullopt, version, at));
    }
    dropped_ = 0;
    return batch;
}

namespace UserAppErrorCapture {

namespace {

// The script is split where the handler name goes, between the brackets of handlers[...]. Without
// that handler it returns before installing anything. It sends at most 200 reports per script run
// and cuts text by UTF-16 units before posting. The console.error wrapper still calls the original
// with the page's own arguments.
constexpr std::string_view kBefore = R"JS((function () {
  "use strict";
  var handler;
  try {
    var handlers = window.webkit && window.webkit.messageHandlers;
    handler = handlers && handlers[)JS";

// Every step that touches a page value is guarded: a getter, toJSON or toString of the page may throw,
// and a report must never break the page or keep its console from writing.
constexpr std::string_view kAfter = R"JS(];
  } catch (e) {}
  if (!handler) return;
  var UNPRINTABLE = "[value that cannot be shown as text]";
  function plain(value) {
    try {
      return String(value);
    } catch (e) {
      return UNPRINTABLE;
    }
  }
  function text(value) {
    try {
      if (typeof value === "string") return value;
      if (value instanceof Error) return value.stack ? plain(value.stack) : plain(value);
      var json = JSON.stringify(value);
      return typeof json === "string" ? json : plain(value);
    } catch (e) {
      return plain(value);
    }
  }
  function field(value, name) {
    try {
      return value !== undefined && value !== null ? value[name] : undefined;
    } catch (e) {
      return undefined;
    }
  }
  function post(method, params) {
    try {
      var result = handler.postMessage({ type: "post", method: method, params: params });
      if (result && typeof result.then === "function") result.then(undefined, function () {});
    } catch (e) {}
  }
  window.addEventListener("load", function () { post("app.ready", {}); }, { once: true });
  var reports = 0;
  function report(kind, message, stack) {
    reports += 1;
    if (reports > 200) return;
    var params = { kind: kind, message: text(message).slice(0, 4000) };
    if (stack !== undefined && stack !== null) {
      var trace = text(stack);
      if (trace) params.stack = trace.slice(0, 16000);
    }
    post("app.error", params);
  }
  window.addEventListener("error", function (event) {
    try {
      report("error", field(event, "message") || "Script error", field(field(event, "error"), "stack"));
    } catch (e) {}
  });
  window.addEventListener("unhandledrejection", function (event) {
    try {
      var reason = field(event, "reason");
      var message = field(reason, "message");
      report("unhandledrejection", message !== undefined && message !== null ? message : reason, field(reason, "stack"));
    } catch (e) {}
  });
  var original = typeof console === "undefined" ? undefined : field(console, "error");
  if (typeof original !== "function") return;
  console.error = function () {
    try {
      var parts = [];
      for (var i = 0; i < arguments.length; i++) parts.push(text(arguments[i]));
      report("console", parts.join(" "));
    } catch (e) {}
    return original.apply(this, arguments);
  };
})();
)JS";

}  // namespace

std::string script(std::string_view messageHandler) {
    std::string literal;
    // The quoted literal brings its own quotation marks, so a name such as errors yields
    // handlers["errors"].
    json::appendQuoted(literal, messageHandler, json::Slash::escaped);
    return std::string(kBefore) + literal + std::string(kAfter);
}

}  // namespace UserAppErrorCapture

}  // namespace qel
