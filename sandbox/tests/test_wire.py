"""The sandbox on the wire: rate and concurrency limits, chunked and gzip answers, gateway failures, TLS,
minorversion."""

import concurrent.futures
import gzip
import http.client
import json
import os
import socket
import ssl
import tempfile
import time
import unittest
import urllib.request

from tests.test_oauth2 import OAuth2Client
from tests.test_sandbox import REALM, Sandbox, fault_code, info_path, query_path

OTHER_REALM = "123146096291790"


def raw(sb, path, headers=None, timeout=10, context=None):
    """(response, body) through http.client, so the framing headers can be seen."""
    host, port = sb.base.rsplit("/", 1)[1].split(":")
    if context is not None:
        conn = http.client.HTTPSConnection(host, int(port), timeout=timeout, context=context)
    else:
        conn = http.client.HTTPConnection(host, int(port), timeout=timeout)
    try:
        conn.request("GET", path, headers=headers or {})
        resp = conn.getresponse()
        return resp, resp.read()
    finally:
        conn.close()


class WireTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--rate-limit", "5")
        # The limits as the options left them, before any test changes them.
        cls.started = cls.sb.control("rate-limit")
        cls.client = OAuth2Client(cls.sb)
        tokens = cls.client.authorise()
        cls.token, cls.refresh_token = tokens["access_token"], tokens["refresh_token"]
        cls.other = cls.client.authorise(OTHER_REALM)["access_token"]

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.sb.control("inject?kind=clear")
        self.sb.control("rate-limit?per_minute=0&per_second=10&concurrent=10&json=0&reset=1")

    def auth(self, token=None, **extra):
        return dict({"Authorization": "Bearer " + (token or self.token)}, **extra)

    def keep_alive(self):
        host, port = self.sb.base.rsplit("/", 1)[1].split(":")
        conn = http.client.HTTPConnection(host, int(port), timeout=10)
        self.addCleanup(conn.close)

        def get(path, headers):
            conn.request("GET", path, headers=headers)
            resp = conn.getresponse()
            return resp.status, resp.read()
        return get

    def in_flight(self, wanted, timeout=5.0):
        """The requests in progress once they are `wanted` (or the last seen after `timeout`)."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self.sb.control("rate-limit")["in_flight"]
            if seen == wanted or time.monotonic() > deadline:
                return seen
            time.sleep(0.02)

    def test_limit_options(self):
        self.assertEqual({k: self.started[k] for k in ("per_minute", "per_second", "concurrent", "in_flight")},
                         {"per_minute": 5, "per_second": 10, "concurrent": 10, "in_flight": {}})
        # A bad value changes nothing, not even the good one beside it.
        self.assertEqual(self.sb.get("/_control/rate-limit?per_second=3&concurrent=-1")[0], 400)
        self.assertEqual(self.sb.control("rate-limit")["per_second"], 10)
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        sb = Sandbox(tmp.name, "--profile", "tiny", "--rate-limit-per-second", "0", "--concurrent-limit", "0")
        self.addCleanup(sb.stop)
        limits = sb.control("rate-limit")
        self.assertEqual((limits["per_minute"], limits["per_second"], limits["concurrent"]), (500, 0, 0))
        token, secret = sb.authorise()
        statuses = [sb.signed(info_path(), token, secret)[0] for _ in range(15)]
        self.assertEqual(statuses, [200] * 15)

    def test_per_second_limit_per_company(self):
        sb, get = self.sb, self.keep_alive()
        sb.control("rate-limit?per_minute=12")
        start = time.monotonic()
        statuses = []
        for _ in range(11):
            status, body = get(info_path(), self.auth(Accept="application/json"))
            statuses.append(status)
        burst_end = time.monotonic()
        self.assertEqual(statuses, [200] * 10 + [429])
        self.assertEqual(fault_code(body), "3001")  # XML, though JSON was asked for
        # Another company has its own second; pages outside the data API are not limited.
        self.assertEqual(get(info_path(OTHER_REALM), self.auth(self.other))[0], 200)
        self.assertEqual(get("/soft/versions.txt", {})[0], 200)
        # Retries without a pause stay refused while the second is full ...
        retries = []
        while time.monotonic() < start + 0.7:
            retries.append(get(info_path(), self.auth())[0])
            time.sleep(0.02)
        self.assertEqual(set(retries), {429})
        # ... and count for nothing: a second after the first, one goes through again.
        time.sleep(max(0.0, start + 1.05 - time.monotonic()))
        self.assertEqual(get(info_path(), self.auth())[0], 200)
        # Nor do they count in the minute: 11 of its 12 are used, so one more goes through, then no more.
        time.sleep(max(0.0, burst_end + 1.05 - time.monotonic()))
        self.assertEqual([get(info_path(), self.auth())[0] for _ in range(2)], [200, 429])
        # Refusals for the minute count nowhere either: the second still has room for 9.
        for _ in range(5):
            self.assertEqual(get(info_path(), self.auth())[0], 429)
        sb.control("rate-limit?per_minute=0")
        self.assertEqual([get(info_path(), self.auth())[0] for _ in range(9)], [200] * 9)
        self.assertEqual(self.in_flight({}), {})
        # Turned off, the second has no limit; reset forgets what the windows counted.
        sb.control("rate-limit?per_second=0")
        self.assertEqual({get(info_path(), self.auth())[0] for _ in range(12)}, {200})
        sb.control("rate-limit?per_second=10&reset=1")
        self.assertEqual({get(info_path(), self.auth())[0] for _ in range(10)}, {200})

    def test_concurrent_limit_per_company(self):
        sb = self.sb
        # The per-second window stays on: stalled requests are not counted in it, so the
        # refusal below can only be the concurrency limit's.
        sb.control("rate-limit?per_minute=1")
        sb.control("inject?kind=stall&count=10")
        host, port = sb.base.rsplit("/", 1)[1].split(":")
        held = []
        for _ in range(10):
            conn = http.client.HTTPConnection(host, int(port), timeout=10)
            self.addCleanup(conn.close)
            conn.request("GET", info_path(), headers=self.auth())
            held.append(conn)
        self.assertEqual(self.in_flight({REALM: 10}), {REALM: 10})
        resp, body = raw(sb, info_path(), self.auth())
        self.assertEqual((resp.status, fault_code(body)), (429, "3001"))
        self.assertEqual(sb.control("requests")[-1]["status"], 429)
        # Another company has slots of its own; the token endpoint is not limited.
        self.assertEqual(raw(sb, info_path(OTHER_REALM), self.auth(self.other))[0].status, 200)
        status, _, tokens = self.client.refresh(self.refresh_token)
        self.assertEqual(status, 200, tokens)
        # A client that gives up on a stalled request frees its slot; the refused request took
        # none of the minute's one request, so the next one goes through.
        held.pop().close()
        self.assertEqual(self.in_flight({REALM: 9}), {REALM: 9})
        self.assertEqual(raw(sb, info_path(), self.auth())[0].status, 200)
        for conn in held:
            conn.close()
        self.assertEqual(self.in_flight({}), {})
        # Turned off, any number may be in progress (slow requests are counted in the second,
        # so that is off too).
        sb.control("rate-limit?per_minute=0&per_second=0&concurrent=0")
        sb.control("inject?kind=slow&ms=600&count=11")
        with concurrent.futures.ThreadPoolExecutor(11) as pool:
            statuses = list(pool.map(lambda _: raw(sb, info_path(), self.auth())[0].status, range(11)))
        self.assertEqual(statuses, [200] * 11)

    def test_slot_given_back_however_a_request_ends(self):
        sb = self.sb
        sb.control("rate-limit?per_second=0&concurrent=1")
        host, port = sb.base.rsplit("/", 1)[1].split(":")

        def client_gives_up(path, timeout=0.3):
            # The headers or the body never come in time; the client closes the connection.
            conn = http.client.HTTPConnection(host, int(port), timeout=timeout)
            try:
                conn.request("GET", path, headers=self.auth())
                conn.getresponse().read()
            except (socket.timeout, http.client.HTTPException, ConnectionError):
                pass
            finally:
                conn.close()

        def plain(path):
            try:
                raw(sb, path, self.auth())
            except (http.client.HTTPException, ConnectionError):
                pass

        cases = [("answered", None, plain), ("unauthorised", None, lambda p: raw(sb, p, self.auth("nope"))),
                 ("unknown path", None, lambda p: plain(p + "/extra/segments"))]
        cases += [(kind, "kind=%s&count=1" % kind, plain)
                  for kind in ("throttle", "fault", "html", "502", "reset", "break", "empty", "malformed")]
        cases += [("stall", "kind=stall&count=1", client_gives_up),
                  ("trickle", "kind=trickle&count=1&ms=1000", client_gives_up),
                  ("slow, client gone before the answer", "kind=slow&count=1&ms=800", client_gives_up)]
        for name, injection, request in cases:
            with self.subTest(name):
                # The check before gives its slot back only after its answer has gone out:
                # wait for that, or the next request is refused instead of taking its injection.
                self.assertEqual(self.in_flight({}), {})
                if injection:
                    sb.control("inject?" + injection)
                request(query_path("select * from Customer"))
                self.assertEqual(self.in_flight({}), {})
                self.assertEqual(raw(sb, info_path(), self.auth())[0].status, 200)

    def test_reset_forgets_requests_in_progress(self):
        sb = self.sb
        sb.control("rate-limit?concurrent=1")
        sb.control("inject?kind=stall&count=1")
        host, port = sb.base.rsplit("/", 1)[1].split(":")
        conn = http.client.HTTPConnection(host, int(port), timeout=10)
        self.addCleanup(conn.close)
        conn.request("GET", info_path(), headers=self.auth())
        self.assertEqual(self.in_flight({REALM: 1}), {REALM: 1})
        self.assertEqual(raw(sb, info_path(), self.auth())[0].status, 429)
        self.assertEqual(sb.control("rate-limit?reset=1")["in_flight"], {})
        self.assertEqual(raw(sb, info_path(), self.auth())[0].status, 200)
        # The forgotten request ending later does not free a slot another one holds.
        sb.control("inject?kind=stall&count=1")
        second = http.client.HTTPConnection(host, int(port), timeout=10)
        self.addCleanup(second.close)
        second.request("GET", info_path(), headers=self.auth())
        self.assertEqual(self.in_flight({REALM: 1}), {REALM: 1})
        conn.close()
        time.sleep(0.5)  # the held connection notices the close within 0.2 s
        self.assertEqual(sb.control("rate-limit")["in_flight"], {REALM: 1})
        second.close()
        self.assertEqual(self.in_flight({}), {})

    def test_rate_limit_per_company(self):
        self.sb.control("rate-limit?per_minute=5")
        statuses = [raw(self.sb, info_path(), self.auth())[0].status for _ in range(6)]
        self.assertEqual(statuses, [200] * 5 + [429])
        resp, body = raw(self.sb, info_path(), self.auth(Accept="application/json"))
        self.assertEqual((resp.status, fault_code(body)), (429, "3001"))
        self.assertIn(b"statusCode=429", body)
        # Another company has its own minute.
        self.assertEqual(raw(self.sb, info_path(OTHER_REALM), self.auth(self.other))[0].status, 200)
        # Told to, the throttle speaks JSON to a client that asked for JSON.
        self.sb.control("rate-limit?json=1")
        resp, body = raw(self.sb, info_path(), self.auth(Accept="application/json"))
        self.assertEqual((resp.status, json.loads(body)["Fault"]["Error"][0]["code"]), (429, "3001"))

    def test_injected_throttle_lasts_a_time_span(self):
        # Retries without a pause, well inside the span even on a busy machine.
        self.sb.control("inject?kind=throttle&seconds=3")
        start = time.time()
        statuses = []
        while time.time() - start < 1.0:
            statuses.append(raw(self.sb, info_path(), self.auth())[0].status)
        self.assertGreaterEqual(len(statuses), 2)
        self.assertEqual(set(statuses), {429})
        time.sleep(max(0.0, 3.2 - (time.time() - start)))
        self.assertEqual(raw(self.sb, info_path(), self.auth())[0].status, 200)

    def test_framing_like_the_service(self):
        resp, body = raw(self.sb, query_path("select * from Customer"), self.auth(**{"Accept-Encoding": "gzip"}))
        self.assertEqual(resp.getheader("Transfer-Encoding"), "chunked")
        self.assertIsNone(resp.getheader("Content-Length"))
        self.assertEqual(resp.getheader("Content-Encoding"), "gzip")
        self.assertEqual(resp.getheader("Content-Type"), "application/xml;charset=utf-8")
        self.assertIn(b"<QueryResponse", gzip.decompress(body))
        resp, body = raw(self.sb, info_path(), self.auth(Accept="application/json"))
        self.assertEqual((resp.getheader("Transfer-Encoding"), resp.getheader("Content-Type")),
                         ("chunked", "application/json;charset=utf-8"))
        self.assertEqual(json.loads(body)["CompanyInfo"]["Id"], "1")
        # Faults and pages outside the data API keep a length.
        resp, _ = raw(self.sb, info_path(), {"Authorization": "Bearer nope"})
        self.assertEqual(resp.status, 401)
        self.assertIsNotNone(resp.getheader("Content-Length"))

    def test_gateway_failures(self):
        sb = self.sb
        for kind, title in (("502", b"502 Bad Gateway"), ("504", b"504 Gateway Time-out")):
            with self.subTest(kind):
                sb.control("inject?kind=%s&count=1" % kind)
                resp, body = raw(sb, info_path(), self.auth())
                self.assertEqual((resp.status, resp.getheader("Content-Type")), (int(kind), "text/html"))
                self.assertIn(title, body)

        sb.control("inject?kind=reset&count=1")
        with self.assertRaises((ConnectionResetError, http.client.RemoteDisconnected)):
            raw(sb, info_path(), self.auth())

        sb.control("inject?kind=stall&count=1")
        start = time.time()
        with self.assertRaises(socket.timeout):
            raw(sb, info_path(), self.auth(), timeout=0.5)
        self.assertLess(time.time() - start, 5)

        sb.control("inject?kind=trickle&count=1&ms=20")
        host, port = sb.base.rsplit("/", 1)[1].split(":")
        conn = http.client.HTTPConnection(host, int(port), timeout=1)
        self.addCleanup(conn.close)
        conn.request("GET", query_path("select * from Customer"), headers=self.auth())
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)  # the headers come, then the body stops
        with self.assertRaises(socket.timeout):
            resp.read()
        self.assertEqual(raw(sb, info_path(), self.auth())[0].status, 200)

    def test_minorversion_below_75_is_served_as_75(self):
        sb = self.sb
        sb.control("requests?clear=1")
        for minor, served in (("4", 75), ("75", 75), ("80", 80)):
            with self.subTest(minor):
                self.assertEqual(raw(sb, info_path() + "?minorversion=" + minor, self.auth())[0].status, 200)
                self.assertEqual(sb.control("requests")[-1]["minorversion"], served)


class TlsTest(unittest.TestCase):
    def start(self, *extra):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        ca = os.path.join(tmp.name, "ca", "sandbox-ca.pem")
        sb = Sandbox(tmp.name, "--profile", "tiny", "--tls", "--tls-ca-file", ca, *extra)
        self.addCleanup(sb.stop)
        sb.base = sb.base.replace("http://", "https://")
        return sb, ca

    def test_https_with_its_own_ca(self):
        sb, ca = self.start()
        trusting = ssl.create_default_context(cafile=ca)
        with urllib.request.urlopen(sb.base + "/soft/versions.txt", context=trusting, timeout=10) as r:
            self.assertEqual(r.status, 200)
        # On HTTPS the code page's https address is the registered one.
        url = "/_control/consent-oauth2?redirect_uri=%s/soft/Quillvault/authorised.html" % sb.base
        with urllib.request.urlopen(sb.base + url, context=trusting, timeout=10) as r:
            self.assertTrue(json.loads(r.read())["code"])
        resp, _ = raw(sb, "/soft/versions.txt", context=trusting)
        self.assertEqual(resp.getheader("Strict-Transport-Security"), "max-age=15552000")
        with self.assertRaises(ssl.SSLCertVerificationError):
            raw(sb, "/soft/versions.txt", context=ssl.create_default_context())

    def test_wrong_host_is_refused(self):
        sb, ca = self.start("--tls-wrong-host")
        with self.assertRaises(ssl.SSLCertVerificationError) as cm:
            raw(sb, "/soft/versions.txt", context=ssl.create_default_context(cafile=ca))
        self.assertIn("127.0.0.1", str(cm.exception))


if __name__ == "__main__":
    unittest.main()
