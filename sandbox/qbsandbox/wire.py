"""What the service's gateway does on the wire: the rate limit, its error pages, and the ways a
connection goes wrong (reset, stall, a body that trickles and stops)."""

import collections
import select
import socket
import struct
import threading
import time

DEFAULT_RATE_LIMIT = 500  # requests a minute per company, as the service allows
RATE_WINDOW = 60.0
CHUNK_SIZE = 8192
HOLD_LIMIT = 300.0  # a stalled connection is let go after this long at most


class RateLimiter:
    """A sliding one-minute window of answered requests per realm.

    Refused requests are not counted: a client that waits gets through again, one that
    retries without waiting keeps being refused while the window is full.
    """

    def __init__(self, per_minute):
        self.per_minute = per_minute
        self.lock = threading.Lock()
        self.seen = collections.defaultdict(collections.deque)

    def allow(self, realm, now=None):
        if not self.per_minute or self.per_minute <= 0:
            return True
        now = now or time.time()
        with self.lock:
            q = self.seen[realm]
            while q and now - q[0] >= RATE_WINDOW:
                q.popleft()
            if len(q) >= self.per_minute:
                return False
            q.append(now)
            return True

    def reset(self):
        with self.lock:
            self.seen.clear()


def gateway_page(status):
    """The gateway's own HTML error pages."""
    title = {502: "502 Bad Gateway", 504: "504 Gateway Time-out"}[status]
    return ("<html>\r\n<head><title>%s</title></head>\r\n<body>\r\n<center><h1>%s</h1></center>\r\n"
            "</body>\r\n</html>\r\n" % (title, title))


def reset(sock):
    """Drop the connection with a TCP reset, not an orderly close."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


def hold(sock, limit=HOLD_LIMIT, stopping=lambda: False):
    """Keep the connection open and silent until the client gives up (or `limit` seconds)."""
    deadline = time.time() + limit
    while time.time() < deadline and not stopping():
        try:
            ready, _, _ = select.select([sock], [], [], 0.2)
            # Whatever the client sends more is swallowed; an orderly close ends the wait.
            if ready and not sock.recv(4096):
                return
        except (OSError, ValueError):
            return


def chunks(data, size=CHUNK_SIZE):
    """`data` in HTTP/1.1 chunked framing, the terminating chunk included."""
    out = []
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out.append(b"%x\r\n" % len(piece) + piece + b"\r\n")
    out.append(b"0\r\n\r\n")
    return out
