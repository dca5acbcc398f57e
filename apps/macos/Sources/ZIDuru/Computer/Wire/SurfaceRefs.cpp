/*
 * Builds a surface reference from the host's values in two stages. Values that cannot be altered
 * without pointing at something else are checked first and end the build when wrong; then the
 * title, process start and generation are fitted to the decoder's limits.
 */
#include "Computer/Wire/SurfaceRefs.h"

#include "Computer/Wire/WireClip.h"

namespace qel {

std::optional<SurfaceRefWire> SurfaceRefWire::make(std::string id, std::string targetRefId,
                                                   std::optional<std::string> parentId, Kind kind,
                                                   std::optional<std::string> title, std::int64_t pid,
                                                   std::string_view processStart, std::optional<std::int64_t> windowId,
                                                   std::int64_t generation, Basis basis, bool modal) {
    const auto isReference = [](const std::string& text) {
        return ComputerWireKind::matches(text, ComputerWireKind::reference);
    };
    if (!isReference(id) || !isReference(targetRefId) || (parentId && !isReference(*parentId))) return std::nullopt;
    // The empty process start has to be caught here, because clipping only shortens: an empty text
    // would stay empty and miss the table's minimum of 1.
    if (pid < 1 || (windowId && *windowId < 0) || processStart.empty()) return std::nullopt;
    SurfaceRefWire out;
    out.id = std::move(id);
    out.targetRefId = std::move(targetRefId);
    out.parentId = std::move(parentId);
    out.kind = kind;
    if (title) out.title = wireClipped(*title, maxTitle);
    out.pid = pid;
    out.processStart = wireClipped(processStart, maxProcessStart);
    out.windowId = windowId;
    out.generation = generation < 1 ? 1 : generation;
    out.basis = basis;
    out.modal = modal;
    return out;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<SurfaceRefWire>;

}  // namespace qel
