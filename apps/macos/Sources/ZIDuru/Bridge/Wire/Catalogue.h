#pragma once
// A catalogue: a table of rows (method, alternative, record) from which a case enumeration, the wire
// name of each case, lookup by method, decoding of a case's record and a union over the table's records
// all derive. The bridge's calls, posts and events (BridgeCatalogue.h) and a user app's calls and posts
// (UserApps/Wire/UserAppMessage.h) are such tables.
//
// Declaring one: the table as a macro of rows, `enum class Case : std::uint8_t { TABLE(QEL_CATALOGUE_CASE) };`,
// a `QEL_CATALOGUE_ROW(Case, method, alternative, Record)` per row inside namespace bridge_catalogue and
// `kCountOf<Case>`; the .cpp that owns the table includes CatalogueDefinitions.h and instantiates it
// there with QEL_CATALOGUE_INSTANTIATE(Case). The union's copies, moves, equality and decoding are
// compiled there only, so a file that merely holds one does not compile a variant of every record.

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/json/Record.h"

#define QEL_CATALOGUE_CASE(method, alternative, Record) alternative,
#define QEL_CATALOGUE_COUNT(method, alternative, Record) +1
#define QEL_CATALOGUE_ROW(Enum, wire, alternative, Rec)        \
    template <>                                                \
    struct Row<Enum::alternative> {                            \
        using Record = ::qel::Rec;                             \
        static constexpr std::string_view method = wire;       \
        static constexpr std::string_view name = #alternative; \
    };

namespace qel {

enum class NativeEventCase : std::uint8_t;

namespace bridge_catalogue {

// One row: its wire name and its record.
template <auto Case>
struct Row;

// The number of rows of a table, by its case enumeration.
template <class Case>
inline constexpr std::size_t kCountOf = 0;

// The "type" every message of a table carries beside its "method" and "params", for a table whose
// union is itself a record union read and written whole as {"type","method","params"} (a user app's
// calls and posts). Empty, the default: the union is read and written by hand around its record.
template <class Case>
inline constexpr std::string_view kMessageType{};

// One alternative of a union: the row's record. Alternatives of distinct rows are distinct types even
// when their records are the same (NativeEmpty), so two rows are never equal.
template <auto Case>
struct Alternative {
    typename Row<Case>::Record record;
    friend bool operator==(const Alternative& a, const Alternative& b) { return a.record == b.record; }

    static constexpr auto members()
        requires(!kMessageType<decltype(Case)>.empty())
    {
        using namespace json::decl;
        return table(literal("type", kMessageType<decltype(Case)>), literal("method", Row<Case>::method),
                     field<&Alternative::record>("params"));
    }
};

template <class Case, std::size_t... I>
std::variant<Alternative<static_cast<Case>(I)>...> variantOf(std::index_sequence<I...>);
template <class Case>
using Variant = decltype(variantOf<Case>(std::make_index_sequence<kCountOf<Case>>{}));

// The wire name of a case, and the case of a wire name (exact comparison).
template <class Case>
std::string_view methodOf(Case c);
template <class Case>
std::optional<Case> caseOf(std::string_view method);

// A union over one table. Its special members and equality are defined where the table is instantiated.
template <class CaseT>
struct Union {
    using Case = CaseT;
    template <Case C>
    using Record = typename Row<C>::Record;
    static constexpr std::size_t count = kCountOf<Case>;

    Variant<Case> value;

    // A message table's union is chosen by its "method": a method of another table is unknown here.
    static constexpr json::UnionInfo unionInfo()
        requires(!kMessageType<Case>.empty())
    {
        return json::UnionInfo{"method", "method"}.unknownAtMember("Unknown method {tag}.");
    }

    Union();
    explicit Union(Variant<Case>&& v);
    Union(const Union& other);
    Union(Union&& other) noexcept;
    Union& operator=(const Union& other);
    Union& operator=(Union&& other) noexcept;
    ~Union();

    template <Case C>
    static Union make(Record<C> record) {
        Alternative<C> alternative{std::move(record)};
        return fromAlternative(static_cast<std::size_t>(C), &alternative);
    }
    // Moves `alternative`, the Alternative of row `index`, into a new union.
    static Union fromAlternative(std::size_t index, void* alternative);
    Case kind() const { return static_cast<Case>(value.index()); }
    // The wire name: never fails, never looks at the record.
    std::string_view name() const { return methodOf(kind()); }
    // The record when the value is that case.
    template <Case C>
    const Record<C>* get() const {
        const auto* alternative = std::get_if<static_cast<std::size_t>(C)>(&value);
        return alternative == nullptr ? nullptr : &alternative->record;
    }
    // The outbox's key for the latest event of a kind: the wire name, or "userApp.state:" and the app id
    // for a user app's state (one latest state per app).
    std::string stateKey() const
        requires std::same_as<Case, NativeEventCase>;
    bool operator==(const Union& other) const;
};

// The record of case `c` read strictly from `v` (failures at `path`).
template <class Case>
Union<Case> decodeRecord(Case c, json::Value v, const json::Path& path);
// The record's own encoding.
template <class Case>
void encodeRecord(const Union<Case>& u, json::Writer& w);

}  // namespace bridge_catalogue
}  // namespace qel
