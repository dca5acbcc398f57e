/*
 * Holds the one instantiation definition behind each extern template declaration at the end of the
 * header. A record added to that list needs a line here too, or code using its codec can fail to
 * link.
 */
#include "Bridge/Wire/AppWindowCalls.h"

template struct qel::json::Codec<qel::AppStartupParams>;
template struct qel::json::Codec<qel::AppStartupResult>;
template struct qel::json::Codec<qel::WindowSetPinnedParams>;
template struct qel::json::Codec<qel::WindowSetPinnedResult>;
template struct qel::json::Codec<qel::WindowSetPlacementParams>;
template struct qel::json::Codec<qel::WindowSetPlacementResult>;
template struct qel::json::Codec<qel::AppStateResult>;
template struct qel::json::Codec<qel::AppSetShowInDockParams>;
template struct qel::json::Codec<qel::AppSetShowInDockResult>;
template struct qel::json::Codec<qel::AppSetOpenAtLoginParams>;
template struct qel::json::Codec<qel::AppSetOpenAtLoginResult>;
