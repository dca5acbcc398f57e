/*
 * Instantiates the codecs of the update events once, so that files including the header link to
 * these copies.
 */
#include "Bridge/Wire/UpdateEvents.h"

template struct qel::json::Codec<qel::UpdateStateEvent>;
template struct qel::json::Codec<qel::UpdateStateEvent::Idle>;
template struct qel::json::Codec<qel::UpdateStateEvent::Downloading>;
template struct qel::json::Codec<qel::UpdateStateEvent::Preparing>;
template struct qel::json::Codec<qel::UpdateStateEvent::Ready>;
template struct qel::json::Codec<qel::UpdateReleaseNotesEvent>;
