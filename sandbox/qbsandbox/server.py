"""The sandbox's HTTP server: routing, OAuth checks, data answers and the control interface."""

import argparse
import datetime
import gzip
import json
import os
import re
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import attachments, model, pages, reports, responses, storage, usage, wire
from .clock import Clock, pacific
from .store import Store
from .company import (ACTIVE_FILTERED, ALL_ENTITIES, DEFAULT_REALM, SINGLE_RECORD, build_companies,
                      canonical_names)
from .grants import DEFAULT_REFRESH_GRACE, GrantStore
from .oauth import TIMESTAMP_LIFETIME, Validator, Verifier
from .oauth2 import OAuth2
from .oauth2_routes import OAuth2Handlers, bearer_token_of
from .query import QueryError, narrow, parse
from .data_routes import DataHandlers
from .writes import set_closing_date
from .batch import BatchLimiter
from .tokens import ACCESS_LIFETIME_DAYS, RENEWAL_WINDOW_DAYS, NonceCache, TokenStore

CONSUMER_KEY = "qyprdQuillvaultSandboxDemoKey1"
CONSUMER_SECRET = "QuillvaultSandboxDemoConsumerSecret00001"
APP_NAME = "Quillvault"
DEFAULT_VERSIONS = "Ledgerline Payroll,3.2\r\nQuillvault,1.1\r\n"
MAX_BODY = 1 << 20
MAX_UPLOAD = 32 << 20  # an attachment upload carries the file itself
MAX_LOG = 20000
INJECTION_KINDS = ("throttle", "fault", "break", "slow", "empty", "malformed", "html", "reset", "trickle", "stall",
                   "502", "504", "400", "invalid_client", "echo", "short")
TOKEN_PATHS = ("/oauth2/v1/tokens/bearer", "/v2/oauth2/tokens/revoke")

# The service writes its data answers' charset in lower case.
XML_TYPE = "application/xml;charset=utf-8"
JSON_TYPE = "application/json;charset=utf-8"
PLATFORM_TYPE = "text/xml; charset=utf-8"
FORM_TYPE = "text/plain;charset=UTF-8"
HTML_TYPE = "text/html; charset=utf-8"


class Injection:
    """`count` requests answered the `kind` way, or every request until `until` (epoch seconds)."""

    def __init__(self, kind, count, ms=0, code=None, scope="data", until=None):
        self.kind, self.count, self.ms, self.code, self.scope, self.until = kind, count, ms, code, scope, until

    def describe(self):
        d = {"kind": self.kind, "count": self.count, "ms": self.ms, "code": self.code, "scope": self.scope}
        if self.until is not None:
            d["seconds_left"] = round(max(0.0, self.until - time.time()), 3)
        return d



def _resolvable(host):
    """`host`, or 127.0.0.1 where this machine cannot resolve it (a bare chroot without localhost)."""
    try:
        socket.getaddrinfo(host, None)
        return host
    except (socket.gaierror, UnicodeError):
        return "127.0.0.1"

class App:
    """State shared by all request threads."""

    def __init__(self, args):
        self.quiet = args.quiet
        self.store = TokenStore(args.data)
        self.nonces = NonceCache(TIMESTAMP_LIFETIME)
        self.verifier = Verifier(Validator(self.store, self.nonces, {CONSUMER_KEY: CONSUMER_SECRET}))
        self.grants = GrantStore(args.data)
        self.grants.refresh_grace = args.refresh_grace
        self.own_origins = []  # scheme://host:port the sandbox answers on, known once it listens
        self.oauth2 = OAuth2(self.grants, lambda: self.own_origins)
        # The companies' changes and the clock live in one sqlite file under --data.
        self.db = Store(args.data)
        self.clock = Clock(self.db)
        responses.clock = self.clock.now
        self.usage = usage.Usage()
        self.batch_limiter = BatchLimiter()
        self.companies = build_companies(args.profile, args.seed, args.sizes, self.db, self.clock)
        for company in self.companies.values():
            company.attachment_files = not args.no_attachment_files
            company.large_attachment = args.large_attachment
        # The storage host of the attachment files; None when they are turned off.
        self.storage = None if args.no_attachment_files else storage.Storage(self.companies,
                                                                             _resolvable(args.storage_host))
        if self.storage is not None:
            self.storage.touch = self.touch
        self.entities = canonical_names()
        self.versions = args.versions if args.versions is not None else DEFAULT_VERSIONS
        self.limiter = wire.RateLimiter(args.rate_limit, args.rate_limit_per_second)
        self.concurrency = wire.ConcurrencyLimiter(args.concurrent_limit)
        self.throttle_json = args.throttle_json
        self.chunked = not args.no_chunked
        self.tls = False
        self.stopping = False
        self.lock = threading.Lock()
        self.injections = []
        self.log = []
        self.last_activity = time.time()

    def touch(self):
        self.last_activity = time.time()

    def take_injection(self, is_data, is_token=False):
        with self.lock:
            now = time.time()
            self.injections = [i for i in self.injections if i.until is None or i.until > now]
            for inj in self.injections:
                if inj.scope == "all" or (is_token if inj.scope == "tokens" else is_data):
                    if inj.until is not None:
                        return inj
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


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that went away mid-answer is routine here; anything else goes
        # to the sandbox's own stderr, never to a client.
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, socket.timeout, BrokenPipeError, ssl.SSLError)):
            return
        traceback.print_exc()


def _first(params, name, default=None):
    for k, v in params:
        if k == name:
            return v
    return default


