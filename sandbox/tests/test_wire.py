"""The sandbox on the wire: rate limit, chunked and gzip answers, gateway failures, TLS, minorversion."""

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
        client = OAuth2Client(cls.sb)
        cls.token = client.authorise()["access_token"]
        cls.other = client.authorise(OTHER_REALM)["access_token"]

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.sb.control("inject?kind=clear")
        self.sb.control("rate-limit?per_minute=0&json=0&reset=1")

    def auth(self, token=None, **extra):
        return dict({"Authorization": "Bearer " + (token or self.token)}, **extra)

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
