/*
 * Runs a loopback HTTP server for tests. It answers each connection on its own thread from routes
 * or turn lists registered under mutex_, and records how often, when and how concurrently each
 * target was asked for. One accept thread polls the listening socket together with a wake pipe.
 * stop() runs the shutdown in order: wake and join the acceptor, raise stopping_ and notify every
 * waiting handler, then join the workers and close the pipe. The server can also act as a proxy,
 * with an optional SOCKS5 handshake before the request and an optional required
 * Proxy-Authorization value.
 */
#include "HttpTestServer.h"

#include "LoopbackSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace lt::test {

namespace {
// Loops until every byte is sent, giving up silently on an error or a closed peer. MSG_NOSIGNAL
// stops a vanished client from raising SIGPIPE.
void sendAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Gives the reason phrase for the status line; any status not listed gets the word "Status".
const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 407: return "Proxy Authentication Required";
    default: return "Status";
    }
}
} // namespace

// The pipe must exist before the thread starts, because acceptLoop polls the pipe's read end from
// its first iteration.
HttpTestServer::HttpTestServer()
{
    listenFd_ = listenOnLoopback(port_);
    if (::pipe(wakePipe_) != 0)
        throw std::runtime_error("test server cannot make its pipe");
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// stop can run more than once: each of its steps checks or empties what it releases.
HttpTestServer::~HttpTestServer()
{
    stop();
}

std::string HttpTestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Compares names case-insensitively and returns the first match. An absent header and an empty
// value both give an empty string.
std::string HttpTestServer::Request::header(const std::string& name) const
{
    const auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return std::tolower(x) == std::tolower(y); });
    };
    for (const auto& [n, value] : headers)
        if (same(n, name))
            return value;
    return {};
}

void HttpTestServer::serve(const std::string& path, Response response)
{
    // Wraps the fixed response in a handler that hands back a copy on every request.
    serve(path, [response = std::move(response)](const Request&) { return response; });
}

void HttpTestServer::serve(const std::string& path, std::function<Response(const Request&)> answer)
{
    std::lock_guard lock(mutex_);
    // Registering a path again replaces its earlier handler.
    routes_[path] = std::move(answer);
}

void HttpTestServer::requireProxyAuthorization(const std::string& value)
{
    std::lock_guard lock(mutex_);
    proxyAuthorization_ = value;
}

void HttpTestServer::acceptSocks5()
{
    std::lock_guard lock(mutex_);
    socks5_ = true;
}

void HttpTestServer::serveInTurn(const std::string& path, std::vector<Response> responses)
{
    std::lock_guard lock(mutex_);
    turns_[path] = std::move(responses);
    // Restarts the sequence at its first response. Turns are looked up by the full target, query
    // included.
    turnOf_[path] = 0;
}

std::vector<std::chrono::steady_clock::time_point> HttpTestServer::requestTimes(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto it = times_.find(path);
    return it == times_.end() ? std::vector<std::chrono::steady_clock::time_point>{} : it->second;
}

int HttpTestServer::mostAtOnce() const
{
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

void HttpTestServer::serveHtml(const std::string& path, const std::string& html)
{
    Response r;
    r.body = html;
    serve(path, std::move(r));
}

// Counts are keyed by the request target and also by the "host:port" that each SOCKS handshake
// names.
int HttpTestServer::requestCount(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

void HttpTestServer::stopListening()
{
    if (acceptThread_.joinable()) {
        // One byte makes the pipe readable, which ends acceptLoop. The join comes before the close
        // so the loop never polls a closed descriptor.
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], "x", 1);
        acceptThread_.join();
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void HttpTestServer::stop()
{
    stopListening();
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_ so that a handler waiting on stopped_, which checks the flag under the
        // same mutex, cannot miss the notify that follows.
        stopping_ = true;
    }
    stopped_.notify_all();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Workers are taken out under the lock but joined without it, because each finishing
        // handler needs mutex_ to decrement atOnce_. The acceptor is already joined, so no new
        // worker can be added.
        workers.swap(workers_);
    }
    for (auto& t : workers)
        t.join();
    for (int& fd : wakePipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void HttpTestServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Any event on the pipe ends the loop, even with a connection still pending.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard lock(mutex_);
            // Each accepted connection gets a worker thread that closes its descriptor once handle
            // returns.
            workers_.emplace_back([this, fd] {
                handle(fd);
                ::close(fd);
            });
        }
    }
}

