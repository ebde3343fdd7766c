#!/usr/bin/python3
"""Starts the tests' Python servers on Linux for the core tests built for
Windows, which run under Wine: Wine shares 127.0.0.1 with Linux, but a
Windows test cannot start a Linux process itself.

Usage: server_launcher.py --port-file FILE --root DIR
It listens on 127.0.0.1 only, writes "PORT TOKEN" into FILE once it listens,
and serves until it is terminated; the servers it started end with it.
Every request carries the token as its path's first part, and may start only
/usr/bin/python3 with a script under DIR (the source tree): any other local
user who finds the port can start nothing.

  POST /TOKEN/start   body: the arguments, one a line; answers the process ID
  POST /TOKEN/exited  body: a process ID; answers "yes" or "no"
  POST /TOKEN/stop    body: a process ID; SIGTERM, SIGKILL after 5 s
  POST /TOKEN/run     body: "silent" or "loud", then the arguments, one a
                      line; runs them to their end and answers the exit
                      status (-1 when they did not exit normally)
  POST /TOKEN/output  body: the arguments, one a line; runs them to their
                      end and answers the exit status on one line, then
                      what they wrote on standard output
"""
import argparse
import os
import secrets
import signal
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PYTHON = "/usr/bin/python3"


class Launcher:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.token = secrets.token_hex(16)
        self.lock = threading.Lock()
        self.children = {}

    def allowed(self, args):
        if len(args) < 2 or args[0] != PYTHON:
            return False
        script = os.path.realpath(args[1])
        return script.startswith(self.root + os.sep) and os.path.isfile(script)

    def start(self, args, silent=False):
        output = subprocess.DEVNULL if silent else None
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        with self.lock:
            self.children[process.pid] = process
        return process

    def exited(self, pid):
        with self.lock:
            process = self.children.get(pid)
        return process is None or process.poll() is not None

    def stop(self, pid):
        with self.lock:
            process = self.children.pop(pid, None)
        if process is None:
            return
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def stop_all(self):
        with self.lock:
            pids = list(self.children)
        for pid in pids:
            self.stop(pid)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, text):
        body = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        launcher = self.server.launcher
        length = int(self.headers.get("Content-Length") or 0)
        lines = self.rfile.read(length).decode("utf-8").split("\n") if length else []
        parts = self.path.strip("/").split("/")
        if len(parts) != 2 or not secrets.compare_digest(parts[0], launcher.token):
            return self.answer(403, "unknown token")
        action = parts[1]
        if action in ("exited", "stop"):
            try:
                pid = int(lines[0])
            except (IndexError, ValueError):
                return self.answer(400, "no process ID")
            if action == "stop":
                launcher.stop(pid)
                return self.answer(200, "stopped")
            return self.answer(200, "yes" if launcher.exited(pid) else "no")
        if action == "start":
            if not launcher.allowed(lines):
                return self.answer(403, "not a script of the tests")
            return self.answer(200, str(launcher.start(lines).pid))
        if action == "run":
            args = lines[1:]
            if not launcher.allowed(args):
                return self.answer(403, "not a script of the tests")
            process = launcher.start(args, silent=lines[0] == "silent")
            status = process.wait()
            with launcher.lock:
                launcher.children.pop(process.pid, None)
            return self.answer(200, str(status if status >= 0 else -1))
        if action == "output":
            if not launcher.allowed(lines):
                return self.answer(403, "not a script of the tests")
            done = subprocess.run(lines, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
            status = done.returncode if done.returncode >= 0 else -1
            return self.answer(200, "%d\n%s" % (status, done.stdout.decode("utf-8", "replace")))
        return self.answer(404, "no such action")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--root", required=True)
    options = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.launcher = Launcher(options.root)

    def end(*_):
        # serve_forever's shutdown waits for the loop: from another thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    # The token is for the test run alone: a file only its user reads.
    partial = options.port_file + ".part"
    descriptor = os.open(partial, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w") as out:
        out.write("%d %s\n" % (server.server_address[1], server.launcher.token))
    os.replace(partial, options.port_file)
    try:
        server.serve_forever()
    finally:
        server.launcher.stop_all()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
