// The fetcher alone against a local server in a process of its own:
// fetch_bench [PAGES] [JOBS] [--close] [--gzip] fetches PAGES pages of 50 KB
// from 127.0.0.1, JOBS in flight, and prints this process's CPU time per
// page, pages/s, and its peak resident memory beyond what it held before
// the fetcher started. --close: the server closes every connection after
// its answer; --gzip: it sends the page gzipped; --tls: the tests' https
// front answers, with a TLS handshake for every page.
#include "ProcessMemory.h"
#include "HttpTestServer.h"
#include "TlsTestServer.h"
#include "fetch/HttpFetcher.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace lt;

namespace {

// Process CPU time in seconds, user plus system, summed over every thread of this process; the
// forked server is a separate process, so its work is left out of the figure.
double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A forum-like page of about 50 KB: rows of links and text.
std::string page()
{
    std::string html = "<!doctype html><html><head><title>Board</title></head><body><table>\n";
    // Rows are added until the text reaches 50 KiB, so the page ends a little over that size; i *
    // 7919 % 100000 scatters the topic numbers so that successive hrefs differ and don't run in
    // order.
    for (int i = 0; html.size() < 50 * 1024; ++i)
        html += "<tr><td><a href=\"/topic/" + std::to_string(i * 7919 % 100000) + "\">Topic " + std::to_string(i)
            + "</a></td><td>posted by member" + std::to_string(i % 97) + ", " + std::to_string(i % 50)
            + " replies</td></tr>\n";
    return html + "</table></body></html>\n";
}

std::string gzipped(const std::string& text)
{
    z_stream z{};
    // Window bits 31 (15 plus 16) make zlib write a gzip header and trailer, as a
    // Content-Encoding: gzip body needs, instead of a bare zlib stream.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so the single Z_FINISH call below
    // completes in one pass and total_out is the size of the whole stream.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One thread, epoll, HTTP/1.1: every request gets the page.
[[noreturn]] void serve(int listenFd, const std::string& response, bool close)
{
    const int ep = ::epoll_create1(0);
    // The listening socket is level-triggered, so each wake-up accepts one connection and a
    // backlog of pending connections keeps waking the loop until it is drained.
    epoll_event ev{EPOLLIN, {.fd = listenFd}};
    ::epoll_ctl(ep, EPOLL_CTL_ADD, listenFd, &ev);
    struct Connection {
        std::string in;
        std::string out;
        bool answered = false;
    };
    std::map<int, Connection> connections;
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(ep, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listenFd) {
                const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK);
                // Connections are edge-triggered in both directions, so each event must read until
                // EAGAIN and write until the kernel takes no more; data left unread or unsent
                // would raise no further event.
                epoll_event cev{EPOLLIN | EPOLLOUT | EPOLLET, {.fd = c}};
                if (c >= 0 && ::epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev) == 0)
                    connections[c];
                continue;
            }
            Connection& c = connections[fd];
            char buf[16384];
            ssize_t got;
            // recv returns 0 when the client has closed and -1 with EAGAIN once the socket is
            // drained; any other error also marks the connection gone.
            while ((got = ::recv(fd, buf, sizeof buf, 0)) > 0)
                c.in.append(buf, static_cast<std::size_t>(got));
            bool gone = got == 0 || (got < 0 && errno != EAGAIN);
            // Each complete header block, ending in a blank line, counts as one request and queues
            // the whole response, so pipelined requests are each answered; request bodies are not
            // looked for.
            for (std::size_t end; (end = c.in.find("\r\n\r\n")) != std::string::npos;) {
                c.in.erase(0, end + 4);
                c.out += response;
                c.answered = true;
            }
            while (!c.out.empty()) {
                // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a
                // SIGPIPE that would end the server.
                const ssize_t sent = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                // A send that returns 0 or fails with EAGAIN leaves the rest in out for the next
                // writable event.
                if (sent <= 0) {
                    gone = gone || (sent < 0 && errno != EAGAIN);
                    break;
                }
                c.out.erase(0, static_cast<std::size_t>(sent));
            }
            if (gone) {
                ::close(fd);
                connections.erase(fd);
            } else if (close && c.answered && c.out.empty()) {
                ::shutdown(fd, SHUT_WR); // the client closes once it has read
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int pages = 5000, jobs = 16;
    bool close = false, gzip = false, tls = false;
    // The first bare number sets pages and every later one sets jobs, so "fetch_bench 2000 8
    // --gzip" fetches 2000 gzipped pages, 8 at a time.
    for (int i = 1, number = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--close") == 0)
            close = true;
        else if (std::strcmp(argv[i], "--gzip") == 0)
            gzip = true;
        else if (std::strcmp(argv[i], "--tls") == 0)
            tls = true;
        else
            (number++ == 0 ? pages : jobs) = std::atoi(argv[i]);
    }
    const std::string html = page();
    const std::string body = gzip ? gzipped(html) : html;
    // Content-Length is the size of the body as sent, which under --gzip is the compressed size,
    // while the printout gives html.size() as the page size.
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n" + (gzip ? "Content-Encoding: gzip\r\n" : "")
        + (close ? "Connection: close\r\n" : "") + "\r\n" + body;

    std::string url;
    pid_t server = 0;
    if (tls) {
        int ports[2];
        if (::pipe(ports) != 0)
            return 1;
        // The child builds the backend and its TLS front itself and passes only the front's URL
        // back; it then sleeps in pause() so both servers stay up until the parent kills it.
        server = ::fork();
        if (server == 0) {
            test::HttpTestServer backend;
            backend.serveHtml("/board", html);
            test::TlsTestServer front(backend.port());
            const std::string address = front.url("/board");
            // address.size() + 1 sends the terminating NUL as well, and the zeroed 128-byte buffer
            // on the reading side also keeps the string terminated.
            [[maybe_unused]] ssize_t n = ::write(ports[1], address.c_str(), address.size() + 1);
            for (;;)
                ::pause();
        }
        char address[128] = {};
        if (::read(ports[0], address, sizeof address) <= 0)
            return 1;
        url = address;
    } else {
        const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Binding to port 0, left by the zeroed address, lets the kernel pick a free port;
        // getsockname then reads that port back for the URL.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd, 512) != 0)
            return 1;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        // The child inherits the listening socket and never returns from serve; the parent closes
        // its own copy.
        server = ::fork();
        if (server == 0)
            serve(listenFd, response, close);
        ::close(listenFd);
        url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/board";
    }

    // The baseline is read after the fork and before the fetcher exists, so the peak printed at
    // the end, less this value, is the memory taken on since the fetcher started.
    const long baseKiB = bench::statusKiB("VmRSS:");
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<HttpFetcher::Task> tasks;
    FetchSettings settings;
    settings.userAgent = "fetch_bench";
    settings.acceptLanguage = "en-US,en;q=0.9";
    settings.insecure = tls;
    using Clock = std::chrono::steady_clock;
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    int asked = 0, done = 0, failed = 0;
    std::size_t bytes = 0;
    {
        // The fetcher hands work back through this callback, which queues it under the mutex and
        // wakes the loop below; that loop runs each task on the main thread.
        HttpFetcher fetcher(settings, [&](HttpFetcher::Task task) {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
            posted.notify_one();
        });
        // ask is a std::function so the completion callback can call it again through the
        // reference; each finished fetch starts the next one until pages have been asked for,
        // which keeps up to jobs requests in flight.
        std::function<void()> ask = [&] {
            ++asked;
            fetcher.fetch({url, 30000}, [&](FetchResponse r) {
                ++done;
                failed += r.failure ? 1 : 0;
                // failed is raised before this test, so only the first four failures are printed,
                // while the count still includes every failure.
                if (r.failure && failed < 5)
                    std::fprintf(stderr, "%s: %s (%s)\n", r.url.c_str(), r.failure->words.c_str(), r.detail.c_str());
                bytes += r.body.size();
                if (asked < pages)
                    ask();
            });
        };
        // Only min(jobs, pages) fetches start here; every later fetch is started from a
        // completion.
        while (asked < std::min(jobs, pages))
            ask();
        // Waits on the condition variable whenever the queue is empty, and runs each task after
        // releasing the lock so that posting threads are not blocked while it runs.
        while (done < pages) {
            std::unique_lock lock(mutex);
            posted.wait(lock, [&] { return !tasks.empty(); });
            HttpFetcher::Task task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
        }
    }
    // Both times are read after the block has destroyed the fetcher, so its teardown is included
    // in them.
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = cpuSeconds() - cpu0;
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    std::printf("%d pages of %zu bytes (%zu sent)%s%s, %d in flight, %d failed, %zu bytes read\n", pages, html.size(),
                body.size(), tls ? ", https, a connection each" : close ? ", a connection each" : ", kept alive", gzip ? ", gzip" : "", jobs, failed,
                bytes);
    std::printf("CPU %.3f ms a page, %.0f pages/s, wall %.2f s\n", cpu * 1000 / pages, pages / wall, wall);
    std::printf("peak resident %ld KiB beyond the %ld KiB before (bodies in flight: %d x %zu KiB), PSS at the end"
                " %ld KiB\n",
                bench::statusKiB("VmHWM:") - baseKiB, baseKiB, jobs, html.size() / 1024, bench::pssKiB());
    // The exit status is 1 if any fetch failed.
    return failed ? 1 : 0;
}
