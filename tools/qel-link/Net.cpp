/*
 * Opens TCP connections to loopback hosts and speaks a small part of HTTP/1.1 and WebSocket over
 * them. httpRequest and WebSocket::open follow the same path: check the port, connect, build the
 * whole request as text, send it, then let readHead take the response head. readHead leaves the
 * bytes after the blank line in its caller's buffer; httpRequest takes the body from there, while
 * open passes the WebSocket's own buffer_, so frames that arrive together with the handshake
 * answer are kept. receive later cuts frames out of buffer_ and refills it from the socket.
 * Failures are written through `why` without a null check, so it must point to a string.
 */
#include "Net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/crypto/Crypto.h"

namespace qel::link {

// Closes the descriptor held so far, then takes the other one and leaves -1 behind, so that one
// object alone closes it. Without the self check, assigning a socket to itself would close the
// connection it is meant to keep.
Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Socket::~Socket() { close(); }

// Setting -1 makes a second call do nothing and turns valid() false. The destructor and move
// assignment rely on this, since the socket may already have been closed by hand.
void Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<Socket> Socket::connect(const std::string& host, std::uint16_t port, std::string* why) {
    std::string name = host;
    // getaddrinfo wants an IPv6 address without brackets, so "[::1]" becomes "::1". A bare "[]" is
    // too short to be stripped and fails the host test below.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (name != "127.0.0.1" && name != "localhost" && name != "::1") {
        *why = "not a loopback host: " + host;
        return std::nullopt;
    }
    addrinfo hints{};
    // The address family stays unspecified, so "localhost" may yield both an IPv4 and an IPv6
    // address. Naming the socket type avoids further entries for the same address with other
    // types.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        *why = "cannot resolve " + name;
        return std::nullopt;
    }
    std::optional<Socket> out;
    // Tries the addresses in turn until one connects, because the server may listen on just one of
    // the families. `why` can still hold the error of an earlier address when a later one
    // succeeds, so callers go by the returned value.
    for (addrinfo* a = found; a != nullptr && !out; a = a->ai_next) {
        // Close-on-exec keeps the connection from being inherited by programs this process starts.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            out.emplace(fd);
        } else {
            *why = std::string("connect: ") + std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return out;
}

// send may accept part of the data, so the accepted part is cut off and the rest is sent again.
// MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise SIGPIPE could
// end the process.
bool Socket::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Waits for data with poll, then does a single recv of up to 16384 bytes, so a caller that needs
// more must loop. `wait` limits one such call, not the whole answer, and starts over when a signal
// interrupts poll.
bool Socket::receiveSome(std::string& into, std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char chunk[16384];
    ssize_t n;
    do {
        n = ::recv(fd_, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
    // Zero means that the peer has finished sending; it is reported like an error because no more
    // bytes will come.
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
    return true;
}

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<std::uint16_t> portOf(const url::Url& u) {
    auto p = u.portNumber();
    // The range is checked before the value is narrowed: 65536 would otherwise turn into port 0.
    if (!p || *p == 0 || *p > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*p);
}

// Status line and headers up to the blank line; the rest stays in `buffer`.
bool readHead(Socket& s, std::string& buffer, int& status, Headers& headers, std::string* why) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        // The size limit of 65536 bytes applies while no blank line has been found, so a peer that
        // keeps sending without ending its head cannot grow the buffer without end.
        if (buffer.size() > (1 << 16) || !s.receiveSome(buffer, kIoWait)) {
            *why = "no response head";
            return false;
        }
    }
    const std::string head = buffer.substr(0, end);
    // The four bytes of the blank line go too, so the buffer now starts with the first byte of the
    // body or of the first frame.
    buffer.erase(0, end + 4);
    const auto firstLine = head.find("\r\n");
    const std::string statusLine = head.substr(0, firstLine);
    // "HTTP/1.1 " takes nine characters and the status code three, so twelve is the shortest
    // usable line and the code starts at index 9.
    if (!statusLine.starts_with("HTTP/1.1 ") || statusLine.size() < 12) {
        *why = "bad status line: " + statusLine;
        return false;
    }
    status = std::atoi(statusLine.substr(9, 3).c_str());
    // A head without header lines has no line break left in it; the position then starts at the
    // end and the loop is skipped.
    std::size_t at = firstLine == std::string::npos ? head.size() : firstLine + 2;
    while (at < head.size()) {
        auto next = head.find("\r\n", at);
        if (next == std::string::npos) next = head.size();
        const std::string line = head.substr(at, next - at);
        // Splitting at the first colon leaves later colons in the value. Lines without a colon are
        // skipped, and a repeated name with the same spelling replaces the earlier value.
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            headers[line.substr(0, colon)] = value;
        }
        at = next + 2;
    }
    return true;
}

