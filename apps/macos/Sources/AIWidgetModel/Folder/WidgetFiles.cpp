/*
 * Builds the paths of the widgets folder and reads its files into checked records. The JSON
 * readers share readRecord, which does the bounded read, the parse and the decode; readSnapshot
 * adds a depth check on the result. Icons are not JSON, so readIcon does its own bounded read and
 * acceptance test.
 */
#include "Folder/WidgetFiles.h"

#include "Folder/BoundedRead.h"
#include "Folder/BundleInfo.h"
#include "Model/WidgetLauncherLayout.h"

namespace qel {

namespace {

// The cap is checked before parsing, so an oversized file is refused as invalid without being
// decoded. A parse error and a record that does not decode end in the same catch, and callers
// cannot tell them apart.
template <class T>
WidgetFiles::Read<T> readRecord(const std::string& path, std::size_t cap) {
    auto file = widget_files::readRegularFile(path, cap);
    if (file.status == widget_files::BoundedRead::Status::missing) return WidgetFiles::ReadFailure::missing;
    if (file.status == widget_files::BoundedRead::Status::tooLarge) return WidgetFiles::ReadFailure::invalid;
    try {
        // The parser keeps its own padded copy: the bytes as read are given back before the records are
        // built, so a catalog at its cap does not hold both at the peak.
        json::PooledParser parser;
        const json::Value root = parser->parse(file.bytes);
        // Swapping with an empty string gives the memory back at once, where clear() could keep
        // the capacity. The parser must stay alive until decodeValue returns, since root is read
        // from it.
        std::string().swap(file.bytes);
        json::Path path;
        return json::decodeValue<T>(root, path);
    } catch (const json::DecodingError&) {
        return WidgetFiles::ReadFailure::invalid;
    }
}

}  // namespace

WidgetFiles WidgetFiles::forHost(std::string_view hostBundleId) {
    return at(widget_files::homeFolder() + "/Library/Application Support/" + std::string(hostBundleId) + "/widgets");
}

// The identifier becomes one folder name in the path, so a "/" would make it name a nested folder
// instead.
std::optional<WidgetFiles> WidgetFiles::forBundle(const BundleInfo& info) {
    auto id = info.string(hostBundleIdKey);
    if (!id || id->empty() || id->find('/') != std::string::npos) return std::nullopt;
    return forHost(*id);
}

std::optional<WidgetFiles> WidgetFiles::forMainBundle() { return forBundle(BundleInfo::main()); }

// App "notes" and widget "today" give snapshots/notes.today.<family>.json, with the raw value of
// the family.
std::string WidgetFiles::snapshotURL(std::string_view appId, std::string_view widgetId, WidgetFamily family) const {
    return snapshotsURL() + "/" + std::string(appId) + "." + std::string(widgetId) + "." +
           std::string(rawValue(family)) + ".json";
}

std::string WidgetFiles::imageURL(std::string_view appId, std::string_view src) const {
    return imagesURL() + "/" + std::string(appId) + "/" + std::string(src);
}

std::string WidgetFiles::iconURL(std::string_view appId) const {
    return iconsURL() + "/" + std::string(appId) + ".svg";
}

WidgetFiles::Read<WidgetCatalogFile> WidgetFiles::readCatalog() const {
    return readRecord<WidgetCatalogFile>(catalogURL(), catalogMaxBytes);
}

WidgetFiles::Read<WidgetSnapshot> WidgetFiles::readSnapshot(std::string_view appId, std::string_view widgetId,
                                                             WidgetFamily family) const {
    auto read = readRecord<WidgetSnapshot>(snapshotURL(appId, widgetId, family),
                                           static_cast<std::size_t>(WidgetContract::snapshotMaxBytes));
    // A failed read skips this check and is returned as it came. One entry that is too deep
    // refuses the whole snapshot, even if the others are fine.
    if (const auto* snapshot = std::get_if<WidgetSnapshot>(&read)) {
        for (const WidgetEntry& entry : snapshot->timeline.entries) {
            if (entry.view.depth() > WidgetContract::maxDepth) return ReadFailure::invalid;
        }
    }
    return read;
}

WidgetFiles::Read<WidgetLauncherFile> WidgetFiles::readLauncher() const {
    return readRecord<WidgetLauncherFile>(launcherURL(), launcherMaxBytes);
}

// A missing, oversized, empty or unaccepted icon all give nothing, so the caller needs just one
// fallback.
std::optional<std::string> WidgetFiles::readIcon(std::string_view appId) const {
    auto file = widget_files::readRegularFile(iconURL(appId), static_cast<std::size_t>(WidgetContract::launcherIconMaxBytes));
    if (!file.ok() || file.bytes.empty() || !WidgetLauncherIcon::accepts(file.bytes)) return std::nullopt;
    return std::move(file.bytes);
}

}  // namespace qel