// Reads exactly n bytes, polling in 200 ms slices so a stop is noticed while waiting. Returns
// false on a closed peer, an error, or a stop.
bool HttpTestServer::receive(int fd, char* buf, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) {
            if (stopping_)
                return false;
            continue;
        }
        const ssize_t got = ::recv(fd, buf + done, n - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool HttpTestServer::socksHandshake(int fd)
{
    // RFC 1928: greeting, "no authentication", then CONNECT to a name or an
    // address, answered as made.
    unsigned char head[2];
    if (!receive(fd, reinterpret_cast<char*>(head), 2) || head[0] != 5)
        return false;
    std::string methods(head[1], '\0');
    // head[1] gives the number of offered methods, and a method byte of zero must be among them.
    if (!receive(fd, methods.data(), methods.size()) || methods.find('\0') == std::string::npos)
        return false;
    sendAll(fd, std::string("\x05\x00", 2));
    unsigned char connect[4];
    if (!receive(fd, reinterpret_cast<char*>(connect), 4) || connect[0] != 5 || connect[1] != 1)
        return false;
    std::string host;
    // The address type in connect[3] picks the form: 3 is a length-prefixed name, 1 is four
    // address bytes, and any other type is refused.
    if (connect[3] == 3) {
        unsigned char length = 0;
        if (!receive(fd, reinterpret_cast<char*>(&length), 1))
            return false;
        host.resize(length);
        if (!receive(fd, host.data(), length))
            return false;
    } else if (connect[3] == 1) {
        unsigned char a[4];
        if (!receive(fd, reinterpret_cast<char*>(a), 4))
            return false;
        for (int i = 0; i < 4; ++i)
            host += (i ? "." : "") + std::to_string(a[i]);
    } else {
        return false;
    }
    unsigned char port[2];
    if (!receive(fd, reinterpret_cast<char*>(port), 2))
        return false;
    {
        std::lock_guard lock(mutex_);
        // The port arrives high byte first; for example, bytes 0x1F 0x90 give 8080, counted as
        // "host:8080". The count is made before the reply is sent.
        ++counts_[host + ":" + std::to_string(port[0] * 256 + port[1])];
    }
    sendAll(fd, std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    return true;
}

void HttpTestServer::handle(int fd)
{
    bool socks = false;
    {
        std::lock_guard lock(mutex_);
        // Read once per connection, so changing socks5_ later affects only new connections.
        socks = socks5_;
    }
    if (socks && !socksHandshake(fd))
        return;
    // Read the request head; bodies are not expected.
    std::string request;
    // Reads until the blank line ends the head, or until 64 KiB have arrived. Bytes after the head
    // stay in request but are never used.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) {
            if (stopping_)
                return;
            continue;
        }
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    auto sp1 = request.find(' ');
    auto sp2 = request.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return;
    Request received;
    received.method = request.substr(0, sp1);
    received.target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string& target = received.target;
    const bool head = received.method == "HEAD";
    std::string path = target.substr(0, target.find('?'));
    // Walks one header line between each pair of CRLFs. Lines without a colon, including the blank
    // line that ends the head, are skipped. Leading spaces are stripped from values, so "Host:  a"
    // gives "a".
    for (std::size_t at = request.find("\r\n"); at != std::string::npos && at + 2 < request.size();) {
        const std::size_t end = request.find("\r\n", at + 2);
        const std::string line = request.substr(at + 2, end - at - 2);
        at = end;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        received.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
    // A request for an absolute address, or a tunnel: one for a proxy.
    const bool proxied = received.method == "CONNECT" || target.rfind("http", 0) == 0;

    Response r;
    bool found = false;
    std::function<Response(const Request&)> answer;
    std::string authorization;
    bool inTurn = false;
    {
        std::lock_guard lock(mutex_);
        // Counts and times use the full target, query included. atOnce_ rises here and is lowered
        // by Answered when handle returns.
        ++counts_[target];
        times_[target].push_back(std::chrono::steady_clock::now());
        mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
        auto turn = turns_.find(target);
        // A route registered for the exact target wins over one registered for the path without
        // its query.
        auto it = routes_.find(target);
        if (it == routes_.end())
            it = routes_.find(path);
        if (turn != turns_.end() && !turn->second.empty()) {
            std::size_t& next = turnOf_[target];
            // HEAD repeats the response of the most recent GET without advancing. Past the end,
            // the last response repeats: with two responses, GETs get 0, 1, 1, and so on, and a
            // HEAD before any GET gets 0.
            const std::size_t i = head ? (next > 0 ? next - 1 : 0) : next;
            r = turn->second[std::min(i, turn->second.size() - 1)];
            if (!head)
                ++next;
            inTurn = true;
        } else if (it != routes_.end()) {
            answer = it->second;
        }
        authorization = proxyAuthorization_;
    }
    // The proxy check applies only to proxied requests and only when a value is required. Any
    // other CONNECT is refused with 403. Otherwise a turn response wins over a route, and a
    // route's handler runs outside the lock.
    if (proxied && !authorization.empty() && received.header("Proxy-Authorization") != authorization) {
        r.status = 407;
        r.contentType = "text/plain";
        r.body = "who are you?";
        r.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"test proxy\"");
        found = true;
    } else if (received.method == "CONNECT") {
        r.status = 403;
        r.contentType = "text/plain";
        found = true;
    } else if (inTurn) {
        found = true;
    } else if (answer) {
        r = answer(received);
        found = true;
    }
    // Counts the request as answered when this returns.
    struct Answered {
        HttpTestServer& server;
        // Declared after atOnce_ rises, so every return below lowers it, including the
        // neverAnswers and neverEnds paths.
        ~Answered()
        {
            std::lock_guard lock(server.mutex_);
            --server.atOnce_;
        }
    } answered{*this};
    // Holds the connection open without a reply until the server stops.
    if (r.neverAnswers) {
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_.load(); });
        return;
    }
    if (!found) {
        r.status = 404;
        r.contentType = "text/plain";
        r.body = "not found";
    }
    if (r.delayMs > 0) {
        std::unique_lock lock(mutex_);
        // The delay ends early if the server stops first.
        stopped_.wait_for(lock, std::chrono::milliseconds(r.delayMs), [this] { return stopping_.load(); });
    }
    std::string headers = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    headers += "Content-Type: " + r.contentType + "\r\n";
    bool hasCacheControl = false;
    for (auto& [name, value] : r.headers) {
        headers += name + ": " + value + "\r\n";
        if (name == "Cache-Control")
            hasCacheControl = true;
    }
    // Unless the response sets its own Cache-Control, no-store is added so clients do not reuse
    // answers.
    if (!hasCacheControl)
        headers += "Cache-Control: no-store\r\n";
    // Content-Length is left out for endless bodies, so the client cannot tell where the body
    // ends.
    if (!r.neverEnds)
        headers += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    headers += "Connection: close\r\n\r\n";
    // A raw response replaces the whole output. HEAD gets only the head, though its Content-Length
    // still gives the body's size.
    sendAll(fd, !r.raw.empty() ? r.raw : head ? headers : headers + r.body);
    if (r.neverEnds) {
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_.load(); });
        return;
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket closes.
    for (int i = 0; i < 50; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[512];
            if (::recv(fd, buf, sizeof buf, 0) <= 0)
                break;
        }
    }
}

} // namespace lt::test
