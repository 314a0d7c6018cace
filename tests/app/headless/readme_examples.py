#!/usr/bin/env python3
"""readme_examples.py README.md LINKTRAWL: every example of the README (indented
code beginning with one of COMMANDS) run as written must end with status 0,
and timeout(1) must return what the README says. In a network and mount
namespace of its own (root; else 77, a skip) its hosts are 127.0.0.1: a forum
on port 80, a proxy asking for the README's login on 3128, PostgreSQL on 5432;
ssh runs the command here, in the home folder. LT_README_ONLY=text: only the
examples holding text."""
import base64, http.client, http.server, os, pwd, shutil, socket, subprocess, sys, tempfile, threading, time

COMMANDS = ("build/bin/linktrawl", "linktrawl", "timeout", "mkdir", "parallel", "sudo", "awk")
HOSTS = "forum.example proxy.corp db.example db1.example db2.example host1 host2 host3"
PG = "/usr/lib/postgresql/15/bin/"
# As sshd, it sets SHELL: GNU parallel's remote side runs its jobs with it.
SSH = '#!/bin/sh\nwhile [ $# -gt 0 ]; do case "$1" in -[bcDEeFIiJLlmOoPpQRSWw]) shift 2;; -*) shift;; ' \
      '*) shift; break;; esac; done\n[ "$1" = "--" ] && shift\n' \
      'export SHELL="$(getent passwd "$(id -u)" | cut -d: -f7)"\ncd "$HOME" && exec bash -c "$*"\n'
MORE = '<button class="more" onclick="this.outerHTML = \'<a href=/t/9.html>9</a>\'">more</button>'


def examples(readme):
    commands, block, blank = [], [], True
    for line in open(readme, encoding="utf-8").read().splitlines() + [""]:
        if line.strip() and (blank or block) and len(line) - len(line.lstrip(" ")) >= 4:
            block.append(line.strip())
            continue
        command = ""
        for code in block:
            command += code[:-1].rstrip() + " " if code.endswith("\\") else code
            if not code.endswith("\\"):
                if command.split(" ")[0] in COMMANDS:
                    commands.append(command)
                command = ""
        block, blank = [], not line.strip()
    only = os.environ.get("LT_README_ONLY")
    return [c for c in commands if only in c] if only else commands


def forum(root):
    def page(path, links, extra=""):
        os.makedirs(os.path.dirname(root + path), exist_ok=True)
        with open(root + path, "w") as f:
            f.write('<meta charset="utf-8"><ul>' + "".join(f'<li><a href="{l}">{l}</a>' for l in links) + "</ul>" + extra)
    for board in ("/index.html", "/f/1", "/f/2"):
        page(board, [f"/t/{n}.html" for n in range(1, 4)] + ["/f/1", "/f/2", "/login", "/search?q=a"])
    for path in [f"/t/{n}.html" for n in (1, 2, 3, 9)] + ["/login", "/search"]:
        page(path, ["/", "/f/1"])
    page("/boards", ["/f/1"], MORE)


