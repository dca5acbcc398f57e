#pragma once
// Whether to restart the agent service after an exit nobody asked for: a back-off that doubles from
// 0.5 s up to 15 s, reset by a run of at least 60 s, and a breaker that gives up at the third exit
// inside 300 s. Time comes only from the policy's own clock; durations are exact.

#include <algorithm>
#include <variant>
#include <vector>

#include "platform/time/Duration.h"

namespace qel {

namespace SupervisorLimits {
inline constexpr time::Duration backoffStart = time::Duration::milliseconds(500);
inline constexpr time::Duration backoffMax = time::Duration::seconds(15);
inline constexpr time::Duration healthyUptime = time::Duration::seconds(60);
inline constexpr time::Duration breakerWindow = time::Duration::seconds(300);
inline constexpr std::size_t breakerExits = 3;
}  // namespace SupervisorLimits

struct SupervisorDecision {
    struct Restart {
        time::Duration after;
        friend bool operator==(const Restart&, const Restart&) = default;
    };
    struct GiveUp {
        friend bool operator==(const GiveUp&, const GiveUp&) = default;
    };
    std::variant<Restart, GiveUp> value;
    friend bool operator==(const SupervisorDecision&, const SupervisorDecision&) = default;
};

template <time::MonotonicClock C>
struct SupervisorPolicy {
    C clock;

    explicit SupervisorPolicy(C c) : clock(std::move(c)) {}

    void serviceBecameLive() {
        live_ = true;
        liveSince_ = clock.now();
    }

    SupervisorDecision unexpectedExit() {
        const time::Uptime now = clock.now();
        if (live_ && now - liveSince_ >= SupervisorLimits::healthyUptime) attempt_ = 0;
        live_ = false;
        std::erase_if(exits_, [&](time::Uptime at) { return !(now - at < SupervisorLimits::breakerWindow); });
        exits_.push_back(now);
        if (exits_.size() >= SupervisorLimits::breakerExits) return {SupervisorDecision::GiveUp{}};
        const int k = std::min(attempt_, 30);
        const time::Duration delay =
            k < 0 ? time::Duration::zero()
                  : std::min(SupervisorLimits::backoffStart * (std::int64_t{1} << k), SupervisorLimits::backoffMax);
        ++attempt_;
        return {SupervisorDecision::Restart{delay}};
    }

    void reset() {
        exits_.clear();
        attempt_ = 0;
        live_ = false;
    }

private:
    std::vector<time::Uptime> exits_;  // oldest first
    int attempt_ = 0;
    bool live_ = false;  // liveSince_ holds the instant the service last became live
    time::Uptime liveSince_{};
};

}  // namespace qel
