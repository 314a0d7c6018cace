#!/usr/bin/env python3
"""linktrawl --queue against linktrawl alone, on a PostgreSQL 15 server of
its own (fsync on, as a real one runs) and pages served on 127.0.0.1.

  overhead  the docs corpus (git-doc pages, repeated under ?copy=k to
            --docs-lines lines, 20,000) served by nginx (apt-get install
            nginx-light), --render never: one process with -j 8 alone,
            then 4 processes with -j 2 through the queue.
  scale     the heavy corpus (forum pages behind 0.5 s, serve_heavy.py),
            --render always: one process with -j 8 alone and through the
            queue, then two processes with -j 8 through the queue.
  faults    --fault-lines lines of the docs corpus behind 0.05 s, 4
            processes; --kills kill -9s of random processes at random
            moments (each replaced by a new one) and --restarts restarts of
            the server (pg_ctl restart -m immediate); --collect's output and
            report are compared with a run alone: lines lost, repeated or
            different.

Every output through the queue is compared byte for byte with the run
alone. Prints one row a run and the seed.

    bench/linktrawl/queue_bench.py [LINKTRAWL] [--part overhead,scale,faults] [--seed 1]
"""
import argparse
import json
import os
import random
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
PG = "/usr/lib/postgresql/15/bin/"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Postgres:
    """A server in a temporary folder, run as postgres when this runs as root."""

    def __init__(self, work):
        self.dir = os.path.join(work, "pg")
        os.makedirs(self.dir)
        self.as_ = []
        if os.geteuid() == 0:
            shutil.chown(work, "postgres")
            shutil.chown(self.dir, "postgres")
            self.as_ = ["runuser", "-u", "postgres", "--"]
        self.port = free_port()
        self.sh([PG + "initdb", "-D", self.dir + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                 "--locale=C"])
        opts = (f"-p {self.port} -k {self.dir} -c listen_addresses=127.0.0.1 -c max_connections=60 "
                "-c shared_buffers=64MB -c fsync=on")
        self.sh([PG + "pg_ctl", "-D", self.dir + "/data", "-l", self.dir + "/log", "-w", "-o", opts, "start"])
        self.uri = f"postgresql://postgres@127.0.0.1:{self.port}/postgres?connect_timeout=5"

    def sh(self, cmd):
        subprocess.run(self.as_ + cmd, check=True, cwd="/tmp", stdout=subprocess.DEVNULL)

    def cpu(self):
        """CPU seconds of the server: the postmaster's, its ended children's and its live ones'."""
        try:
            with open(self.dir + "/data/postmaster.pid") as f:
                master = int(f.readline())
        except OSError:
            return 0.0
        tick, total = os.sysconf("SC_CLK_TCK"), 0.0
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    v = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(pid) == master:
                total += sum(int(x) for x in v[11:15]) / tick
            elif int(v[1]) == master:
                total += sum(int(x) for x in v[11:13]) / tick
        return total

    def restart(self):
        self.sh([PG + "pg_ctl", "-D", self.dir + "/data", "-w", "-m", "immediate", "restart"])

    def stop(self):
        subprocess.run(self.as_ + [PG + "pg_ctl", "-D", self.dir + "/data", "-m", "immediate", "stop"],
                       cwd="/tmp", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Nginx:
    """nginx on 127.0.0.1 serving a folder, in the foreground, its files in work."""

    def __init__(self, work, root):
        self.dir = os.path.join(work, "nginx")
        os.makedirs(self.dir)
        self.port = free_port()
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""worker_processes 1;
pid {self.dir}/nginx.pid;
error_log {self.dir}/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  client_body_temp_path {self.dir}/body;
  keepalive_requests 100000;
  types {{ text/html html; }}
  server {{ listen 127.0.0.1:{self.port}; root {root}; }}
}}
""")
        self.p = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-g", "daemon off;"], start_new_session=True,
                                  stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.1).close()
                return
            except OSError:
                time.sleep(0.05)
        sys.exit("nginx did not start: see " + self.dir + "/error.log")


def serve(script, *args):
    # Its tracebacks of connections a killed process left are no news.
    p = subprocess.Popen([sys.executable, os.path.join(HERE, script), *args], stdout=subprocess.PIPE, text=True,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    return p, p.stdout.readline().split()


def end(p, sig=signal.SIGTERM):
    try:
        os.killpg(p.pid, sig)
    except ProcessLookupError:
        pass
    try:
        p.wait(timeout=20)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()


class Bench:
    def __init__(self, linktrawl, work):
        self.lt = linktrawl
        self.work = work
        self.pg = Postgres(work)
        self.runs = 0
        self.spent = ""  # the CPU of the last run, for its row

    def measure(self, since, pages):
        """From since (the children's and the server's CPU seconds then): ms of CPU a page."""
        now = resource.getrusage(resource.RUSAGE_CHILDREN), self.pg.cpu()
        lt = (now[0].ru_utime + now[0].ru_stime - since[0].ru_utime - since[0].ru_stime) * 1000 / pages
        self.spent = f"CPU a page: linktrawl {lt:.2f} ms, server {(now[1] - since[1]) * 1000 / pages:.2f} ms"

    def cpu(self):
        return resource.getrusage(resource.RUSAGE_CHILDREN), self.pg.cpu()

    def file(self, name):
        return os.path.join(self.work, name)

    def start(self, args, out=subprocess.DEVNULL):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        return subprocess.Popen([self.lt, "-q", *args], stdout=out, stderr=open(self.file("stderr.log"), "ab"),
                                env=env, start_new_session=True, cwd=self.work)

    def alone(self, args, lst):
        """One process without the queue: (seconds, output, report)."""
        self.runs += 1
        state = self.file(f"state{self.runs}")
        cpu = self.cpu()
        t = time.time()
        p = self.start([*args, "--state-dir", state, "-o", self.file("alone.out"), "--report",
                        self.file("alone.rep"), lst])
        code = p.wait()
        took = time.time() - t
        self.measure(cpu, sum(1 for _ in open(lst)))
        end(p)
        shutil.rmtree(state, ignore_errors=True)
        if code not in (0, 3):
            sys.exit(f"linktrawl alone ended with {code}: see {self.file('stderr.log')}")
        return took, read(self.file("alone.out")), read(self.file("alone.rep"))

    def queued(self, name, args, lst, processes, fault=None):
        """processes through the queue, and --collect: (seconds, output,
        report, exit codes). fault(procs, start) may kill and replace some."""
        q = ["--queue", self.pg.uri, "--run", name]
        collector = self.start([*q, "--collect", "-o", self.file(name + ".out"), "--report",
                                self.file(name + ".rep"), *[a for a in args if a in ("--format", "jsonl")]])
        cpu = self.cpu()
        t = time.time()
        procs = [self.start([*q, *args, lst]) for _ in range(processes)]
        if fault:
            fault(procs, lambda: self.start([*q, *args, lst]))
        codes = [p.wait() for p in procs]
        took = time.time() - t
        self.measure(cpu, sum(1 for _ in open(lst)))
        # 3, as the run alone: some of the corpus's lines fail alike.
        if collector.wait(timeout=600) not in (0, 3):
            sys.exit(f"--collect ended with {collector.returncode}: see {self.file('stderr.log')}")
        for p in procs:
            end(p)
        return took, read(self.file(name + ".out")), read(self.file(name + ".rep")), codes


def read(path):
    with open(path, "rb") as f:
        return f.read()


def steady(report):
    """The report without what differs from run to run."""
    out = []
    for line in report.splitlines():
        r = json.loads(line)
        for k in ("ms", "tries", "stages"):
            r.pop(k, None)
        out.append(json.dumps(r, sort_keys=True))
    return out


def compare(alone, queued):
    a, q = steady(alone), steady(queued)
    lines_a = [json.loads(x)["line"] for x in a]
    lines_q = [json.loads(x)["line"] for x in q]
    lost = len(set(lines_a) - set(lines_q))
    repeated = len(lines_q) - len(set(lines_q))
    differ = sum(1 for x, y in zip(a, q) if x != y)
    return lost, repeated, differ


def docs_list(path, port, lines):
    pages = sorted(f for f in os.listdir("/usr/share/doc/git-doc") if f.endswith(".html"))
    with open(path, "w") as f:
        for i in range(lines):
            copy = i // len(pages)
            f.write(f"http://127.0.0.1:{port}/{pages[i % len(pages)]}" + (f"?copy={copy}" if copy else "") + "\n")


def row(what, seconds, pages, extra="", bench=None):
    spent = f"; {bench.spent}" if bench else ""
    print(f"{what:<44} {seconds:7.1f} s {pages / seconds:7.1f} pages/s {extra}{spent} (load {os.getloadavg()[0]:.1f})",
          flush=True)


def overhead(b, args):
    if not os.path.exists("/usr/sbin/nginx"):
        sys.exit("the overhead part needs nginx: apt-get install nginx-light")
    server = Nginx(b.work, "/usr/share/doc/git-doc")
    try:
        lst = b.file("docs.txt")
        docs_list(lst, server.port, args.docs_lines)
        opts = ["--render", "never", "--format", "jsonl"]
        ta, out, rep = b.alone([*opts, "-j", "8"], lst)
        row("overhead: 1 process -j 8 alone", ta, args.docs_lines, bench=b)
        tq, qout, qrep, _ = b.queued("overhead", [*opts, "-j", "2"], lst, 4)
        lost, rep_, differ = compare(rep, qrep)
        row("overhead: 4 processes -j 2 through the queue", tq, args.docs_lines,
            f"{ta / tq:5.0%} of alone; output {'same' if qout == out else 'DIFFERS'}; "
            f"lost {lost} repeated {rep_} differ {differ}", b)
    finally:
        end(server.p)


def scale(b, args):
    server, ports = serve("serve_heavy.py", "--latency", "0.5")
    try:
        lst = b.file("heavy.txt")
        with open(lst, "w") as f:
            for n in range(1, args.heavy_lines + 1):
                f.write(f"http://127.0.0.1:{ports[0]}/forum/list/{n}.html\n")
        opts = ["--render", "always", "--format", "jsonl", "-j", "8"]
        ta, out, rep = b.alone(opts, lst)
        row("scale: 1 process -j 8 alone", ta, args.heavy_lines, bench=b)
        t1, out1, _, _ = b.queued("scale1", opts, lst, 1)
        row("scale: 1 process -j 8 through the queue", t1, args.heavy_lines,
            f"output {'same' if out1 == out else 'DIFFERS'}", b)
        t2, out2, rep2, _ = b.queued("scale2", opts, lst, 2)
        lost, rep_, differ = compare(rep, rep2)
        row("scale: 2 processes -j 8 through the queue", t2, args.heavy_lines,
            f"x{t1 / t2:.2f} of one through the queue, x{ta / t2:.2f} of alone; output "
            f"{'same' if out2 == out else 'DIFFERS'}; lost {lost} repeated {rep_} differ {differ}")
    finally:
        end(server)


def faults(b, args):
    server, (port,) = serve("serve_docs.py", "--root", "/usr/share/doc/git-doc", "--latency", "0.05")
    try:
        lst = b.file("faults.txt")
        docs_list(lst, port, args.fault_lines)
        # A kill counts a try for every line its process had begun: --http-jobs
        # sets how many that is (--fault-http-jobs; the default reads 100 at once).
        opts = ["--render", "never", "--format", "jsonl", "-j", "4", "--http-jobs", str(args.fault_http_jobs),
                "--lease", "5"]
        ta, out, rep = b.alone([o for o in opts if o not in ("--lease", "5")], lst)
        rng = random.Random(args.seed)
        kills, restarts = [], []

        def fault(procs, start_one):
            # Four processes take about a third of the time one takes alone
            # (less the faults' cost): the faults spread over that third.
            span = max(1.0, ta / 3)
            moments = sorted([("kill", rng.uniform(0.5, span)) for _ in range(args.kills)]
                             + [("restart", rng.uniform(0.5, span)) for _ in range(args.restarts)],
                             key=lambda m: m[1])
            t0 = time.time()
            for kind, at in moments:
                time.sleep(max(0.0, t0 + at - time.time()))
                if kind == "restart":
                    b.pg.restart()
                    restarts.append(round(time.time() - t0, 2))
                    continue
                alive = [p for p in procs if p.poll() is None]
                if not alive:
                    break
                victim = rng.choice(alive)
                os.killpg(victim.pid, signal.SIGKILL)
                victim.wait()
                kills.append(round(time.time() - t0, 2))
                procs.append(start_one())

        tq, qout, qrep, codes = b.queued("faults", opts, lst, 4, fault)
        lost, rep_, differ = compare(rep, qrep)
        given_up = sum(1 for l in qrep.splitlines() if b"given up" in l)
        row(f"faults: {len(kills)} kill -9s, {len(restarts)} restarts", tq, args.fault_lines,
            f"output {'same' if qout == out else 'DIFFERS'}; lost {lost} repeated {rep_} differ {differ} "
            f"given up {given_up}; seed {args.seed}"
            + ("" if (len(kills), len(restarts)) == (args.kills, args.restarts) else
               f"; FEWER FAULTS than asked ({args.kills} kills, {args.restarts} restarts): the run ended first"))
        print(f"  kills at {kills}\n  restarts at {restarts}\n  exit codes {codes}", flush=True)
    finally:
        end(server)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("linktrawl", nargs="?", default=os.path.join(REPO, "build/bin/linktrawl"))
    ap.add_argument("--part", default="overhead,scale,faults")
    ap.add_argument("--docs-lines", type=int, default=20000)
    ap.add_argument("--heavy-lines", type=int, default=96)
    ap.add_argument("--fault-lines", type=int, default=5000)
    ap.add_argument("--kills", type=int, default=50)
    ap.add_argument("--fault-http-jobs", type=int, default=100)
    ap.add_argument("--restarts", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="lt-queue-bench-")
    b = Bench(os.path.abspath(args.linktrawl), work)
    try:
        for part in args.part.split(","):
            {"overhead": overhead, "scale": scale, "faults": faults}[part](b, args)
    finally:
        b.pg.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
