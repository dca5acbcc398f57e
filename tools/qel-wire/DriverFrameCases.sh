#!/bin/sh
# Cases of `qel-wire driver-frame`: each feeds one byte stream (printf octal escapes) and expects one line.
# usage: DriverFrameCases.sh <qel-wire>
wire=${1:?qel-wire}
failed=0

check() {  # name side stream expected
    got=$(printf "$3" | "$wire" driver-frame "$2")
    if [ "$got" != "$4" ]; then
        echo "$1: expected $4" >&2
        echo "$1: got      $got" >&2
        failed=1
    fi
}

ready='{"kind":"event","event":{"type":"ready","payload":{"protocolVersion":2,"generation":1,"capabilities":[]}}}'
check "a ready event" outgoing "\000\000\000\152$ready" "{\"ok\":true,\"value\":$ready}"
check "members in any order, unknown ones dropped" outgoing \
    '\000\000\000\160{"event":{"payload":{"capabilities":[],"generation":1,"protocolVersion":2},"type":"ready"},"kind":"event","x":1}' \
    "{\"ok\":true,\"value\":$ready}"
check "a request" request '\000\000\000\075{"id":7,"request":{"type":"cancel","payload":{"cancelId":3}}}' \
    '{"ok":true,"value":{"id":7,"request":{"type":"cancel","payload":{"cancelId":3}}}}'
check "an outgoing body is not a request" request "\000\000\000\152$ready" \
    '{"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"id\"."}'
check "a wrong-case type" request '\000\000\000\075{"id":7,"request":{"type":"Cancel","payload":{"cancelId":3}}}' \
    '{"ok":false,"kind":"dataCorrupted","path":["request","type"],"message":"Unknown DriverRequest type."}'
check "a body that is not JSON" request '\000\000\000\003{"i' \
    '{"ok":false,"kind":"dataCorrupted","path":[],"message":"The given data was not valid JSON: a string is malformed."}'
check "length 0, nothing after it" outgoing '\000\000\000\000' \
    '{"ok":false,"kind":"frameLength","length":0,"message":"The frame length 0 is outside 1 to 67108864; no body was read."}'
check "length 67108865, no body sent" request '\004\000\000\001' \
    '{"ok":false,"kind":"frameLength","length":67108865,"message":"The frame length 67108865 is outside 1 to 67108864; no body was read."}'
check "length 4294967295" request '\377\377\377\377{}' \
    '{"ok":false,"kind":"frameLength","length":4294967295,"message":"The frame length 4294967295 is outside 1 to 67108864; no body was read."}'
check "the stream ends in the prefix" outgoing '\000\000' \
    '{"ok":false,"kind":"truncated","message":"The input ends before the frame does."}'
check "the stream ends in the body" outgoing '\000\000\000\020{"kind"' \
    '{"ok":false,"kind":"truncated","message":"The input ends before the frame does."}'
check "an empty stream" request '' \
    '{"ok":false,"kind":"truncated","message":"The input ends before the frame does."}'
check "bytes after the frame" outgoing "\000\000\000\152$ready\000" \
    '{"ok":false,"kind":"trailingBytes","message":"Bytes follow the frame."}'
check "a second frame" request '\000\000\000\075{"id":7,"request":{"type":"cancel","payload":{"cancelId":3}}}\000\000\000\002{}' \
    '{"ok":false,"kind":"trailingBytes","message":"Bytes follow the frame."}'
exit $failed
