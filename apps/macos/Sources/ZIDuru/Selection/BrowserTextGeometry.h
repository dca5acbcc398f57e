#pragma once
// The browsers the shell arms before it reads text geometry there, and the per-process leases of that
// arming: until when each process is wanted armed and whether the shell confirmed it armed it. Expiring
// leases hands back the confirmed processes, for the shell to undo its arming. Times are the caller's
// (any ordered value).

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/Duration.h"

namespace qel::BrowserTextGeometry {

inline constexpr std::string_view browsers[] = {
    "com.google.Chrome",          "com.google.Chrome.beta",     "com.google.Chrome.dev",
    "com.google.Chrome.canary",   "org.chromium.Chromium",      "com.microsoft.edgemac",
    "com.microsoft.edgemac.Beta", "com.microsoft.edgemac.Dev",  "com.microsoft.edgemac.Canary",
    "com.brave.Browser",          "com.vivaldi.Vivaldi",        "com.operasoftware.Opera",
    "company.thebrowser.Browser", "company.thebrowser.dia",     "at.studio.AsideBrowser",
};
inline constexpr time::Duration lease = time::Duration::seconds(60);
inline constexpr time::Duration linger = time::Duration::seconds(1);

// Exact, case-sensitive.
bool arms(const std::optional<std::string>& bundleId);

template <class Time>
    requires std::totally_ordered<Time>
class Leases {
public:
    struct Lease {
        Time until;
        bool owned = false;
        friend bool operator==(const Lease&, const Lease&) = default;
    };

    // True when a new lease was made; a request never shortens a lease.
    bool request(std::int32_t pid, Time until) {
        const auto [it, made] = leases_.try_emplace(pid, Lease{until, false});
        if (!made && it->second.until < until) it->second.until = until;
        return made;
    }
    bool confirm(std::int32_t pid) {
        const auto it = leases_.find(pid);
        if (it == leases_.end()) return false;
        it->second.owned = true;
        return true;
    }
    // Shortening never lengthens.
    void shorten(std::int32_t pid, Time to) {
        const auto it = leases_.find(pid);
        if (it != leases_.end() && to < it->second.until) it->second.until = to;
    }
    // Removes every lease ending at or before `now`; answers the owned ones, ascending.
    std::vector<std::int32_t> expire(const Time& now) {
        std::vector<std::int32_t> owned;
        for (auto it = leases_.begin(); it != leases_.end();) {
            if (it->second.until <= now) {
                if (it->second.owned) owned.push_back(it->first);
                it = leases_.erase(it);
            } else {
                ++it;
            }
        }
        return owned;  // the map keeps pids ascending
    }
    std::vector<std::int32_t> expireAll() {
        std::vector<std::int32_t> owned;
        for (const auto& [pid, l] : leases_) {
            if (l.owned) owned.push_back(pid);
        }
        leases_.clear();
        return owned;
    }
    std::optional<Time> nextExpiry() const {
        std::optional<Time> earliest;
        for (const auto& [pid, l] : leases_) {
            if (!earliest || l.until < *earliest) earliest = l.until;
        }
        return earliest;
    }
    const std::map<std::int32_t, Lease>& leases() const { return leases_; }
    friend bool operator==(const Leases&, const Leases&) = default;

private:
    std::map<std::int32_t, Lease> leases_;
};

}  // namespace qel::BrowserTextGeometry
