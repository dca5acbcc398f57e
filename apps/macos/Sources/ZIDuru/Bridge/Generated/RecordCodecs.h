#pragma once
// One compiled codec per record: a header names its records with QEL_RECORD_CODEC, so that other
// files (the conformance tool, tests, benchmarks) link the codec instead of compiling it again, and
// the record's own source file compiles it once with QEL_RECORD_CODEC_INSTANCE.

#include <string>
#include <string_view>

#include "platform/json/Outcome.h"
#include "platform/json/Record.h"

#define QEL_RECORD_CODEC(T)                                                            \
    extern template std::string qel::json::decodeOutcome<T>(std::string_view);        \
    extern template T qel::json::decode<T>(std::string_view);                           \
    extern template std::string qel::json::encode<T>(const T&, qel::json::WriterOptions)

#define QEL_RECORD_CODEC_INSTANCE(T)                                                   \
    template std::string qel::json::decodeOutcome<T>(std::string_view);               \
    template T qel::json::decode<T>(std::string_view);                                  \
    template std::string qel::json::encode<T>(const T&, qel::json::WriterOptions)
