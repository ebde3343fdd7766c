#!/usr/bin/python3
"""A proxy in front of the local sandbox that gives its data answers the service's latency.

Every request is passed on unchanged (its Host header too, so that signatures still match); an
answer to a data request (a path under /v3/) is held back until MS milliseconds plus MS_PER_KB
for each KB of its body have passed since the proxy received the whole answer, then sent. One
line of JSON per data request goes to LOG: its path, status, body bytes, and its service time
(from the request's arrival to the answer's last byte), so that a benchmark can compute what the
service's limits allow for the very same requests.

  latency_proxy.py --target http://127.0.0.1:PORT --port-file FILE --log FILE [--ms 300] [--ms-per-kb 0.2]
"""

import argparse
import os
import http.client
import json
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "te", "trailer", "upgrade",
              "proxy-authorization", "proxy-authenticate"}


class Proxy(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def upstream(self):
        local = self.server.local
        connection = getattr(local, "connection", None)
        if connection is None:
            target = urllib.parse.urlsplit(self.server.target)
            connection = http.client.HTTPConnection(target.hostname, target.port, timeout=600)
            local.connection = connection
        return connection

    def relay(self):
        arrived = time.monotonic()
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length else None
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        for attempt in (1, 2):
            connection = self.upstream()
            try:
                connection.request(self.command, self.path, body=body, headers=headers)
                answer = connection.getresponse()
                data = answer.read()
                break
            except (http.client.HTTPException, OSError):
                connection.close()
                self.server.local.connection = None
                if attempt == 2:
                    raise
        data_request = self.path.startswith("/v3/")
        if data_request:
            hold = (self.server.ms + self.server.ms_per_kb * len(data) / 1024.0) / 1000.0
            time.sleep(hold)
        self.send_response(answer.status, answer.reason)
        for k, v in answer.getheaders():
            if k.lower() not in HOP_BY_HOP and k.lower() != "content-length":
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()
        if data_request:
            split = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(split.query).get("query", [""])[0]
            entry = {"path": split.path, "query": query, "status": answer.status, "bytes": len(data),
                     "arrived": arrived, "seconds": time.monotonic() - arrived}
            with self.server.log_lock:
                self.server.log.write(json.dumps(entry) + "\n")
                self.server.log.flush()

    do_GET = do_POST = do_PUT = do_DELETE = relay


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--target", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--ms", type=float, default=300.0)
    ap.add_argument("--ms-per-kb", type=float, default=0.2)
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    server.daemon_threads = True
    server.target, server.ms, server.ms_per_kb = args.target, args.ms, args.ms_per_kb
    server.local = threading.local()
    server.log = open(args.log, "a")
    server.log_lock = threading.Lock()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
