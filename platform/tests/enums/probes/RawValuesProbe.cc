// Compiled by ctest, not linked into a test binary: each QEL_PROBE value is one way a raw-value table
// can disagree with its enumeration, which must stop the build; QEL_PROBE=0 has no mistake and must build.

#include <string_view>

#include "platform/enums/RawValues.h"

namespace probe {

#define PROBE_MODES(X) X(screenshot, "screenshot") X(record, "record") X(window, "window")
#define PROBE_MODES_SHORT(X) X(screenshot, "screenshot") X(record, "record")
#define PROBE_MODES_LONG(X) X(screenshot, "screenshot") X(record, "record") X(window, "window") X(area, "area")
#define PROBE_MODES_SWAPPED(X) X(screenshot, "screenshot") X(window, "window") X(record, "record")

// One list, as the tables declare them.
enum class Mode { PROBE_MODES(QEL_RAW_CASE) };

// The same cases declared on their own, with a table of explicit entries.
enum class Side { leading, trailing, both };

}  // namespace probe

template <>
struct qel::RawValues<probe::Mode> {
#if QEL_PROBE == 1
    QEL_RAW_MEMBERS(probe::Mode, "Mode", PROBE_MODES_SHORT)
#elif QEL_PROBE == 2
    QEL_RAW_MEMBERS(probe::Mode, "Mode", PROBE_MODES_LONG)
#elif QEL_PROBE == 3
    QEL_RAW_MEMBERS(probe::Mode, "Mode", PROBE_MODES_SWAPPED)
#else
    QEL_RAW_MEMBERS(probe::Mode, "Mode", PROBE_MODES)
#endif
};

template <>
struct qel::RawValues<probe::Side> {
    using E = probe::Side;
#if QEL_PROBE == 4
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::leading, "leading"}, {E::trailing, "trailing"}});
#else
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::leading, "leading"}, {E::trailing, "trailing"}, {E::both, "both"}});
#endif
};

static_assert(qel::rawValue(probe::Mode::window) == "window");
static_assert(qel::fromRawValue<probe::Mode>("record") == probe::Mode::record);
static_assert(qel::allCases<probe::Side>().size() == 3);
static_assert(qel::rawValue(probe::Side::both) == "both");