class Proxy(http.server.BaseHTTPRequestHandler):
    """A proxy that asks for the README's login."""
    def do_GET(self):
        if self.headers.get("Proxy-Authorization") != "Basic " + base64.b64encode(b"reader:secret").decode():
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="corp"')
            self.send_header("Content-Length", "0")
            return self.end_headers()
        origin = http.client.HTTPConnection(self.path.split("/")[2], timeout=30)
        origin.request("GET", "/" + self.path.split("/", 3)[3])
        answer = origin.getresponse()
        body = answer.read()
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.getheader("Content-Type", "text/plain"))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def postgres(top):
    user, data = pwd.getpwnam("postgres"), top + "/pgdata"
    os.makedirs(data)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run/postgresql"], check=True)
    for d in (data, "/run/postgresql"):
        os.chown(d, user.pw_uid, user.pw_gid)
    as_postgres = ["runuser", "-u", "postgres", "--"]
    subprocess.run(as_postgres + [PG + "initdb", "-D", data, "-A", "trust"], check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen(as_postgres + [PG + "postgres", "-D", data, "-k", "/run/postgresql", "-h", "127.0.0.1"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if subprocess.run([PG + "pg_isready", "-q", "-h", "/run/postgresql"]).returncode == 0:
            break
        time.sleep(0.1)
    return server


def run(command, work, env):
    t, p = time.time(), subprocess.Popen(["bash", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    try:
        err, code = p.communicate(timeout=300)[1], p.returncode
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        err, code = p.communicate()[1], "not done in 300 s"
    print(f"[{code}] {time.time() - t:.1f} s  {command}\n        " + "\n        ".join(
        err.decode(errors="replace").strip().splitlines()[-3:]), flush=True)
    return code


def inside(readme, linktrawl):
    for ip in ("link set lo up", "link add lt0 type veth peer name lt1", "addr add 10.9.9.9/24 dev lt0",
               "link set lt0 up", "link set lt1 up"):
        subprocess.run(["ip"] + ip.split(), check=True)
    top = tempfile.mkdtemp(prefix="lt-readme-")
    os.chmod(top, 0o755)
    with open(top + "/hosts", "w") as f:
        f.write(f"127.0.0.1 localhost {HOSTS}\n10.9.9.9 {socket.gethostname()}\n")
    subprocess.run(["mount", "--bind", top + "/hosts", "/etc/hosts"], check=True)
    forum(top + "/forum")
    http.server.SimpleHTTPRequestHandler.extensions_map[""] = "text/html"
    for port, handler in ((80, lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=top + "/forum")),
                          (3128, Proxy)):
        threading.Thread(target=http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever,
                         daemon=True).start()
    silent = socket.create_server(("127.0.0.1", 81))  # takes connections and never answers
    server, work = postgres(top), top + "/work"
    for d in ("build/bin", "bin", "home"):
        os.makedirs(f"{work}/{d}")
    for where in ("build/bin/linktrawl", "bin/linktrawl"):
        shutil.copy(linktrawl, f"{work}/{where}")
    for name, text in (("bin/ssh", SSH), ("boards.txt", "http://forum.example/boards\n"),
                       ("list.txt", "http://forum.example/f/1\nhttp://forum.example/f/2\nforum.example/t/1.html\n"),
                       ("cookies.txt", "forum.example\tFALSE\t/\tFALSE\t4102444800\tsid\t42\n"),
                       ("slow.txt", "http://forum.example:81/\n")):
        with open(f"{work}/{name}", "w") as f:
            f.write(text)
    os.chmod(work + "/bin/ssh", 0o755)
    # No SHELL, as under CI: the examples must not lean on the caller's.
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy") and k not in ("DISPLAY", "SHELL")}
    env.update(HOME=work + "/home", PATH=f"{work}/bin:{env['PATH']}", XDG_DATA_HOME=work + "/data")
    commands = examples(readme)
    failed = [] if len(commands) >= 15 or os.environ.get("LT_README_ONLY") else [f"{len(commands)} examples"]
    failed += [c for c in commands if run(c, work, env) != 0]
    for command, status in (("timeout 3 linktrawl slow.txt", 124),
                            ("timeout --preserve-status 3 linktrawl slow.txt", 143)):
        failed += [f"{command}: not {status}"] if run(command, work, env) != status else []
    server.terminate()
    server.wait()
    silent.close()
    shutil.rmtree(top, ignore_errors=True)
    print("\n".join("FAILED: " + f for f in failed))
    return 1 if failed else 0


def main():
    readme, linktrawl = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if sys.argv[3:] == ["--inside"]:
        return inside(readme, linktrawl)
    if os.geteuid() != 0 or subprocess.run(["unshare", "--net", "--mount", "true"]).returncode != 0:
        print("needs root and unshare for a network namespace of its own")
        return 77
    return subprocess.call(["unshare", "--net", "--mount", "--propagation", "private", "--fork", sys.executable,
                            os.path.abspath(__file__), readme, linktrawl, "--inside"])


if __name__ == "__main__":
    sys.exit(main())