// Header names are case-insensitive in HTTP, but the map compares them exactly, so the lookup
// walks the entries and compares lower-case copies: "content-length" is found for
// "Content-Length".
std::optional<std::string> headerValue(const Headers& h, std::string_view name) {
    for (const auto& [k, v] : h) {
        if (lower(k) == lower(std::string(name))) return v;
    }
    return std::nullopt;
}

// The explicit length 3 is needed because the literal contains a zero byte; measured as a C string
// it would end before it and that byte would go unnoticed.
bool safeHeaderText(std::string_view t) { return t.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

}  // namespace

std::optional<HttpResponse> httpRequest(const url::Url& base, std::string_view method, std::string_view target,
                                        const Headers& headers, std::string_view body, std::string* why) {
    const auto port = portOf(base);
    if (!base.host || !port) {
        *why = "no host or port";
        return std::nullopt;
    }
    auto s = Socket::connect(*base.host, *port, why);
    if (!s) return std::nullopt;
    std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: " + *base.host + ":" +
                          std::to_string(*port) + "\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n";
    for (const auto& [k, v] : headers) {
        // A line break inside a name or value would start a further header line. Sending waits
        // until the whole request is built, so a refused header means that no byte has gone out.
        if (!safeHeaderText(k) || !safeHeaderText(v)) {
            *why = "a header holds a line break";
            return std::nullopt;
        }
        request += k + ": " + v + "\r\n";
    }
    request += "\r\n";
    request += body;
    if (!s->sendAll(request)) {
        *why = "send failed";
        return std::nullopt;
    }
    HttpResponse r;
    std::string buffer;
    if (!readHead(*s, buffer, r.status, r.headers, why)) return std::nullopt;
    const auto length = headerValue(r.headers, "Content-Length");
    // Without a Content-Length header the wanted size is 0 and the body comes back empty, whatever
    // else the server sends.
    const std::size_t want = length ? static_cast<std::size_t>(std::strtoull(length->c_str(), nullptr, 10)) : 0;
    while (buffer.size() < want) {
        if (!s->receiveSome(buffer, kIoWait)) {
            *why = "body cut short";
            return std::nullopt;
        }
    }
    // The buffer can hold more than the announced length; the surplus is dropped.
    r.body = buffer.substr(0, want);
    return r;
}

std::optional<WebSocket> WebSocket::open(const url::Url& u, const Headers& headers, std::string* why) {
    const auto port = portOf(u);
    if (u.scheme != "ws" || !u.host || !port) {
        *why = "not a ws URL with a port";
        return std::nullopt;
    }
    auto s = Socket::connect(*u.host, *port, why);
    if (!s) return std::nullopt;
    // The protocol asks for a 16-byte random value in base64. The server must derive its answer
    // from this key, which ties the answer to this very request.
    std::array<unsigned char, 16> nonce{};
    std::random_device rd;
    for (auto& b : nonce) b = static_cast<unsigned char>(rd());
    const std::string key = crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
    std::string request = "GET " + (u.path.empty() ? std::string("/") : u.path) + " HTTP/1.1\r\nHost: " + *u.host +
                          ":" + std::to_string(*port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: " + key + "\r\n";
    for (const auto& [k, v] : headers) {
        if (!safeHeaderText(k) || !safeHeaderText(v)) {
            *why = "a header holds a line break";
            return std::nullopt;
        }
        request += k + ": " + v + "\r\n";
    }
    request += "\r\n";
    if (!s->sendAll(request)) {
        *why = "send failed";
        return std::nullopt;
    }
    WebSocket ws;
    int status = 0;
    Headers answer;
    if (!readHead(*s, ws.buffer_, status, answer, why)) return std::nullopt;
    // 101 is the status for switching protocols. With any other answer the connection still speaks
    // HTTP, so it is given up here, as when a refusing server sends 503.
    if (status != 101) {
        *why = "status " + std::to_string(status);
        return std::nullopt;
    }
    // The protocol defines the accept value as the base64 form of the SHA-1 digest of the key text
    // followed by this fixed GUID. The key goes in as its base64 text, not as the 16 raw bytes.
    const std::string guid = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(guid.data()), guid.size(), digest);
    const std::string expected = crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    // A missing header compares unequal to every string, so it is rejected in the same way as a
    // wrong one.
    if (headerValue(answer, "Sec-WebSocket-Accept") != expected) {
        *why = "wrong Sec-WebSocket-Accept";
        return std::nullopt;
    }
    // The socket is handed over last; on each earlier return the local one closes the connection
    // by itself.
    ws.socket_ = std::move(*s);
    return ws;
}

