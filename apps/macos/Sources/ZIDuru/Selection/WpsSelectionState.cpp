// The codecs of the records in WpsSelectionState.h, built once here.
#include "Selection/WpsSelectionState.h"

template struct qel::json::Codec<qel::WpsSelectionState>;
template struct qel::json::Codec<qel::WpsSelectionState::Event>;
