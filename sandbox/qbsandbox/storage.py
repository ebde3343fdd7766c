"""The file storage host: pre-signed URLs for attachment files, and the server that checks them.

Like the service's S3 bucket it takes no credentials of the client's: the URL's own query is the
authorisation (an HMAC over method, path, query and host under a secret made at start, and an
expiry counted from X-Amz-Date), and a request that also carries an Authorization header is
refused. It listens on a port of its own and is named by another host name than the data API.
"""

import datetime
import hashlib
import hmac
import os
import re
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
import uuid
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import attachments, wire

EXPIRES = 900
MAX_EXPIRES = 604800
ALGORITHM = "AWS4-HMAC-SHA256"
ACCESS_KEY = "AKIASANDBOXQUILLVAULT"
MAX_LOG = 20000
KINDS = ("missing", "stall", "stall-body", "slow", "delay", "break", "reset", "500", "503")
REQUIRED = ("X-Amz-Algorithm", "X-Amz-Credential", "X-Amz-Signature", "X-Amz-Date", "X-Amz-SignedHeaders",
            "X-Amz-Expires")


def _amz_date(epoch):
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(epoch))


def _iso(epoch):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))


def _xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Injection:
    def __init__(self, kind, count, ms, attachable_id, until, always):
        self.kind, self.count, self.ms, self.id, self.until, self.always = (kind, count, ms, attachable_id,
                                                                          until, always)

    def describe(self):
        d = {"kind": self.kind, "count": self.count, "ms": self.ms, "id": self.id, "always": self.always}
        if self.until is not None:
            d["seconds_left"] = round(max(0.0, self.until - time.time()), 3)
        return d


class Storage:
    """State of the storage host, shared by the data API (which signs) and its own server."""

    def __init__(self, companies, host):
        self.companies = companies
        self.host = host
        self.port = 0
        self.scheme = "http"
        self.secret = os.urandom(32)
        self.clock_offset = 0.0  # moved ahead to make the URLs issued so far expire
        self.record_url_age = 0.0  # how old the URLs in the records are when issued
        self.lock = threading.Lock()
        self.injections = []
        self.log = []
        self.stopping = False
        self.touch = lambda: None  # counts a request as activity of the sandbox

    def now(self):
        return time.time() + self.clock_offset

    def origin(self):
        return "%s://%s:%d" % (self.scheme, self.host, self.port)

    # --- signing ----------------------------------------------------------

    def _signature(self, method, path, params, host):
        key = urllib.parse.unquote(path)
        canonical_path = urllib.parse.quote(key, safe="/~")
        canonical_query = "&".join(
            "%s=%s" % (urllib.parse.quote(k, safe="~"), urllib.parse.quote(v, safe="~"))
            for k, v in sorted(params) if k != "X-Amz-Signature")
        text = "\n".join([ALGORITHM, method, canonical_path, canonical_query, "host:" + host.lower()])
        return hmac.new(self.secret, text.encode("utf-8"), hashlib.sha256).hexdigest()

    def presign(self, obj, age=0.0):
        """A fresh GET URL for a stored object, dated `age` seconds back."""
        issued = self.now() - age
        date = _amz_date(issued)
        params = [("X-Amz-Algorithm", ALGORITHM), ("X-Amz-Date", date), ("X-Amz-SignedHeaders", "host"),
                  ("X-Amz-Expires", str(EXPIRES)),
                  ("X-Amz-Credential", "%s/%s/us-east-1/s3/aws4_request" % (ACCESS_KEY, date[:8]))]
        path = obj.url_path()
        host = "%s:%d" % (self.host, self.port)
        params.append(("X-Amz-Signature", self._signature("GET", path, params, host)))
        return self.origin() + path + "?" + urllib.parse.urlencode(params, quote_via=urllib.parse.quote)

    def url_for(self, realm, attachable_id, what="file", in_record=False):
        company = self.companies.get(realm)
        objs = attachments.catalog(company).by_id.get(attachable_id) if company else None
        obj = objs.get(what) if objs else None
        if obj is None:
            return None
        return self.presign(obj, self.record_url_age if in_record else 0.0)

    def check(self, method, path, params, headers):
        """None when the request may be served, else (status, code, message, extra elements)."""
        if headers.get("Authorization") is not None:
            # The header's value is not echoed back, unlike the real host: it may hold a token.
            return (400, "InvalidArgument", "Only one auth mechanism allowed; only the X-Amz-Algorithm query "
                    "parameter, Signature query string parameter or the Authorization header should be specified",
                    [("ArgumentName", "Authorization")])
        q = dict(params)
        if not any(k.startswith("X-Amz-") for k in q):
            return 403, "AccessDenied", "Access Denied", []
        missing = [k for k in REQUIRED if k not in q]
        if missing:
            return (400, "AuthorizationQueryParametersError", "Query-string authentication version 4 requires the "
                    "X-Amz-Algorithm, X-Amz-Credential, X-Amz-Signature, X-Amz-Date, X-Amz-SignedHeaders, and "
                    "X-Amz-Expires parameters.", [])
        if q["X-Amz-Algorithm"] != ALGORITHM:
            return (400, "AuthorizationQueryParametersError",
                    'X-Amz-Algorithm only supports "AWS4-HMAC-SHA256"', [])
        try:
            issued = datetime.datetime.strptime(q["X-Amz-Date"], "%Y%m%dT%H%M%SZ").replace(
                tzinfo=datetime.timezone.utc).timestamp()
        except ValueError:
            return (400, "AuthorizationQueryParametersError", "X-Amz-Date must be in the ISO8601 Long Format "
                    "\"yyyyMMdd'T'HHmmss'Z'\"", [])
        expires = q["X-Amz-Expires"]
        if not expires.isdigit() or int(expires) > MAX_EXPIRES:
            return (400, "AuthorizationQueryParametersError", "X-Amz-Expires must be less than a week (in "
                    "seconds) that is 604800", [])
        expected = self._signature(method, path, params, headers.get("Host", ""))
        if not hmac.compare_digest(expected, q["X-Amz-Signature"]):
            return (403, "SignatureDoesNotMatch", "The request signature we calculated does not match the "
                    "signature you provided. Check your key and signing method.", [])
        now = self.now()
        if now > issued + int(expires):
            return (403, "AccessDenied", "Request has expired",
                    [("X-Amz-Expires", expires), ("Expires", _iso(issued + int(expires))), ("ServerTime", _iso(now))])
        return None

    def lookup(self, path):
        key = urllib.parse.unquote(path).lstrip("/")
        company = self.companies.get(key.split("/", 1)[0])
        return attachments.catalog(company).by_key.get(key) if company else None

    # --- injections and the request log ------------------------------------

    def take_injection(self, attachable_id):
        with self.lock:
            now = time.time()
            self.injections = [i for i in self.injections if i.until is None or i.until > now]
            for inj in self.injections:
                if inj.id is not None and inj.id != attachable_id:
                    continue
                if inj.until is None and not inj.always:
                    inj.count -= 1
                    if inj.count <= 0:
                        self.injections.remove(inj)
                return inj
        return None

    def add_log(self, entry):
        with self.lock:
            self.log.append(entry)
            if len(self.log) > MAX_LOG:
                del self.log[: len(self.log) - MAX_LOG]

    def describe(self):
        return {"enabled": True, "base": self.origin(), "scheme": self.scheme, "host": self.host, "port": self.port,
                "expires": EXPIRES, "clock_offset": self.clock_offset, "record_url_age": self.record_url_age,
                "pending": [i.describe() for i in self.injections]}


