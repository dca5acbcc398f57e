/*
 * Holds the explicit instantiations of the record codecs, which the extern declarations in the
 * catalogue header rely on at link time, and converts stored accent text to a colour on request.
 */
#include "Records/WidgetCatalog.h"

#include "Model/WidgetAccent.h"

namespace qel {

template struct json::Codec<WidgetEntry>;
template struct json::Codec<WidgetTimeline>;
template struct json::Codec<WidgetDecl>;
template struct json::Codec<WidgetCatalogApp>;
template struct json::Codec<WidgetLauncherApp>;
template struct json::Codec<WidgetSnapshot>;
template struct json::Codec<WidgetInstance>;
template struct json::Codec<WidgetSync>;
template struct json::Codec<WidgetInstancesRequest>;
template struct json::Codec<WidgetCatalogFile>;
template struct json::Codec<WidgetLauncherFile>;

// The record's pattern tolerates one final line feed, but the parser wants exactly seven bytes, so
// such text gives nothing here.
std::optional<WidgetAccent> WidgetCatalogApp::accent() const {
    return accentColor ? WidgetAccent::fromHex(*accentColor) : std::nullopt;
}

std::optional<WidgetAccent> WidgetLauncherApp::accent() const {
    return accentColor ? WidgetAccent::fromHex(*accentColor) : std::nullopt;
}

}  // namespace qel
