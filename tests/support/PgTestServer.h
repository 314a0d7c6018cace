#pragma once
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lt::test {

// A PostgreSQL 15 server of its own on 127.0.0.1, in a fresh folder, for
// the length of a test. As root it runs as the postgres user (the server
// refuses root). A guard process stops it and removes its folder when the
// test process ends, however it ends (a failed assertion, a crash, a kill).
class PgTestServer {
public:
    // fsync: off for tests (an immediate restart still recovers: the
    // machine does not crash), on for a bench that measures commits.
    explicit PgTestServer(bool fsync = false, int maxConnections = 40)
    {
        char tmpl[] = "/tmp/lt-pg-XXXXXX";
        if (!::mkdtemp(tmpl))
            throw std::runtime_error("no temporary folder for the server");
        dir_ = tmpl;
        // From /tmp: the postgres user may not enter the test's folder.
        as_ = ::geteuid() == 0 ? "cd /tmp && runuser -u postgres -- " : "cd /tmp && ";
        if (::geteuid() == 0)
            sh("chown postgres: " + dir_);
        startGuard();
        sh(as_ + kBin + "initdb -D " + dir_ + "/data -A trust -U postgres -E UTF8 --locale=C --no-sync >"
           + dir_ + "/initdb.log 2>&1");
        for (int attempt = 0;; ++attempt) {
            port_ = freePort();
            options_ = "-p " + std::to_string(port_) + " -k " + dir_
                + " -c listen_addresses=127.0.0.1 -c max_connections=" + std::to_string(maxConnections)
                + " -c shared_buffers=32MB -c dynamic_shared_memory_type=mmap -c fsync=" + (fsync ? "on" : "off");
            if (run(startCommand()) == 0)
                break;
            if (attempt == 4)
                throw std::runtime_error("the test server did not start: see " + dir_ + "/log");
        }
    }
    ~PgTestServer()
    {
        ::close(guardPipe_);
        ::waitpid(guard_, nullptr, 0);
    }
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    std::string address() const
    {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres?connect_timeout=5";
    }
    int port() const { return port_; }
    // The server's folder (its postmaster.pid, for a bench that counts the
    // server's CPU time).
    std::string dataDir() const { return dir_ + "/data"; }
    // As after a power cut: every connection dropped, what was not
    // committed lost, crash recovery on the way up.
    void restart() { sh(as_ + kBin + "pg_ctl -D " + dir_ + "/data -w -t 60 -m immediate restart >/dev/null"); }
    // Away, as restart() leaves it, until start().
    void stop() { sh(as_ + kBin + "pg_ctl -D " + dir_ + "/data -w -t 60 -m immediate stop >/dev/null"); }
    void start() { sh(startCommand()); }

private:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

    std::string startCommand() const
    {
        return as_ + kBin + "pg_ctl -D " + dir_ + "/data -l " + dir_ + "/log -w -t 60 -o '" + options_
            + "' start >/dev/null";
    }
    static int run(const std::string& cmd) { return std::system(cmd.c_str()); }
    static void sh(const std::string& cmd)
    {
        if (run(cmd) != 0)
            throw std::runtime_error("failed: " + cmd);
    }
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), n);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        ::close(s);
        return ntohs(a.sin_port);
    }
    // The guard waits for the end of its pipe, which comes when this
    // process closes it or dies.
    void startGuard()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        guard_ = ::fork();
        if (guard_ == 0) {
            ::close(fds[1]);
            ::setpgid(0, 0); // a signal to the test's group leaves it be
            char b;
            while (::read(fds[0], &b, 1) != 0) {
            }
            run(as_ + kBin + "pg_ctl -D " + dir_ + "/data -m immediate stop >/dev/null 2>&1");
            run("rm -rf " + dir_);
            ::_exit(0);
        }
        ::close(fds[0]);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        guardPipe_ = fds[1];
    }

    std::string dir_, as_, options_;
    int port_ = 0;
    pid_t guard_ = -1;
    int guardPipe_ = -1;
};

} // namespace lt::test
