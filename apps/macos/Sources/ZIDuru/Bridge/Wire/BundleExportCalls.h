/*
 * Describes two results as unions of small records, each read and written through a codec built
 * from its members() table. A literal member in every alternative tells the alternatives apart,
 * and unionInfo() names that member. The literal is not stored: the alternative held in the
 * variant already says which it is.
 */
#pragma once
// The outcome of a diagnostics export (saved as an archive, or cancelled) and of restarting the local
// agent service (restarted, or not with a reason code and a summary).

#include <cstdint>
#include <string>
#include <variant>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/json/Record.h"

namespace qel {

struct DiagnosticsExportBundleResult {
    struct Saved {
        std::string fileName;
        std::int64_t archiveBytes;
        std::int64_t omittedFileCount;
        static constexpr auto members() {
            using namespace json::decl;
            // An archive has at least one byte, while the count of omitted files may be 0.
            return table(literal("outcome", "saved"), field<&Saved::fileName>("fileName", Text{1, 255}),
                         field<&Saved::archiveBytes>("archiveBytes", Int{1, json::kMaxInt}),
                         field<&Saved::omittedFileCount>("omittedFileCount", bridge_rules::kCount));
        }
    };
    struct Cancelled {
        static constexpr auto members() { return json::decl::table(json::decl::literal("outcome", "cancelled")); }
    };
    // Each alternative must carry the "outcome" literal named below, with a text of its own.
    std::variant<Saved, Cancelled> value;
    static constexpr json::UnionInfo unionInfo() { return {"DiagnosticsExportBundleResult", "outcome"}; }
};

struct DiagnosticsRestartServiceResult {
    struct NotOk {
        std::string reasonCode;
        std::string summary;
        static constexpr auto members() {
            using namespace json::decl;
            // The pattern allows one letter and up to 95 more characters, 96 in all, the same as
            // the length bound; change both together.
            return table(literal("ok", false),
                         field<&NotOk::reasonCode>("reasonCode", Text{1, 96, "^[a-z][a-z0-9_.-]{0,95}$"}),
                         field<&NotOk::summary>("summary", Text{0, 240}));
        }
    };
    struct Ok {
        static constexpr auto members() { return json::decl::table(json::decl::literal("ok", true)); }
    };
    // NotOk comes first, so index 0 is the failure; prefer access by type.
    std::variant<NotOk, Ok> value;
    static constexpr json::UnionInfo unionInfo() { return {"DiagnosticsRestartServiceResult", "ok"}; }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::DiagnosticsExportBundleResult>;
extern template struct qel::json::Codec<qel::DiagnosticsExportBundleResult::Saved>;
extern template struct qel::json::Codec<qel::DiagnosticsExportBundleResult::Cancelled>;
extern template struct qel::json::Codec<qel::DiagnosticsRestartServiceResult>;
extern template struct qel::json::Codec<qel::DiagnosticsRestartServiceResult::NotOk>;
extern template struct qel::json::Codec<qel::DiagnosticsRestartServiceResult::Ok>;
