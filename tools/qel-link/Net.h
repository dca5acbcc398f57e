#pragma once
// Our own minimal loopback clients for the link's end-to-end test: HTTP/1.1 (one request per
// connection, bodies by Content-Length) and a WebSocket client (RFC 6455: masked client frames, text,
// ping, pong and close). Every wait is bounded; failures are values with a reason.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url/Url.h"

namespace qel::link {

using Headers = std::map<std::string, std::string>;
inline constexpr std::chrono::milliseconds kIoWait{10000};

struct Failure {
    std::string reason;
};

// A connected TCP socket, closed on destruction.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    // host is "127.0.0.1", "localhost" or "[::1]".
    static std::optional<Socket> connect(const std::string& host, std::uint16_t port, std::string* why);
    bool sendAll(std::string_view bytes);
    // Appends what arrives within `wait`; false on end of stream, error or time-out.
    bool receiveSome(std::string& into, std::chrono::milliseconds wait);
    void close();
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct HttpResponse {
    int status = 0;
    Headers headers;  // names as the server wrote them
    std::string body;
};

// One request to an http URL (its host and port; the path and query as given in `target`).
std::optional<HttpResponse> httpRequest(const url::Url& base, std::string_view method, std::string_view target,
                                        const Headers& headers, std::string_view body, std::string* why);

class WebSocket {
public:
    enum class Kind { text, binary, closed };
    struct Message {
        Kind kind = Kind::closed;
        std::string data;
    };

    // Opens ws://host:port/path with the given extra request headers; nothing with a reason when the
    // server does not switch protocols.
    static std::optional<WebSocket> open(const url::Url& url, const Headers& headers, std::string* why);
    bool sendText(std::string_view text);
    // The next text or binary message (pings answered on the way); closed on close, end or time-out.
    Message receive(std::chrono::milliseconds wait = kIoWait);
    void close();

private:
    bool sendFrame(std::uint8_t opcode, std::string_view payload);
    Socket socket_;
    std::string buffer_;
};

}  // namespace qel::link