// Sends the payload as one complete frame: 0x80 in the first byte marks it final, and 0x80 in the
// second says that a mask follows. Five bytes of text start with 0x81 0x85; 300 bytes start with
// 0x81 0xFE 0x01 0x2C, because lengths from 126 to 65535 move into two extra bytes.
bool WebSocket::sendFrame(std::uint8_t opcode, std::string_view payload) {
    std::string frame;
    frame.push_back(static_cast<char>(0x80 | opcode));
    const std::uint64_t n = payload.size();
    if (n < 126) {
        frame.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 0xFFFF) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(n >> 8));
        frame.push_back(static_cast<char>(n & 0xFF));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        // Larger lengths take eight bytes, highest byte first.
        for (int i = 7; i >= 0; --i) frame.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    std::array<unsigned char, 4> mask{};
    std::random_device rd;
    for (auto& b : mask) b = static_cast<unsigned char>(rd());
    frame.append(reinterpret_cast<const char*>(mask.data()), mask.size());
    // Each payload byte is combined with one of the four mask bytes in turn, so byte 5 uses mask
    // byte 1. The server undoes this with the mask sent just before the payload.
    for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return socket_.sendAll(frame);
}

bool WebSocket::sendText(std::string_view text) { return socket_.valid() && sendFrame(0x1, text); }

// Cuts complete frames off the front of buffer_ and reads more when there is none. Fragments
// gather in `message` until a final frame ends them. `wait` applies to each read, so a message
// that arrives in pieces may take longer in total.
WebSocket::Message WebSocket::receive(std::chrono::milliseconds wait) {
    std::string message;
    std::uint8_t messageOpcode = 0;
    while (socket_.valid()) {
        // One whole frame in the buffer?
        if (buffer_.size() >= 2) {
            const auto b0 = static_cast<unsigned char>(buffer_[0]);
            const auto b1 = static_cast<unsigned char>(buffer_[1]);
            std::size_t header = 2;
            std::uint64_t length = b1 & 0x7F;
            const bool masked = (b1 & 0x80) != 0;
            // The values 126 and 127 are not lengths: they announce two or eight further length
            // bytes, which makes the header 4 or 10 bytes long. Those bytes must have arrived
            // before they can be read.
            if (length == 126) header = 4;
            if (length == 127) header = 10;
            if (buffer_.size() >= header) {
                if (length == 126) {
                    length = (static_cast<unsigned char>(buffer_[2]) << 8) | static_cast<unsigned char>(buffer_[3]);
                } else if (length == 127) {
                    length = 0;
                    for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<unsigned char>(buffer_[i]);
                }
                // Servers must not mask their frames. The limit of 64 MiB per frame is tested
                // before waiting for the payload, and it also keeps header + length from
                // overflowing for a huge 64-bit length.
                if (masked || length > (64u << 20)) {
                    close();
                    return {};
                }
                // An incomplete frame stays in the buffer untouched; after the next read its
                // header is parsed again from the start.
                if (buffer_.size() >= header + length) {
                    const std::string payload = buffer_.substr(header, static_cast<std::size_t>(length));
                    buffer_.erase(0, header + static_cast<std::size_t>(length));
                    const std::uint8_t opcode = b0 & 0x0F;
                    const bool fin = (b0 & 0x80) != 0;
                    if (opcode == 0x9) {
                        // The answer must carry the ping's own payload. A ping may come between
                        // two fragments, so the message gathered so far is left alone.
                        sendFrame(0xA, payload);
                        continue;
                    }
                    if (opcode == 0xA) continue;
                    if (opcode == 0x8) {
                        // The first two payload bytes of a close frame are its status code; they
                        // are sent back before the socket closes. An empty payload gives an empty
                        // answer.
                        sendFrame(0x8, payload.substr(0, 2));
                        close();
                        return {};
                    }
                    // Continuation frames have opcode 0, so the kind set by the first fragment
                    // stays: a text frame "Hel" and a final continuation "lo" return the text
                    // "Hello".
                    if (opcode != 0) messageOpcode = opcode;
                    message += payload;
                    if (fin) return {messageOpcode == 0x2 ? Kind::binary : Kind::text, std::move(message)};
                    continue;
                }
            }
        }
        // A time-out ends the connection just like an error does, and fragments gathered so far
        // are dropped. After a closed result the caller has to open a new stream.
        if (!socket_.receiveSome(buffer_, wait)) {
            close();
            return {};
        }
    }
    return {};
}

void WebSocket::close() { socket_.close(); }

}  // namespace qel::link
