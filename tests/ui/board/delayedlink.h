#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The way to the exchange from a workstation far away: every connection made to this link's port
// goes on to the server's, and everything it carries, either way, arrives the delay later than
// it was sent. Everything it opened is closed when it goes.
class DelayedLink {
public:
    DelayedLink(const std::string &host, const std::string &port, std::chrono::milliseconds delay);
    ~DelayedLink();
    DelayedLink(const DelayedLink &) = delete;
    DelayedLink &operator=(const DelayedLink &) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    void accept();
    void carry(int from, int to);
    int connectToServer() const;

    std::string m_host;
    std::string m_serverPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_carriers;
    std::thread m_acceptor;
};