def _int(value, default):
    try:
        return int(value)
    except (TypeError, ValueError):
        return default


class Handler(OAuth2Handlers, DataHandlers, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QBOSandbox/1.0"
    sys_version = ""
    timeout = 120
    app_name = APP_NAME

    # --- plumbing ---------------------------------------------------------

    def first_param(self, name, default=None):
        return _first(self.params, name, default)

    _SECRET_PARAMS = re.compile(r"((?:^|[?&])(?:code|oauth_verifier|oauth_signature)=)[^&\s\"]*")

    def log_message(self, fmt, *args):
        if not self.server.app.quiet:
            # Codes handed through the query string stay out of the access log.
            line = self._SECRET_PARAMS.sub(r"\1...", fmt % args)
            sys.stderr.write("%s - %s\n" % (self.address_string(), line))

    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    def handle_any(self):
        app = self.server.app
        app.touch()
        self.app = app
        self.sent = False
        self.mode = None
        self.entry = None
        length = _int(self.headers.get("Content-Length", "0"), -1)
        limit = MAX_UPLOAD if self.path.split("?", 1)[0].endswith("/upload") else MAX_BODY
        if length < 0 or length > limit:
            self.close_connection = True
            self.respond(413, pages.error(413, "Payload Too Large", "The request body is too large."), HTML_TYPE)
            return
        self.raw_body = self.rfile.read(length) if length else b""
        self.body = self.raw_body.decode("utf-8", "replace")
        split = urllib.parse.urlsplit(self.path)
        self.req_path = split.path or "/"
        self.raw_query = split.query
        try:
            self.params = urllib.parse.parse_qsl(self.raw_query, keep_blank_values=True, errors="replace")
        except ValueError:
            self.params = []
        control = self.req_path.startswith("/_control/")
        if not control:
            now = time.time()
            self.entry = {"method": self.command, "path": self.req_path, "query": self.raw_query,
                          "params": {k: v for k, v in reversed(self.params)},
                          "headers": {k: v for k, v in self.headers.items()},
                          "time": datetime.datetime.fromtimestamp(now, datetime.timezone.utc).isoformat(),
                          "epoch": now, "status": None}
            app.add_log(self.entry)
        slot = None
        try:
            if control:
                self.control(self.req_path[len("/_control/"):])
                return
            realm = self._REALM_PATH.match(self.req_path)
            if realm:
                # Every data request in progress holds a slot of its company, injected ones too
                # (a stalled request is one the service is still working on); one refused here
                # takes no injection and is not counted in the rate windows.
                slot = app.concurrency.acquire(realm.group(1))
                if slot is None:
                    return self.send_fault(responses.throttle_fault(), force_xml=not app.throttle_json)
            inj = app.take_injection(self.req_path.startswith("/v3/"), self.req_path in TOKEN_PATHS)
            if inj is not None and self.inject(inj):
                return
            if realm and not app.limiter.allow(realm.group(1)):
                return self.send_fault(responses.throttle_fault(), force_xml=not app.throttle_json)
            self.route()
        except (ConnectionError, socket.timeout):
            # The client went away while being answered: routine, nothing to report.
            self.close_connection = True
        except Exception:  # noqa: BLE001 - the sandbox must keep serving
            # A fault in the sandbox itself: the client gets the service's
            # system fault, the sandbox's stderr the details.
            traceback.print_exc()
            if not self.sent:
                self.mode = None
                self.send_fault(responses.system_fault())
            else:
                self.close_connection = True
        finally:
            # However the request ended (answered, injected, refused, a client gone, an
            # exception, even one from the fault answer above), its slot goes back.
            if slot is not None:
                slot.release()

    _REALM_PATH = re.compile(r"/v3/company/([^/]+)/")

    def wants_json(self):
        return "application/json" in self.headers.get("Accept", "").lower()

    def accepts_gzip(self):
        for part in self.headers.get("Accept-Encoding", "").split(","):
            fields = part.strip().split(";")
            name = fields[0].strip().lower()
            if name in ("gzip", "x-gzip", "*"):
                q = 1.0
                for f in fields[1:]:
                    f = f.strip()
                    if f.startswith("q="):
                        try:
                            q = float(f[2:])
                        except ValueError:
                            q = 0.0
                return q > 0
        return False

    def full_uri(self):
        host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
        # The signature base string names the scheme the client used.
        uri = "%s://%s%s" % ("https" if self.app.tls else "http", host, self.req_path)
        return uri + ("?" + self.raw_query if self.raw_query else "")

    def respond(self, status, body, ctype, headers=None):
        data = body.encode("utf-8") if isinstance(body, str) else body
        if self.mode == "empty":
            data = b""
        elif self.mode == "malformed":
            data = data[: max(1, len(data) // 2)]
        encoded = False
        if data and self.accepts_gzip():
            data = gzip.compress(data, compresslevel=5)
            encoded = True
        if self.entry is not None:
            self.entry["status"] = status
        data_api = self.req_path.startswith("/v3/")
        # Every data page the service sends is chunked.
        chunked = self.app.chunked and data_api and status == 200 and self.command != "HEAD"
        self.sent = True
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(data)))
        if encoded:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("intuit_tid", uuid.uuid4().hex[:24])
        if data_api:
            self.send_header("Expires", "0")
            self.send_header("Cache-Control", "max-age=0, no-cache, no-store, must-revalidate, private")
        if self.app.tls:
            self.send_header("Strict-Transport-Security", "max-age=15552000")
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        wire_data = b"".join(wire.chunks(data)) if chunked else data
        if self.mode == "break":
            # Promise the whole body, send half of it, then drop the connection.
            self.wfile.write(wire_data[: len(wire_data) // 2])
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if self.mode == "trickle":
            self.trickle(wire_data[: len(wire_data) // 2])
            return
        self.wfile.write(wire_data)

    def trickle(self, data):
        """A few bytes every `ms`, then nothing more while the connection stays open."""
        self.close_connection = True
        deadline = time.time() + wire.HOLD_LIMIT
        for i in range(0, len(data), 16):
            if time.time() > deadline or self.app.stopping:
                return
            self.wfile.write(data[i:i + 16])
            self.wfile.flush()
            # The pause ends early when the client gives up, so the request ends then too.
            if wire.hold(self.connection, self.trickle_ms / 1000.0, lambda: self.app.stopping):
                return
        wire.hold(self.connection, max(0.0, deadline - time.time()), lambda: self.app.stopping)

    def send_fault(self, fault, force_xml=False, headers=None):
        if self.wants_json() and not force_xml:
            self.respond(fault.status, fault.json(), JSON_TYPE, headers)
        else:
            self.respond(fault.status, fault.xml(), XML_TYPE, headers)

    def send_json(self, value, status=200):
        self.respond(status, json.dumps(value, ensure_ascii=False), JSON_TYPE)

    def inject(self, inj):
        """Answer as the injection says; False when the normal answer should follow."""
        if inj.kind == "slow":
            time.sleep(max(0, inj.ms) / 1000.0)
            return False
        if inj.kind in ("break", "empty", "malformed", "trickle", "short"):
            self.mode = inj.kind
            self.trickle_ms = max(0, inj.ms)
            return False
        if inj.kind == "reset":
            self.close_connection = True
            self.sent = True
            wire.reset(self.connection)
        elif inj.kind == "stall":
            self.close_connection = True
            self.sent = True
            wire.hold(self.connection, stopping=lambda: self.app.stopping)
        elif inj.kind in ("502", "504"):
            self.respond(int(inj.kind), wire.gateway_page(int(inj.kind)), "text/html")
        elif inj.kind == "400":
            self.respond(400, wire.gateway_page(400), "text/html")
        elif inj.kind == "invalid_client":
            # What the token endpoint answers a client whose ID or secret it does not know.
            self.respond(401, json.dumps({"error": "invalid_client"}), JSON_TYPE,
                         {"WWW-Authenticate": 'Basic realm="Intuit"'})
        elif inj.kind == "echo":
            # A refusal whose description repeats the secret values the request carried.
            sent = [v for k, v in urllib.parse.parse_qsl(self.form_body()) if k in ("code", "refresh_token")]
            self.respond(400, json.dumps({"error": "invalid_request",
                                          "error_description": "not accepted: " + " ".join(sent)}), JSON_TYPE)
        elif inj.kind == "throttle":
            # The throttling layer answers in XML whatever was asked for (unless told otherwise).
            self.send_fault(responses.throttle_fault(), force_xml=not self.app.throttle_json)
        elif inj.kind == "fault":
            self.send_fault(responses.injected_fault(inj.code))
        else:
            self.respond(503, pages.error(503, "Service Unavailable",
                                          "The server is temporarily unable to service your request due to "
                                          "maintenance downtime or capacity problems. Please try again later."),
                         HTML_TYPE)
        return True

    # --- routing ------------------------------------------------------------

    def route(self):
        p = self.req_path
        m = self.command
        if p.startswith("/v3/"):
            return self.data()
        simple = {
            "/": lambda: self.respond(200, pages.index(), HTML_TYPE),
            "/oauth/v1/get_request_token": self.request_token,
            "/oauth/v1/get_access_token": self.access_token,
            "/Connect/Begin": self.consent_page,
            "/Connect/Authorise": self.consent_given,
            "/Connect/Authorize": self.consent_given,
            "/api/v1/connection/reconnect": self.reconnect,
            "/api/v1/connection/disconnect": self.disconnect,
            "/soft/Quillvault/authorised.html": self.callback_page,
            "/soft/Quillvault/": lambda: self.respond(200, pages.product(), HTML_TYPE),
            "/soft/Quillvault/index.html": lambda: self.respond(200, pages.product(), HTML_TYPE),
            "/soft/versions.txt": lambda: self.respond(200, self.app.versions, "text/plain; charset=utf-8"),
            "/connect/oauth2": self.oauth2_consent,
            "/oauth2/v1/tokens/bearer": self.oauth2_token,
            "/v2/oauth2/tokens/revoke": self.oauth2_revoke,
        }
        handler = simple.get(p)
        if handler is None:
            if p == "/soft/Quillvault":
                return self.respond(301, "", HTML_TYPE, {"Location": "/soft/Quillvault/"})
            return self.respond(404, pages.error(404, "Not Found", "No page at %s." % p), HTML_TYPE)
        allowed = ("GET", "POST") if p in ("/oauth/v1/get_request_token", "/oauth/v1/get_access_token",
                                           "/Connect/Authorise", "/Connect/Authorize", "/connect/oauth2") else ("GET",)
        if p in ("/oauth2/v1/tokens/bearer", "/v2/oauth2/tokens/revoke"):
            allowed = ("POST",)
        if m not in allowed and not (m == "HEAD" and "GET" in allowed):
            return self.respond(405, pages.error(405, "Method Not Allowed", "%s is not allowed here." % m),
                                HTML_TYPE, {"Allow": ", ".join(allowed)})
        return handler()

    def form_body(self):
        ctype = self.headers.get("Content-Type", "")
        return self.body if "application/x-www-form-urlencoded" in ctype else ""

    def check(self, kind):
        return self.app.verifier.check(kind, self.full_uri(), self.command,
                                       {k: v for k, v in self.headers.items()}, self.form_body())

    # --- OAuth endpoints --------------------------------------------------------

    def oauth_refused(self, problem, extra=""):
        self.respond(401, "oauth_problem=%s%s" % (problem, extra), FORM_TYPE,
                     {"WWW-Authenticate": 'OAuth realm="%s"' % self.headers.get("Host", "")})

    def request_token(self):
        params = dict(self.params)
        if self.form_body():
            params.update(urllib.parse.parse_qsl(self.form_body(), keep_blank_values=True))
        if not params.get("oauth_callback") and "oauth_callback" not in self.headers.get("Authorization", ""):
            return self.oauth_refused("parameter_absent", "&oauth_parameters_absent=oauth_callback")
        ok, problem, _ = self.check("request")
        if not ok:
            return self.oauth_refused(problem)
        callback = params.get("oauth_callback") or "oob"
        key, rec = self.app.store.new_request_token(CONSUMER_KEY, callback)
        body = urllib.parse.urlencode([("oauth_token", key), ("oauth_token_secret", rec["secret"]),
                                       ("oauth_callback_confirmed", "true")])
        self.respond(200, body, FORM_TYPE)

    def access_token(self):
        ok, problem, token = self.check("access")
        if not ok:
            return self.oauth_refused(problem)
        result = self.app.store.exchange(token)
        if result is None:
            return self.oauth_refused("token_used")
        key, rec = result
        body = urllib.parse.urlencode([("oauth_token", key), ("oauth_token_secret", rec["secret"])])
        self.respond(200, body, FORM_TYPE)

    # --- consent ------------------------------------------------------------

    def consent_page(self):
        token = _first(self.params, "oauth_token", "")
        if not token or self.app.store.request_token_problem(token):
            return self.respond(400, pages.error(400, "Bad Request",
                                                 "The request token is missing, unknown, used or expired. "
                                                 "Start the connection again from the application."), HTML_TYPE)
        self.respond(200, pages.consent(APP_NAME, token, list(self.app.companies.values())), HTML_TYPE)

    def authorise(self, token, realm):
        """Consent for `realm`; returns (verifier, callback) or raises ValueError with the reason."""
        if realm not in self.app.companies:
            raise ValueError("unknown company ID %s" % realm)
        verifier = self.app.store.authorise(token, realm)
        if verifier is None:
            raise ValueError("the request token is missing, unknown, used or expired")
        return verifier, self.app.store.get(token)["callback"]

    def consent_given(self):
        params = list(self.params)
        if self.form_body():
            params += urllib.parse.parse_qsl(self.form_body(), keep_blank_values=True)
        token = _first(params, "oauth_token", "")
        realm = _first(params, "realm", None) or _first(params, "realmId", None) or DEFAULT_REALM
        try:
            verifier, callback = self.authorise(token, realm)
        except ValueError as e:
            return self.respond(400, pages.error(400, "Bad Request", "Cannot authorise: %s." % e), HTML_TYPE)
        if not callback or callback == "oob":
            return self.respond(200, pages.authorised(verifier, realm), HTML_TYPE)
        query = urllib.parse.urlencode([("oauth_token", token), ("oauth_verifier", verifier),
                                        ("realmId", realm), ("dataSource", "QBO")])
        location = callback + ("&" if "?" in callback else "?") + query
        self.respond(302, pages.page("Redirecting", '<a href="%s">Continue</a>' % location.replace('"', "%22")),
                     HTML_TYPE, {"Location": location})

    def callback_page(self):
        error = _first(self.params, "error")
        if error:
            return self.respond(200, pages.authorised("", "", "The authorisation was not given (%s). "
                                                              "Please start the connection again." % error),
                                HTML_TYPE)
        verifier = _first(self.params, "oauth_verifier", "") or _first(self.params, "code", "")
        realm = _first(self.params, "realmId", "")
        if not verifier or not realm:
            return self.respond(200, pages.authorised("", "", "No authorisation code was received. "
                                                              "Please start the connection again."), HTML_TYPE)
        self.respond(200, pages.authorised(verifier, realm), HTML_TYPE)

    # --- connection management --------------------------------------------

    def reconnect(self):
        ok, problem, token = self.check("resource")
        if not ok:
            return self.respond(200, responses.reconnect_xml(270, "OAuth Token Rejected"), PLATFORM_TYPE)
        rec = self.app.store.get(token)
        if self.app.store.age_days(rec) < ACCESS_LIFETIME_DAYS - RENEWAL_WINDOW_DAYS:
            return self.respond(200, responses.reconnect_xml(212, "Token Refresh Window Out of Bounds"),
                                PLATFORM_TYPE)
        key, new = self.app.store.renew(token)
        self.respond(200, responses.reconnect_xml(0, "", key, new["secret"]), PLATFORM_TYPE)

    def disconnect(self):
        ok, problem, token = self.check("resource")
        if not ok:
            return self.respond(200, responses.platform_xml(270, "OAuth Token Rejected"), PLATFORM_TYPE)
        self.app.store.revoke(token)
        self.respond(200, responses.platform_xml(0), PLATFORM_TYPE)

    # --- data API -----------------------------------------------------------

    _DATA = re.compile(r"/v3/company/([^/]+)/([A-Za-z-]+)(?:/([^/]+))?/?")
    _TEMP_URL = re.compile(r"\{\{temp-url:(file|thumbnail):(\d+)\}\}")
    _FILE_OPS = {"download": "file", "attachable-thumbnail": "thumbnail"}

    def data(self):
        m = self._DATA.fullmatch(self.req_path)
        if not m:
            return self.send_fault(responses.not_found_fault(self.req_path))
        realm, op, arg = m.group(1), m.group(2).lower(), m.group(3)
        entity = self.app.entities.get(op)
        # Reads are GET; writes, batches and uploads are POST.
        allowed = ("POST",) if op in ("batch", "upload") or (entity and arg is None) else ("GET",)
        if op == "cdc":
            allowed = ("GET",)
        if self.command not in allowed and not (self.command == "HEAD" and "GET" in allowed):
            return self.send_fault(responses.method_fault(self.command), headers={"Allow": ", ".join(allowed)})
        minor = _first(self.params, "minorversion")
        if minor is not None and self.entry is not None:
            # Minor versions below 75 are no longer served: the answer is 75's.
            self.entry["minorversion"] = max(75, _int(minor, 75))
        if bearer_token_of(self.headers) is not None:
            if self.bearer_refusal():
                return
            token_realm = self.bearer_realm
        else:
            token_realm = self.signed_realm()
            if token_realm is None:
                return
        company = self.app.companies.get(realm)
        if company is None or token_realm != realm:
            return self.send_fault(responses.realm_fault(realm))
        fmt = "json" if self.wants_json() else "xml"
        if op == "query" and arg is None:
            self.app.usage.count(realm, "reads")
            return self.query(company, fmt)
        if op in self._FILE_OPS and arg is not None:
            self.app.usage.count(realm, "reads")
            return self.temp_url(company, arg, self._FILE_OPS[op])
        if op == "reports" and arg is not None:
            self.app.usage.count(realm, "reads")
            return self.report(company, arg, fmt)
        if arg is None and op in ("batch", "upload", "cdc"):
            return {"batch": self.batch, "upload": self.upload, "cdc": self.change_feed}[op](company, fmt)
        if entity is not None and arg is None:
            return self.write(company, entity, fmt)
        if entity is None or arg is None:
            return self.send_fault(responses.not_found_fault(self.req_path))
        self.app.usage.count(realm, "reads")
        # A read by Id (companyinfo/{realm} reads the company information).
        recs = company.records(entity)
        wanted = "1" if entity == "CompanyInfo" and arg == realm else arg
        index = next((i for i, r in enumerate(recs) if model.record_id(r) == wanted), None)
        if index is None:
            return self.send_fault(responses.Fault(
                400, "ValidationFault", "610", "Object Not Found",
                "Object Not Found : Something you're trying to use has been made inactive. Check the fields "
                "with accounts, customers, items, vendors or employees."))
        frag = self.with_urls(company, entity, company.fragment(entity, index, fmt, depth=1), fmt)
        if fmt == "json":
            return self.respond(200, responses.intuit_json(entity, frag), JSON_TYPE)
        return self.respond(200, responses.intuit_xml(frag), XML_TYPE)

    def report(self, company, name, fmt):
        canonical = reports.report_name(name)
        if canonical is None:
            return self.send_fault(responses.not_found_fault(self.req_path))
        # A report is a data read: the usage counter counts it here, as it counts queries.
        params = {k: v for k, v in reversed(self.params) if k != "minorversion"}
        try:
            tree = reports.run(company, canonical, params, now=self.app.clock.now())
        except reports.ReportError as e:
            return self.send_fault(e.fault)
        if fmt == "json":
            return self.respond(200, reports.to_json(tree), JSON_TYPE)
        return self.respond(200, reports.to_xml(tree), XML_TYPE)

    def with_urls(self, company, entity, text, fmt):
        """Attachables with their temporary download URLs signed now (rendered records hold markers)."""
        if entity != "Attachable":
            return text
        st = self.app.storage

        def url(m):
            u = st.url_for(company.realm, m.group(2), m.group(1), in_record=True) if st else None
            u = u or ""
            return u.replace("&", "&amp;") if fmt == "xml" else u
        return self._TEMP_URL.sub(url, text)

    def temp_url(self, company, attachable_id, what):
        """A fresh temporary URL of an attachment's file (or thumbnail), as plain text."""
        url = self.app.storage.url_for(company.realm, attachable_id, what) if self.app.storage else None
        if url is None:
            return self.send_fault(responses.Fault(
                400, "ValidationFault", "610", "Object Not Found",
                "Object Not Found : Something you're trying to use has been made inactive. Check the fields "
                "with accounts, customers, items, vendors or employees."))
        self.respond(200, url, "text/plain;charset=utf-8")

    def signed_realm(self):
        """The realm of a request's OAuth 1.0a access token, or None after answering the refusal."""
        ok, problem, token = self.check("resource")
        if not ok:
            detail = {"token_expired": "Token expired", "token_revoked": "Token revoked",
                      "nonce_used": "Nonce already used", "timestamp_refused": "Timestamp refused",
                      "signature_invalid": "Signature invalid"}.get(problem, "OAuth problem: %s" % problem)
            return self.send_fault(responses.auth_fault(detail),
                                   headers={"WWW-Authenticate": 'OAuth realm="%s"' % self.headers.get("Host", "")})
            return None
        return self.app.store.get(token)["realm"]

    def query(self, company, fmt):
        text = _first(self.params, "query")
        if text is None and self.form_body():
            text = _first(urllib.parse.parse_qsl(self.form_body(), keep_blank_values=True), "query")
        if text is None:
            return self.send_fault(responses.parser_fault('Encountered "<EOF>" at line 1, column 1.'))
        try:
            q = parse(text, self.app.entities)
        except QueryError as e:
            return self.send_fault(e.fault)
        if q.active is not None and q.entity not in ACTIVE_FILTERED:
            return self.send_fault(responses.validation_fault("property 'Active' is not queryable"))
        selected = narrow(company.records(q.entity), company.selected(q.entity, q.active), q)
        if q.count:
            body = responses.count_json(len(selected)) if fmt == "json" else responses.count_xml(len(selected))
        else:
            page = selected[q.start - 1: q.start - 1 + q.max]
            if self.mode == "short":
                # A page that lost its last record on the way, as a hiccup of the service would.
                page = page[:-1]
            frags = [company.fragment(q.entity, i, fmt) for i in page]
            with_start = q.entity not in SINGLE_RECORD
            if fmt == "json":
                body = responses.query_page_json(q.entity, frags, q.start, with_start)
            else:
                body = responses.query_page_xml(q.entity, frags, q.start, with_start)
            body = self.with_urls(company, q.entity, body, fmt)
        self.respond(200, body, JSON_TYPE if fmt == "json" else XML_TYPE)

    # --- control interface ------------------------------------------------------

    def control(self, name):
        app = self.app
        params = dict(reversed(self.params))
        fn = getattr(self, "control_" + name.replace("-", "_").rstrip("/"), None)
        if fn is None:
            return self.send_json({"error": "unknown control %s" % name}, 404)
        try:
            result = fn(app, params)
        except ValueError as e:
            return self.send_json({"error": str(e)}, 400)
        return self.send_json(result)

    def _company(self, app, params):
        realm = params.get("realm") or DEFAULT_REALM
        company = app.companies.get(realm)
        if company is None:
            raise ValueError("unknown realm %s" % realm)
        return company

    def _entity(self, app, params):
        entity = app.entities.get((params.get("entity") or "").lower())
        if entity is None:
            raise ValueError("unknown entity %s" % params.get("entity"))
        return entity

    def control_consent(self, app, params):
        realm = params.get("realm") or DEFAULT_REALM
        verifier, _ = self.authorise(params.get("oauth_token", ""), realm)
        return {"oauth_verifier": verifier, "realmId": realm}

    def control_inject(self, app, params):
        kind = params.get("kind", "")
        count = _int(params.get("count"), 1)
        with app.lock:
            if kind in ("clear", "none") or count <= 0:
                app.injections.clear()
            elif kind in INJECTION_KINDS:
                until = None
                if params.get("seconds"):
                    try:
                        until = time.time() + float(params["seconds"])
                    except ValueError:
                        raise ValueError("seconds must be a number")
                app.injections.append(Injection(kind, count, _int(params.get("ms"), 1000), params.get("code"),
                                                params.get("scope") if params.get("scope") in ("all", "tokens")
                                                else "data", until))
            else:
                raise ValueError("unknown kind %r; one of %s, or clear" % (kind, ", ".join(INJECTION_KINDS)))
            return {"pending": [i.describe() for i in app.injections]}

    def control_rename(self, app, params):
        company = self._company(app, params)
        name = params.get("name")
        if not name:
            raise ValueError("name is required")
        company.rename(name)
        return {"realmId": company.realm, "name": company.name}

    def control_age_tokens(self, app, params):
        try:
            days = float(params.get("days", ""))
        except ValueError:
            raise ValueError("days must be a number")
        app.store.age_all(days)
        app.grants.age_all(days)
        return {"aged_days": days, "tokens": len(app.store.tokens), "oauth2_grants": len(app.grants.grants)}

    def control_tokens(self, app, params):
        with app.store.lock:
            oauth1 = [{"oauth_token": k, "kind": r["kind"], "state": r["state"], "realmId": r.get("realm"),
                       "age_days": round(app.store.age_days(r), 4)} for k, r in app.store.tokens.items()]
        return oauth1 + app.grants.describe()

    def control_size(self, app, params):
        company = self._company(app, params)
        entity = self._entity(app, params)
        if entity in SINGLE_RECORD:
            raise ValueError("%s always has one record" % entity)
        count = _int(params.get("count"), -1)
        if count < 0:
            raise ValueError("count must be a whole number >= 0")
        company.set_size(entity, count)
        return {"realmId": company.realm, "entity": entity, "count": count}

    def control_versions(self, app, params):
        if "text" not in params:
            raise ValueError("text is required")
        app.versions = params["text"]
        return {"versions": app.versions}

    def control_requests(self, app, params):
        with app.lock:
            entries = list(app.log)
            if params.get("clear") in ("1", "true", "yes"):
                app.log.clear()
        return entries

    def control_records(self, app, params):
        company = self._company(app, params)
        entity = self._entity(app, params)
        frags = [self.with_urls(company, entity, company.fragment(entity, i, "json"), "json")
                 for i in range(len(company.records(entity)))]
        return {"records": [json.loads(f) for f in frags]}

    # --- attachment files and their storage host ------------------------------

    def _storage(self, app):
        if app.storage is None:
            raise ValueError("attachment files are turned off (--no-attachment-files)")
        return app.storage

    def control_storage(self, app, params):
        if app.storage is None:
            return {"enabled": False}
        st = app.storage
        if "record_url_age" in params:
            try:
                st.record_url_age = float(params["record_url_age"])
            except ValueError:
                raise ValueError("record_url_age must be a number of seconds")
        if params.get("reset") in ("1", "true", "yes"):
            with st.lock:
                st.clock_offset = st.record_url_age = 0.0
                st.injections.clear()
        return st.describe()

    def control_expire_urls(self, app, params):
        st = self._storage(app)
        try:
            seconds = float(params.get("seconds", storage.EXPIRES + 1))
        except ValueError:
            raise ValueError("seconds must be a number")
        st.clock_offset += seconds
        return st.describe()

    def control_storage_inject(self, app, params):
        st = self._storage(app)
        kind = params.get("kind", "")
        count = _int(params.get("count"), 1)
        with st.lock:
            if kind in ("clear", "none") or count <= 0:
                st.injections.clear()
            elif kind in storage.KINDS:
                until = None
                if params.get("seconds"):
                    try:
                        until = time.time() + float(params["seconds"])
                    except ValueError:
                        raise ValueError("seconds must be a number")
                st.injections.append(storage.Injection(kind, count, _int(params.get("ms"), 100), params.get("id"),
                                                       until, params.get("always") in ("1", "true", "yes")))
            else:
                raise ValueError("unknown kind %r; one of %s, or clear" % (kind, ", ".join(storage.KINDS)))
            return {"pending": [i.describe() for i in st.injections]}

    def control_storage_requests(self, app, params):
        st = self._storage(app)
        with st.lock:
            entries = list(st.log)
            if params.get("clear") in ("1", "true", "yes"):
                st.log.clear()
        return entries

    def control_attachments(self, app, params):
        company = self._company(app, params)
        out = []
        for rec in company.records("Attachable"):
            objs = attachments.catalog(company).by_id.get(rec["Id"])
            item = {"Id": rec["Id"], "FileName": rec.get("FileName"), "Size": rec.get("Size"),
                    "ContentType": rec.get("ContentType"), "sha256": None, "key": None, "thumbnail": None}
            if objs:
                item["sha256"], _ = objs["file"].file.digests()
                item["key"] = objs["file"].key
                tn = objs.get("thumbnail")
                if tn is not None:
                    item["thumbnail"] = {"Size": tn.file.size, "sha256": tn.file.digests()[0], "key": tn.key}
            out.append(item)
        return out

    def control_rate_limit(self, app, params):
        limits = (("per_minute", app.limiter, "per_minute"), ("per_second", app.limiter, "per_second"),
                  ("concurrent", app.concurrency, "limit"))
        values = {}
        for name, _, _ in limits:
            if name in params:
                values[name] = _int(params[name], -1)
                if values[name] < 0:
                    raise ValueError("%s must be a whole number >= 0 (0: no limit)" % name)
        for name, owner, attr in limits:
            if name in values:
                setattr(owner, attr, values[name])
        if "json" in params:
            app.throttle_json = params["json"] in ("1", "true", "yes")
        if params.get("reset") in ("1", "true", "yes"):
            app.limiter.reset()
            app.concurrency.reset()
        return {"per_minute": app.limiter.per_minute, "per_second": app.limiter.per_second,
                "concurrent": app.concurrency.limit, "in_flight": app.concurrency.in_flight(),
                "json": app.throttle_json}

    def control_clock(self, app, params):
        if "advance" in params:
            try:
                seconds = float(params["advance"])
            except ValueError:
                raise ValueError("advance must be a number of seconds")
            if seconds < 0:
                raise ValueError("the clock only moves forward")
            app.clock.advance(seconds)
        if params.get("reset") in ("1", "true", "yes"):
            app.clock.reset()
        now = app.clock.now()
        return {"now": pacific(now), "epoch": now, "offset_seconds": app.clock.offset}

    def control_usage(self, app, params):
        company = self._company(app, params)
        counts = app.usage.of(company.realm)
        if params.get("reset") in ("1", "true", "yes"):
            app.usage.reset(company.realm)
        return dict(counts, realmId=company.realm)

    def control_reset(self, app, params):
        company = self._company(app, params)
        company.reset()
        return {"realmId": company.realm, "reset": True}

    def control_closing_date(self, app, params):
        company = self._company(app, params)
        date = params.get("date", "")
        if date and not re.fullmatch(r"\d{4}-\d{2}-\d{2}", date):
            raise ValueError("date must be YYYY-MM-DD (empty: no closing date)")
        set_closing_date(company, date or None)
        return {"realmId": company.realm, "BookCloseDate": date or None}

    def control_companies(self, app, params):
        return [{"realmId": c.realm, "name": c.name} for c in app.companies.values()]


# --- start-up -------------------------------------------------------------------


def _size(text):
    name, sep, value = text.partition("=")
    entities = canonical_names()
    if not sep or entities.get(name.lower()) in (None, *SINGLE_RECORD) or not value.isdigit():
        raise argparse.ArgumentTypeError("expected ENTITY=N with one of: %s" % ", ".join(
            e for e in ALL_ENTITIES if e not in SINGLE_RECORD))
    return entities[name.lower()], int(value)


def parse_args(argv):
    ap = argparse.ArgumentParser(prog="sandbox/run", description="Local stand-in for the QuickBooks Online service.")
    ap.add_argument("--port", type=int, default=0, help="TCP port on 127.0.0.1 (0: pick a free one)")
    ap.add_argument("--port-file", help="write the port number here once listening")
    ap.add_argument("--data", default=os.path.join(os.getcwd(), "sandbox-data"),
                    help="folder for persistent state (issued tokens)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the generated companies")
    ap.add_argument("--idle-timeout", type=float, default=0, help="stop after this many idle seconds (0: never)")
    ap.add_argument("--quiet", action="store_true", help="no start-up line, no access log")
    ap.add_argument("--profile", choices=("demo", "tiny"), default="demo")
    ap.add_argument("--size", type=_size, action="append", default=[], metavar="ENTITY=N",
                    help="record count of one entity of the default company (repeatable)")
    ap.add_argument("--refresh-grace", type=float, default=DEFAULT_REFRESH_GRACE, metavar="SECONDS",
                    help="how long a replaced OAuth 2.0 refresh token still works (default 60)")
    ap.add_argument("--rate-limit", type=int, default=wire.DEFAULT_RATE_LIMIT, metavar="N",
                    help="data requests a minute per company before HTTP 429 (default 500, 0: no limit)")
    ap.add_argument("--rate-limit-per-second", type=int, default=wire.DEFAULT_PER_SECOND, metavar="N",
                    help="data requests a second per company before HTTP 429 (default 10, 0: no limit)")
    ap.add_argument("--concurrent-limit", type=int, default=wire.DEFAULT_CONCURRENT, metavar="N",
                    help="data requests in progress at once per company before HTTP 429 (default 10, 0: no limit)")
    ap.add_argument("--throttle-json", action="store_true",
                    help="answer throttling in JSON when JSON was asked for (default: XML always)")
    ap.add_argument("--no-chunked", action="store_true",
                    help="send data pages with Content-Length instead of chunked")
    ap.add_argument("--tls", action="store_true",
                    help="serve HTTPS with a certificate for 127.0.0.1 made at start (needs --tls-ca-file)")
    ap.add_argument("--tls-ca-file", metavar="FILE", help="where --tls writes the CA certificate to trust")
    ap.add_argument("--tls-wrong-host", action="store_true",
                    help="with --tls: the certificate names another host, so a client must refuse it")
    ap.add_argument("--versions", help='content of /soft/versions.txt ("\\r\\n" escapes understood)')
    ap.add_argument("--storage-port", type=int, default=0,
                    help="TCP port of the attachment files' storage host on 127.0.0.1 (0: pick a free one)")
    ap.add_argument("--storage-port-file", help="write the storage port number here once listening")
    ap.add_argument("--storage-host", default="localhost",
                    help="host name of the storage host in its URLs (default localhost; the API is 127.0.0.1)")
    ap.add_argument("--large-attachment", type=int, default=attachments.DEFAULT_LARGE_SIZE, metavar="BYTES",
                    help="size of the large attachment file (default %d)" % attachments.DEFAULT_LARGE_SIZE)
    ap.add_argument("--no-attachment-files", action="store_true",
                    help="Attachables are notes only: no files, no storage host")
    args = ap.parse_args(argv)
    if args.tls and not args.tls_ca_file:
        ap.error("--tls needs --tls-ca-file")
    if (args.tls_ca_file or args.tls_wrong_host) and not args.tls:
        ap.error("--tls-ca-file and --tls-wrong-host go with --tls")
    for name in ("rate_limit", "rate_limit_per_second", "concurrent_limit"):
        if getattr(args, name) < 0:
            ap.error("--%s must be 0 (no limit) or more" % name.replace("_", "-"))
    if args.large_attachment < 64:
        ap.error("--large-attachment must be at least 64 bytes")
    if args.no_attachment_files and (args.storage_port or args.storage_port_file):
        ap.error("--storage-port and --storage-port-file need attachment files")
    args.sizes = dict(args.size)
    if args.versions is not None:
        args.versions = args.versions.replace("\\r", "\r").replace("\\n", "\n")
    return args


def write_port_file(path, port):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


def main(argv):
    args = parse_args(argv)
    app = App(args)
    server = Server(("127.0.0.1", args.port), Handler)
    server.app = app
    port = server.server_address[1]
    scheme = "http"
    context = None
    if args.tls:
        from .tls import server_context  # python3-cryptography is needed for --tls only
        context = server_context(args.tls_ca_file, args.tls_wrong_host)
        # The handshake runs in the request's thread (on first read), so a client that
        # never speaks TLS cannot hold up accepting others.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        app.tls = True
        scheme = "https"
    # The storage host listens before the port file appears, so a client finding that file finds both.
    storage_server = None
    if app.storage is not None:
        storage_server = storage.start(app.storage, args.storage_port, context, args.quiet)
        if args.storage_port_file:
            write_port_file(args.storage_port_file, app.storage.port)
    app.own_origins = ["%s://127.0.0.1:%d" % (scheme, port), "%s://localhost:%d" % (scheme, port)]
    # A plain flag: a signal handler that takes a lock (Event.set) can deadlock
    # when the signal lands while the main thread holds that same lock.
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    thread.start()
    if args.port_file:
        write_port_file(args.port_file, port)
    if not args.quiet:
        print("Sandbox listening on %s://127.0.0.1:%d" % (scheme, port), flush=True)
        if app.storage is not None:
            print("Attachment storage on %s" % app.storage.origin(), flush=True)
    while not stop:
        time.sleep(0.2)
        if args.idle_timeout > 0 and time.time() - app.last_activity > args.idle_timeout:
            if not args.quiet:
                print("Sandbox idle for %g s, stopping" % args.idle_timeout, flush=True)
            break
    app.stopping = True
    if storage_server is not None:
        app.storage.stopping = True
        storage_server.shutdown()
        storage_server.server_close()
    server.shutdown()
    server.server_close()
    return 0
