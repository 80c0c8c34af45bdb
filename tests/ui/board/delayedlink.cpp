/*
 * Relays TCP between a loopback port and the server's host and port, with a fixed delay each way.
 * The constructor listens on a kernel-chosen port and starts the acceptor thread. For each
 * accepted client, the acceptor opens a server connection and starts two carrier threads, one per
 * direction, each holding what it reads in a queue until its due time. The socket and thread lists
 * are shared under m_mutex. The destructor stops the acceptor first, then shuts every socket down
 * so blocked carriers wake, joins them, and only then closes the sockets.
 */
#include "delayedlink.h"

#include <arpa/inet.h>
#include <deque>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
};

// send may take only part of the buffer, so it loops; MSG_NOSIGNAL turns a closed peer into a
// failure instead of a SIGPIPE.
bool sendAll(int socket, const std::vector<char> &bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Without Nagle's algorithm, small writes leave at once, so the added delay is the only one.
void noDelay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

DelayedLink::DelayedLink(const std::string &host, const std::string &port, std::chrono::milliseconds delay)
    : m_host(host)
    , m_serverPort(port)
    , m_delay(delay) {
    // The address is zeroed apart from the family and loopback, so port 0 lets the kernel pick a
    // port, which getsockname reads back.
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the delayed link could not listen");
    m_port = ntohs(address.sin_port);
    // Started last, once m_port and the listener are ready.
    m_acceptor = std::thread([this] { accept(); });
}

// The acceptor is stopped and joined before m_sockets is touched, so no connection is added while
// the sockets are shut down.
DelayedLink::~DelayedLink() {
    m_stop = true;
    m_acceptor.join();
    ::close(m_listener);
    {
        std::lock_guard lock(m_mutex);
        for (const int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread &carrier : m_carriers)
        carrier.join();
    for (const int socket : m_sockets)
        ::close(socket);
}

void DelayedLink::accept() {
    while (!m_stop) {
        pollfd listening{m_listener, POLLIN, 0};
        // The 50 ms timeout lets the loop notice m_stop within about 50 ms.
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = connectToServer();
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(client);
        // An unreachable server leaves the client shut down but listed, so the destructor still
        // closes it; such a client starts no carriers and is not counted.
        if (server < 0) {
            ::shutdown(client, SHUT_RDWR);
            continue;
        }
        m_sockets.push_back(server);
        noDelay(client);
        noDelay(server);
        ++m_connections;
        m_carriers.emplace_back([this, client, server] { carry(client, server); });
        m_carriers.emplace_back([this, client, server] { carry(server, client); });
    }
}

// Tries each resolved address in turn until one connects; returns -1 when the name does not
// resolve or no address connects.
int DelayedLink::connectToServer() const {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(m_host.c_str(), m_serverPort.c_str(), &hints, &found) != 0)
        return -1;
    int server = -1;
    for (addrinfo *a = found; a && server < 0; a = a->ai_next) {
        server = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (server >= 0 && ::connect(server, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(server);
            server = -1;
        }
    }
    ::freeaddrinfo(found);
    return server;
}

// Everything read from one side is held until its due time and then written to the other, in
// the order it came; the side that closes has the other closed once what it sent is through.
void DelayedLink::carry(int from, int to) {
    // Poll waits until the next piece is due, or indefinitely with nothing held; a front piece due
    // in 120.3 ms, for example, gives a wait of 121. Once the source has closed, its descriptor
    // becomes -1, which poll ignores, so the loop only sleeps until each remaining piece is due.
    // When the loop ends, the destination is half-closed for writing, so the far side sees the end
    // of the stream.
    std::deque<Piece> held;
    bool open = true;
    while (open || !held.empty()) {
        int wait = -1;
        if (!held.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now());
            wait = int(std::max<long long>(0, left.count()));
        }
        pollfd readable{open ? from : -1, POLLIN, 0};
        if (::poll(&readable, 1, wait) > 0 && open) {
            std::vector<char> bytes(65536);
            const ssize_t n = ::recv(from, bytes.data(), bytes.size(), 0);
            // End of stream or an error stops reading, but what is held is still delivered.
            if (n <= 0) {
                open = false;
            } else {
                bytes.resize(size_t(n));
                held.push_back({Clock::now() + m_delay, std::move(bytes)});
            }
        }
        while (!held.empty() && held.front().due <= Clock::now()) {
            // A failed write drops everything held and stops reading, which ends the loop.
            if (!sendAll(to, held.front().bytes)) {
                held.clear();
                open = false;
                break;
            }
            held.pop_front();
        }
    }
    ::shutdown(to, SHUT_WR);
}
