#pragma once
// What the widgets extension needs of the system's widget host, as plain values: the host's families
// (the model's three plus families the model has none for), the request context, rendering modes and
// colour schemes, and timelines with their reload policies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Records/WidgetEnums.h"
#include "Style/RenderEnvironment.h"
#include "platform/time/Time.h"

namespace qel::widgets {

std::optional<HostFamily> hostFamilyNamed(std::string_view name);
std::string_view hostFamilyName(HostFamily family);

struct WidgetContext {
    HostFamily family = HostFamily::systemSmall;
    bool isPreview = false;
    RenderingMode renderingMode = RenderingMode::fullColor;
    ColorScheme colorScheme = ColorScheme::light;
};

struct ReloadPolicy {
    enum class Kind { never, atEnd, after };
    Kind kind = Kind::never;
    time::Instant date{};  // after only
    static ReloadPolicy never() { return {Kind::never, {}}; }
    static ReloadPolicy atEnd() { return {Kind::atEnd, {}}; }
    static ReloadPolicy after(time::Instant date) { return {Kind::after, date}; }
    friend bool operator==(const ReloadPolicy&, const ReloadPolicy&) = default;
};

template <class Entry>
struct Timeline {
    std::vector<Entry> entries;
    ReloadPolicy policy;
};

// The extension's default string table: English texts of the "widget." and "launcher." keys; an
// unknown key reads as itself.
std::string localized(std::string_view key);

}  // namespace qel::widgets
