/*
 * Instantiates the two JSON codecs that the header declares extern.
 */
#include "Automations/AutomationNotice.h"

template struct qel::json::Codec<qel::AutomationNotice>;
template struct qel::json::Codec<qel::AutomationNoticesResponse>;
