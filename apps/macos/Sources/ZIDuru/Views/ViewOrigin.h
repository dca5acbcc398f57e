#pragma once
// Task-view documents: the "ai-view" URL form the renderer page embeds, parsed into the task, call
// and surface it names. Every parser answers none for what it does not accept, without saying why.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url/Url.h"

namespace qel {

enum class ViewSurface { window, widget };

struct ViewDocument {
    std::string taskId;
    std::string callId;
    ViewSurface surface = ViewSurface::window;

    friend bool operator==(const ViewDocument&, const ViewDocument&) = default;
};

struct ViewDocumentHash {
    std::size_t operator()(const ViewDocument& document) const noexcept;
};

struct ViewOrigin {
    static constexpr std::string_view scheme = "ai-view";
    static constexpr std::string_view host = "view";

    // "ai-view://view/<task>/<call>" for the window, with "/widget" after it for the widget surface;
    // both identifiers percent-encoded. Query and fragment are ignored.
    static std::optional<ViewDocument> document(const std::optional<url::Url>& url);

    // The identifiers as they are, or none when either is invalid.
    static std::optional<ViewDocument> document(std::string_view taskId, std::string_view callId,
                                                ViewSurface surface);
};

}  // namespace qel
