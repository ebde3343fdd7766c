"""What the service's gateway does on the wire: the rate and concurrency limits, its error pages,
and the ways a connection goes wrong (reset, stall, a body that trickles and stops)."""

import collections
import select
import socket
import struct
import threading
import time

DEFAULT_RATE_LIMIT = 500  # requests a minute per company, as the service allows
DEFAULT_PER_SECOND = 10  # requests a second per company and app, as the service allows
DEFAULT_CONCURRENT = 10  # requests in progress at once per company, as the service allows
RATE_WINDOW = 60.0
SECOND_WINDOW = 1.0
CHUNK_SIZE = 8192
HOLD_LIMIT = 300.0  # a stalled connection is let go after this long at most


class RateLimiter:
    """Sliding windows of answered requests per realm: one minute and one second.

    A request is let through only when both windows have room, and only then counted in both.
    Refused requests are not counted: a client that waits gets through again, one that
    retries without waiting keeps being refused while a window is full. 0 turns a limit off.
    """

    def __init__(self, per_minute, per_second=0):
        self.per_minute = per_minute
        self.per_second = per_second
        self.lock = threading.Lock()
        self.minute = collections.defaultdict(collections.deque)
        self.second = collections.defaultdict(collections.deque)

    def allow(self, realm, now=None):
        now = time.monotonic() if now is None else now
        with self.lock:
            windows = ((self.minute[realm], RATE_WINDOW, self.per_minute),
                       (self.second[realm], SECOND_WINDOW, self.per_second))
            for q, span, limit in windows:
                while q and now - q[0] >= span:
                    q.popleft()
            if any(limit and limit > 0 and len(q) >= limit for q, _, limit in windows):
                return False
            for q, _, _ in windows:
                q.append(now)
            return True

    def reset(self):
        with self.lock:
            self.minute.clear()
            self.second.clear()


class ConcurrencyLimiter:
    """Data requests in progress per realm, at most `limit` at once (0: no limit).

    `acquire` hands out a slot or None (refused, nothing counted); the slot goes back with
    `release`, which does something the first time only. After `reset` the slots handed out
    before no longer count, and giving them back later changes nothing.
    """

    def __init__(self, limit):
        self.limit = limit
        self.lock = threading.Lock()
        self.active = collections.defaultdict(int)
        self.generation = 0

    def acquire(self, realm):
        with self.lock:
            if self.limit and self.limit > 0 and self.active[realm] >= self.limit:
                return None
            self.active[realm] += 1
            return _Slot(self, realm, self.generation)

    def _give_back(self, slot):
        with self.lock:
            if slot.generation != self.generation:
                return
            self.active[slot.realm] -= 1
            if self.active[slot.realm] <= 0:
                del self.active[slot.realm]

    def in_flight(self):
        with self.lock:
            return {realm: n for realm, n in self.active.items() if n > 0}

    def reset(self):
        with self.lock:
            self.generation += 1
            self.active.clear()


class _Slot:
    def __init__(self, owner, realm, generation):
        self.owner, self.realm, self.generation = owner, realm, generation
        self.released = False

    def release(self):
        if not self.released:
            self.released = True
            self.owner._give_back(self)


def gateway_page(status):
    """The gateway's own HTML error pages."""
    title = {400: "400 Bad Request", 502: "502 Bad Gateway", 504: "504 Gateway Time-out"}[status]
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
    """Keep the connection open and silent until the client gives up (or `limit` seconds).

    True when the client closed the connection (or it broke), False when the time was up.
    """
    deadline = time.time() + limit
    while time.time() < deadline and not stopping():
        try:
            ready, _, _ = select.select([sock], [], [], max(0.0, min(0.2, deadline - time.time())))
            # Whatever the client sends more is swallowed; an orderly close ends the wait.
            if ready and not sock.recv(4096):
                return True
        except (OSError, ValueError):
            return True
    return False


def chunks(data, size=CHUNK_SIZE):
    """`data` in HTTP/1.1 chunked framing, the terminating chunk included."""
    out = []
    for i in range(0, len(data), size):
        piece = data[i:i + size]
        out.append(b"%x\r\n" % len(piece) + piece + b"\r\n")
    out.append(b"0\r\n\r\n")
    return out
