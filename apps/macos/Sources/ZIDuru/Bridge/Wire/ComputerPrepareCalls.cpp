/*
 * Instantiates the codecs for both prepare calls. The two results are different specializations of
 * one template, so Ok, Probe and NotOk are listed once under each, and a field changed in
 * Preparation changes both sets.
 */
#include "Bridge/Wire/ComputerPrepareCalls.h"

template struct qel::json::Codec<qel::ComputerPrepareBrowserParams>;
template struct qel::json::Codec<qel::ComputerPrepareApplicationParams>;
template struct qel::json::Codec<qel::ComputerPrepareBrowserResult>;
template struct qel::json::Codec<qel::ComputerPrepareBrowserResult::Ok>;
template struct qel::json::Codec<qel::ComputerPrepareBrowserResult::Ok::Probe>;
template struct qel::json::Codec<qel::ComputerPrepareBrowserResult::NotOk>;
template struct qel::json::Codec<qel::ComputerPrepareApplicationResult>;
template struct qel::json::Codec<qel::ComputerPrepareApplicationResult::Ok>;
template struct qel::json::Codec<qel::ComputerPrepareApplicationResult::Ok::Probe>;
template struct qel::json::Codec<qel::ComputerPrepareApplicationResult::NotOk>;