def error_xml(code, message, extra=(), key=None):
    parts = ["<Code>%s</Code>" % code, "<Message>%s</Message>" % _xml_escape(message)]
    if key is not None:
        parts.append("<Key>%s</Key>" % _xml_escape(key))
    parts += ["<%s>%s</%s>" % (name, _xml_escape(value), name) for name, value in extra]
    parts += ["<RequestId>%s</RequestId>" % uuid.uuid4().hex[:16].upper(),
              "<HostId>%s</HostId>" % uuid.uuid4().hex]
    return '<?xml version="1.0" encoding="UTF-8"?>\n<Error>' + "".join(parts) + "</Error>"


class StorageServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, socket.timeout, BrokenPipeError, ssl.SSLError)):
            return
        traceback.print_exc()


_RANGE = re.compile(r"bytes=(\d*)-(\d*)$")


class StorageHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "AmazonS3"
    sys_version = ""
    timeout = 120

    _SIGNATURE = re.compile(r"(X-Amz-Signature=)[0-9A-Fa-f]*")

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            sys.stderr.write("storage %s - %s\n" % (self.address_string(), self._SIGNATURE.sub(r"\1...", fmt % args)))

    def do_GET(self):
        st = self.server.storage
        st.touch()
        length = self.headers.get("Content-Length", "0")
        if length.isdigit() and 0 < int(length) <= 1 << 20:
            self.rfile.read(int(length))
        split = urllib.parse.urlsplit(self.path)
        path, raw_query = split.path or "/", split.query
        params = urllib.parse.parse_qsl(raw_query, keep_blank_values=True, errors="replace")
        now = time.time()
        self.entry = {"method": self.command, "path": path, "query": raw_query,
                      "params": {k: v for k, v in reversed(params)},
                      "headers": {k: v for k, v in self.headers.items()},
                      "time": datetime.datetime.fromtimestamp(now, datetime.timezone.utc).isoformat(),
                      "epoch": now, "status": None, "id": None, "object": None, "bytes": 0}
        st.add_log(self.entry)
        try:
            self.serve(st, path, params)
        except (ConnectionError, socket.timeout, BrokenPipeError, ssl.SSLError):
            self.close_connection = True
        except Exception:  # noqa: BLE001 - the storage must keep serving
            traceback.print_exc()
            self.close_connection = True

    do_HEAD = do_PUT = do_POST = do_DELETE = do_GET

    def error(self, status, code, message, extra=(), key=None, headers=None):
        body = error_xml(code, message, extra, key).encode("utf-8")
        self.entry["status"] = status
        self.send_response(status)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("x-amz-request-id", uuid.uuid4().hex[:16].upper())
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def serve(self, st, path, params):
        refusal = st.check(self.command, path, params, self.headers)
        if refusal is not None:
            status, code, message, extra = refusal
            return self.error(status, code, message, extra)
        obj = st.lookup(path)
        if obj is not None:
            self.entry["id"] = obj.attachable_id
            self.entry["object"] = "thumbnail" if obj.thumbnail else "file"
        inj = st.take_injection(obj.attachable_id if obj else None)
        mode, ms = None, 0
        if inj is not None:
            mode, ms = inj.kind, max(0, inj.ms)
            if mode == "reset":
                self.close_connection = True
                return wire.reset(self.connection)
            if mode == "stall":
                self.close_connection = True
                return wire.hold(self.connection, stopping=lambda: st.stopping)
            if mode == "delay":
                time.sleep(ms / 1000.0)
            if mode == "500":
                return self.error(500, "InternalError", "We encountered an internal error. Please try again.")
            if mode == "503":
                return self.error(503, "SlowDown", "Please reduce your request rate.")
        key = urllib.parse.unquote(path).lstrip("/")
        if obj is None or mode == "missing":
            return self.error(404, "NoSuchKey", "The specified key does not exist.", key=key)
        self.send_file(st, obj, mode, ms)

    def send_file(self, st, obj, mode, ms):
        f = obj.file
        start, end, status = 0, f.size, 200
        wanted = self.headers.get("Range")
        if wanted:
            m = _RANGE.match(wanted.strip())
            if m and (m.group(1) or m.group(2)):
                if m.group(1):
                    start = int(m.group(1))
                    end = min(f.size, int(m.group(2)) + 1) if m.group(2) else f.size
                else:
                    start = max(0, f.size - int(m.group(2)))
                if start >= f.size or start >= end:
                    return self.error(416, "InvalidRange", "The requested range is not satisfiable",
                                      [("RangeRequested", wanted), ("ActualObjectSize", str(f.size))],
                                      headers={"Content-Range": "bytes */%d" % f.size})
                status = 206
        sha, md5 = f.digests()
        self.entry["status"] = status
        self.send_response(status)
        self.send_header("x-amz-id-2", uuid.uuid4().hex)
        self.send_header("x-amz-request-id", uuid.uuid4().hex[:16].upper())
        self.send_header("Last-Modified", formatdate(_epoch_of(obj.last_modified), usegmt=True))
        self.send_header("ETag", '"%s"' % md5)
        self.send_header("x-amz-server-side-encryption", "AES256")
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, f.size))
        self.send_header("Content-Type", f.ctype)
        self.send_header("Content-Length", str(end - start))
        self.end_headers()
        if self.command == "HEAD":
            return
        cut = start + (end - start) // 2 if mode in ("break", "stall-body") else end
        for piece in f.read(start, cut):
            if st.stopping:
                self.close_connection = True
                return
            self.wfile.write(piece)
            self.entry["bytes"] += len(piece)
            if mode == "slow":
                self.wfile.flush()
                time.sleep(ms / 1000.0)
        if mode in ("break", "stall-body"):
            self.wfile.flush()
            self.close_connection = True
            if mode == "stall-body":
                return wire.hold(self.connection, stopping=lambda: st.stopping)
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def _epoch_of(service_time):
    try:
        return datetime.datetime.fromisoformat(service_time).timestamp()
    except ValueError:
        return time.time()


def start(storage, port, context=None, quiet=False):
    """Listen on 127.0.0.1:`port` (0: a free one); returns the server, already serving."""
    server = StorageServer(("127.0.0.1", port), StorageHandler)
    server.storage = storage
    server.quiet = quiet
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        storage.scheme = "https"
    storage.port = server.server_address[1]
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    return server
