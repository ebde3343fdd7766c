#!/usr/bin/python3
"""A small HTTP server for the transfer tests, on 127.0.0.1 only.

Usage: http_fixture.py --port-file FILE [--fixed-answer BODY_FILE]
It binds a free port, writes its number into FILE once it listens, and serves
until it is terminated or its parent goes away.

  /headers        the request's header lines, "Name: value" each, as text
  /gzip           BODY, sent gzip-encoded
  /deflate        BODY, sent deflate-encoded (zlib stream)
  /status/CODE    that status with FAULT as its XML body; ?retry_after=TEXT
                  adds a Retry-After header of TEXT
  /chunks?count=N the text of chunk_text(N) in chunks of CHUNK bytes, each
                  sent on its own, so that multibyte characters are split
  /count          how many requests other than /count were served so far
  /endless        a body without end, as fast as it is taken
  /drip           a body without end, 300 bytes every quarter second: above
                  any stall limit
Each path answers POST as it answers GET. With --fixed-answer every path
but /count answers status 200 with the bytes of BODY_FILE (text/plain): for
service answers the sandbox does not give.
"""
import argparse
import gzip
import os
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

BODY = b"plain body \xc3\xa4\xc3\xb6\xc3\xbc " * 200
FAULT = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         b'<IntuitResponse><Fault type="AUTHENTICATION"><Error code="3200">'
         b'<Message>message=AuthenticationFailed</Message></Error></Fault></IntuitResponse>')
CHUNK = 37


def chunk_text(count):
    """The body of /chunks: the tests build the same text."""
    return "".join("line %04d: Gr\u00fc\u00dfe aus Z\u00fcrich\n" % i for i in range(count)).encode("utf-8")


class State:
    lock = threading.Lock()
    served = 0
    fixed_answer = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="text/plain; charset=utf-8", encoding=None, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_chunked(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for start in range(0, len(body), CHUNK):
            piece = body[start:start + CHUNK]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
            # A pause lets each chunk reach the client in a read of its own.
            time.sleep(0.002)
        self.wfile.write(b"0\r\n\r\n")

    def send_without_end(self, drip):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        piece = b"x" * (300 if drip else 65536)
        # Bounded all the same, should a client never let go.
        until = time.monotonic() + 120
        try:
            while time.monotonic() < until:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                if drip:
                    time.sleep(0.25)
        except OSError:
            pass
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.do_GET()

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/count":
            with State.lock:
                served = State.served
            self.send_body(200, str(served).encode())
            return
        with State.lock:
            State.served += 1

        if State.fixed_answer is not None:
            self.send_body(200, State.fixed_answer, "text/plain")
        elif url.path == "/headers":
            lines = "".join("%s: %s\n" % (name, value) for name, value in self.headers.items())
            self.send_body(200, lines.encode("utf-8"))
        elif url.path == "/gzip":
            self.send_body(200, gzip.compress(BODY), encoding="gzip")
        elif url.path == "/deflate":
            self.send_body(200, zlib.compress(BODY), encoding="deflate")
        elif url.path.startswith("/status/"):
            retry_after = parse_qs(url.query).get("retry_after")
            self.send_body(int(url.path[len("/status/"):]), FAULT, "application/xml",
                           headers={"Retry-After": retry_after[0]} if retry_after else None)
        elif url.path == "/cut":
            # Promises the whole body, sends half of it and hangs up.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(BODY)))
            self.end_headers()
            self.wfile.write(BODY[:len(BODY) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif url.path in ("/endless", "/drip"):
            self.send_without_end(url.path == "/drip")
        elif url.path == "/chunks":
            count = int(parse_qs(url.query).get("count", ["100"])[0])
            self.send_chunked(chunk_text(count))
        else:
            self.send_body(404, b"not found")


def watch_parent(server, parent):
    # A test that dies without stopping us must not leave us running.
    while os.getppid() == parent:
        time.sleep(1)
    server.shutdown()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--fixed-answer")
    args = parser.parse_args()
    if args.fixed_answer:
        with open(args.fixed_answer, "rb") as body:
            State.fixed_answer = body.read()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=watch_parent, args=(server, os.getppid()), daemon=True).start()

    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
