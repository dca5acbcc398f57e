#pragma once
// Errors of user-app pages, kept without letting a broken page flood the shell: immediate repeats are
// dropped, at most 60 admissions per rolling minute and 20 between two drains, refusals counted and
// summarized at the drain. And the page script that catches the errors and posts them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Service/BootClock.h"
#include "UserApps/Wire/UserAppRecords.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

struct UserAppDiagnostic {
    using Kind = UserAppErrorKind;
    static constexpr std::size_t maxMessage = 4000;  // characters (grapheme clusters)
    static constexpr std::size_t maxStack = 16000;

    Kind kind = Kind::error;
    std::string message;
    std::optional<std::string> stack;
    std::int64_t version = 0;
    std::string at;  // ISO 8601, UTC, whole seconds

    // Clips message and stack to whole characters; `at` as 2026-01-02T03:04:05Z.
    static UserAppDiagnostic make(Kind kind, std::string_view message, const std::optional<std::string>& stack,
                                  std::int64_t version, time::Instant at);
    // Same kind, message, stack and version; `at` is not compared.
    bool repeats(const UserAppDiagnostic& other) const;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = UserAppDiagnostic;
        return table(field<&R::kind>("kind"), field<&R::message>("message"), optionalOrNull<&R::stack>("stack"),
                     field<&R::version>("version"), field<&R::at>("at"));
    }
};
extern template struct json::Codec<UserAppDiagnostic>;

class UserAppDiagnosticBuffer {
public:
    static constexpr std::size_t maxBatch = 20;
    static constexpr std::size_t maxPerMinute = 60;

    bool isEmpty() const { return pending_.empty() && dropped_ == 0; }
    // Whether the entry was admitted.
    bool append(UserAppDiagnostic diagnostic, BootInstant now);
    // The pending entries and, when some were refused, one summary entry; the rolling minute goes on.
    std::vector<UserAppDiagnostic> drain(std::int64_t version, time::Instant at);

    const std::vector<UserAppDiagnostic>& pending() const { return pending_; }
    std::int64_t dropped() const { return dropped_; }

private:
    std::vector<UserAppDiagnostic> pending_;
    std::deque<BootInstant> accepted_;
    std::int64_t dropped_ = 0;
};

namespace UserAppErrorCapture {

// The page script, posting to the named handler (inserted as a JSON string, "/" as "\/").
std::string script(std::string_view messageHandler);

}  // namespace UserAppErrorCapture

}  // namespace qel
