"""Tests of the sandbox service itself, through HTTP as a client sees it."""

import gzip
import json
import os
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

from oauthlib.oauth1 import SIGNATURE_TYPE_QUERY, Client

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(os.path.dirname(HERE), "run")
KEY = "qyprdQuillvaultSandboxDemoKey1"
SECRET = "QuillvaultSandboxDemoConsumerSecret00001"
REALM = "123146096291789"
NS = "{http://schema.intuit.com/finance/v3}"
PNS = "{http://platform.intuit.com/api/v1}"


class Sandbox:
    def __init__(self, data, *extra):
        self.port_file = os.path.join(data, "port-%d" % time.monotonic_ns())
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", RUN, "--port", "0", "--port-file", self.port_file, "--data",
             os.path.join(data, "state"), "--seed", "1", "--idle-timeout", "120", "--quiet", *extra])
        for _ in range(200):
            if os.path.exists(self.port_file):
                break
            if self.proc.poll() is not None:
                raise RuntimeError("sandbox exited with %s" % self.proc.returncode)
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.base = "http://127.0.0.1:%d" % int(f.read())

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)

    def get(self, path_or_url, headers=None):
        url = path_or_url if path_or_url.startswith("http") else self.base + path_or_url
        req = urllib.request.Request(url, headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                status, body, hdrs = r.status, r.read(), r.headers
        except urllib.error.HTTPError as e:
            status, body, hdrs = e.code, e.read(), e.headers
        if hdrs.get("Content-Encoding") == "gzip":
            body = gzip.decompress(body)
        return status, body

    def control(self, path):
        status, body = self.get("/_control/" + path)
        return json.loads(body)

    def sign(self, path, token=None, secret=None, **kw):
        client = Client(KEY, kw.pop("consumer_secret", SECRET), token, secret,
                        signature_type=SIGNATURE_TYPE_QUERY, **kw)
        url, _, _ = client.sign(self.base + path)
        return url

    def signed(self, path, token=None, secret=None, headers=None, **kw):
        return self.get(self.sign(path, token, secret, **kw), headers)

    def authorise(self, realm=REALM):
        """The consent flow without a browser; returns (access token, secret)."""
        status, body = self.signed("/oauth/v1/get_request_token",
                                   callback_uri=self.base + "/soft/Quillvault/authorised.html")
        assert status == 200, body
        rt = dict(urllib.parse.parse_qsl(body.decode()))
        consent = self.control("consent?oauth_token=%s&realm=%s" % (rt["oauth_token"], realm))
        status, body = self.signed("/oauth/v1/get_access_token", rt["oauth_token"], rt["oauth_token_secret"],
                                   verifier=consent["oauth_verifier"])
        assert status == 200, body
        at = dict(urllib.parse.parse_qsl(body.decode()))
        return at["oauth_token"], at["oauth_token_secret"]


def query_path(text, realm=REALM):
    return "/v3/company/%s/query?query=%s" % (realm, urllib.parse.quote(text, safe=""))


def info_path(realm=REALM):
    return "/v3/company/%s/companyinfo/%s" % (realm, realm)


def fault_code(body):
    root = ET.fromstring(body)
    err = root.find(NS + "Fault/" + NS + "Error")
    return err.get("code")


class SandboxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # The tests fire data requests faster than the service's 10 a second on purpose.
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--rate-limit-per-second", "0")

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.sb.control("inject?kind=clear")

    def test_signature_accepted_and_refused(self):
        sb = self.sb
        token, secret = sb.authorise()
        status, body = sb.signed(info_path(), token, secret)
        self.assertEqual(status, 200)
        self.assertIn(b"CompanyInfo", body[:200])
        self.assertEqual(ET.fromstring(body).find(NS + "CompanyInfo/" + NS + "CompanyName").text,
                         "Harbourview Bakery & Café")

        replay = sb.sign(info_path(), token, secret)
        self.assertEqual(sb.get(replay)[0], 200)
        stale = str(int(time.time()) - 600)
        cases = {
            "wrong token secret": sb.sign(info_path(), token, secret + "x"),
            "wrong consumer secret": sb.sign(info_path(), token, secret, consumer_secret="nope"),
            "unknown token": sb.sign(info_path(), "qyprdUnknownTokenUnknownTokenUnknown", secret),
            "replayed nonce": replay,
            "stale timestamp": sb.sign(info_path(), token, secret, timestamp=stale),
            "query changed after signing": sb.sign(info_path(), token, secret) + "&minorversion=4",
        }
        for name, url in cases.items():
            with self.subTest(name):
                status, body = sb.get(url)
                self.assertEqual(status, 401)
                self.assertEqual(fault_code(body), "3200")

        # JSON asked for: the authentication layer's own JSON fault.
        status, body = sb.signed(info_path(), token, secret + "x", headers={"Accept": "application/json"})
        self.assertEqual((status, json.loads(body)["fault"]["error"][0]["code"]), (401, "3200"))
        # Token endpoints answer with a form-encoded problem.
        status, body = sb.signed("/oauth/v1/get_request_token", consumer_secret="nope", callback_uri="oob")
        self.assertEqual((status, body), (401, b"oauth_problem=signature_invalid"))
        # A token bound to one company cannot read another.
        other = "123146096291790"
        self.assertEqual(sb.signed(info_path(other), token, secret)[0], 403)

    def test_browser_consent_flow(self):
        sb = self.sb
        callback = sb.base + "/soft/Quillvault/authorised.html"
        status, body = sb.signed("/oauth/v1/get_request_token", callback_uri=callback)
        rt = dict(urllib.parse.parse_qsl(body.decode()))
        self.assertEqual(rt["oauth_callback_confirmed"], "true")
        status, page = sb.get("/Connect/Begin?oauth_token=" + rt["oauth_token"])
        self.assertEqual(status, 200)
        self.assertIn("Larkspur Garden Supplies", page.decode())

        form = urllib.parse.urlencode({"oauth_token": rt["oauth_token"], "realm": REALM}).encode()

        class NoRedirect(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args):
                return None
        opener = urllib.request.build_opener(NoRedirect)
        with self.assertRaises(urllib.error.HTTPError) as cm:
            opener.open(sb.base + "/Connect/Authorise", data=form)
        self.assertEqual(cm.exception.code, 302)
        location = cm.exception.headers["Location"]
        self.assertTrue(location.startswith(callback + "?"))
        got = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(location).query))
        self.assertEqual((got["oauth_token"], got["realmId"], got["dataSource"]), (rt["oauth_token"], REALM, "QBO"))

        status, page = sb.get(location)
        self.assertIn('id="authorisationCode" type="text" readonly value="%s"' % got["oauth_verifier"], page.decode())
        self.assertIn('id="companyId" type="text" readonly value="%s"' % REALM, page.decode())

        status, body = sb.signed("/oauth/v1/get_access_token", rt["oauth_token"], rt["oauth_token_secret"],
                                 verifier="wrong00")
        self.assertEqual((status, body), (401, b"oauth_problem=permission_denied"))
        status, body = sb.signed("/oauth/v1/get_access_token", rt["oauth_token"], rt["oauth_token_secret"],
                                 verifier=got["oauth_verifier"])
        self.assertEqual(status, 200)
        # The request token serves once.
        status, body = sb.signed("/oauth/v1/get_access_token", rt["oauth_token"], rt["oauth_token_secret"],
                                 verifier=got["oauth_verifier"])
        self.assertEqual(status, 401)

    def test_paging_boundaries(self):
        sb = self.sb
        token, secret = sb.authorise()
        sb.control("size?entity=TimeActivity&count=1000")
        try:
            status, body = sb.signed(query_path("select * from TimeActivity STARTPOSITION 1 MAXRESULTS 1000"),
                                     token, secret)
            self.assertIn(b"QueryResponse", body[:200])
            page = ET.fromstring(body).find(NS + "QueryResponse")
            self.assertEqual((page.get("startPosition"), page.get("maxResults")), ("1", "1000"))
            self.assertEqual(len(page), 1000)

            status, body = sb.signed(query_path("SELECT * FROM timeactivity startposition 1001 maxresults 1000"),
                                     token, secret)
            self.assertEqual(ET.fromstring(body)[0].tag, NS + "QueryResponse")
            self.assertEqual(ET.fromstring(body)[0].attrib, {})
            status, body = sb.signed(query_path("select * from TimeActivity STARTPOSITION 1001 MAXRESULTS 1000"),
                                     token, secret, headers={"Accept": "application/json"})
            self.assertEqual(json.loads(body)["QueryResponse"], {})

            status, body = sb.signed(query_path("select * from TimeActivity STARTPOSITION 991 MAXRESULTS 1000"),
                                     token, secret, headers={"Accept": "application/json", "Accept-Encoding": "gzip"})
            page = json.loads(body)["QueryResponse"]
            self.assertEqual((page["startPosition"], page["maxResults"], len(page["TimeActivity"])), (991, 10, 10))
        finally:
            sb.control("size?entity=TimeActivity&count=3")

        for text, code in (("select * from Customer STARTPOSITION 1 MAXRESULTS 1001", "4001"),
                           ("select * from Customer STARTPOSITION 0 MAXRESULTS 10", "4001"),
                           ("select * from Custmoer", "4001"),
                           ("select Id from Customer", "4000"),
                           ("select * from Customer MAXRESULTS ten", "4000")):
            with self.subTest(text):
                status, body = sb.signed(query_path(text), token, secret)
                self.assertEqual((status, fault_code(body)), (400, code))

    def test_inactive_records(self):
        sb = self.sb
        token, secret = sb.authorise()
        everyone = sb.control("records?entity=Customer")["records"]
        inactive = [r["Id"] for r in everyone if not r["Active"]]
        self.assertTrue(inactive)
        for where, expected in (("", [r["Id"] for r in everyone if r["Active"]]),
                                (" where Active in (true,false)", [r["Id"] for r in everyone]),
                                (" WHERE active = false", inactive)):
            with self.subTest(where):
                status, body = sb.signed(query_path("select * from Customer%s STARTPOSITION 1 MAXRESULTS 1000"
                                                    % where), token, secret, headers={"Accept": "application/json"})
                got = [r["Id"] for r in json.loads(body)["QueryResponse"]["Customer"]]
                self.assertEqual(got, expected)

    def test_injections(self):
        sb = self.sb
        token, secret = sb.authorise()
        sb.control("inject?kind=throttle&count=2")
        for _ in range(2):
            status, body = sb.signed(query_path("select * from Customer"), token, secret,
                                     headers={"Accept": "application/json"})
            self.assertEqual(status, 429)
            self.assertTrue(body.startswith(b"<?xml"))
            self.assertEqual(fault_code(body), "3001")
            self.assertIn(b"ThrottleExceeded", body)
        status, body = sb.signed(query_path("select * from Customer"), token, secret)
        self.assertEqual(status, 200)

        sb.control("inject?kind=fault&count=1")
        status, body = sb.signed(info_path(), token, secret)
        self.assertEqual((status, fault_code(body)), (500, "10000"))

        sb.control("inject?kind=malformed&count=1")
        status, body = sb.signed(info_path(), token, secret)
        with self.assertRaises(ET.ParseError):
            ET.fromstring(body)

        sb.control("inject?kind=break&count=1")
        with self.assertRaises(Exception):
            sb.signed(info_path(), token, secret)
        self.assertEqual(sb.signed(info_path(), token, secret)[0], 200)

        # The log shows what the client sent, with the protocol parameters in the query.
        log = sb.control("requests")
        last = log[-1]
        self.assertEqual((last["method"], last["path"]), ("GET", info_path()))
        self.assertEqual(last["params"]["oauth_token"], token)
        self.assertEqual(last["params"]["oauth_signature_method"], "HMAC-SHA1")

    def test_disconnect_revokes_token(self):
        sb = self.sb
        token, secret = sb.authorise()
        status, body = sb.signed("/api/v1/connection/disconnect", token, secret)
        root = ET.fromstring(body)
        self.assertEqual((root.tag, root.find(PNS + "ErrorCode").text), (PNS + "PlatformResponse", "0"))
        status, body = sb.signed(info_path(), token, secret)
        self.assertEqual((status, fault_code(body)), (401, "3200"))
        status, body = sb.signed("/api/v1/connection/disconnect", token, secret)
        self.assertEqual(ET.fromstring(body).find(PNS + "ErrorCode").text, "270")

    def test_reconnect_window_and_restart(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        sb = Sandbox(tmp.name, "--profile", "tiny")
        try:
            token, secret = sb.authorise()
            status, body = sb.signed("/api/v1/connection/reconnect", token, secret)
            root = ET.fromstring(body)
            self.assertEqual(root.tag, PNS + "ReconnectResponse")
            self.assertEqual((root.find(PNS + "ErrorCode").text, root.find(PNS + "ErrorMessage").text),
                             ("212", "Token Refresh Window Out of Bounds"))
            sb.control("age-tokens?days=151")
        finally:
            sb.stop()

        # A restarted sandbox keeps the tokens it issued, and their age.
        sb = Sandbox(tmp.name, "--profile", "tiny")
        try:
            status, body = sb.signed("/api/v1/connection/reconnect", token, secret)
            root = ET.fromstring(body)
            self.assertEqual(root.find(PNS + "ErrorCode").text, "0")
            new_token, new_secret = root.find(PNS + "OAuthToken").text, root.find(PNS + "OAuthTokenSecret").text
            self.assertEqual(sb.signed(info_path(), token, secret)[0], 401)
            self.assertEqual(sb.signed(info_path(), new_token, new_secret)[0], 200)
            sb.control("age-tokens?days=180")
            self.assertEqual(sb.signed(info_path(), new_token, new_secret)[0], 401)
            status, body = sb.signed("/api/v1/connection/reconnect", new_token, new_secret)
            self.assertEqual(ET.fromstring(body).find(PNS + "ErrorCode").text, "270")
        finally:
            sb.stop()

    def test_bad_input_gets_faults_and_service_goes_on(self):
        sb = self.sb
        token, secret = sb.authorise()
        cases = [
            ("GET", info_path() + "?oauth_signature=%ZZ&oauth_token=x", 401),
            ("GET", info_path() + "?oauth_consumer_key=" + KEY, 401),
            ("GET", "/v3/company/%s/unknown/thing/more" % REALM, 404),
            ("POST", query_path("select * from Customer"), 405),
            ("GET", "/no/such/page", 404),
            ("DELETE", "/oauth/v1/get_request_token", 405),
        ]
        for method, path, expected in cases:
            with self.subTest(path=path, method=method):
                req = urllib.request.Request(sb.base + path, method=method, data=b"" if method == "POST" else None)
                try:
                    with urllib.request.urlopen(req, timeout=10) as r:
                        status, body = r.status, r.read()
                except urllib.error.HTTPError as e:
                    status, body = e.code, e.read()
                self.assertEqual(status, expected)
                self.assertNotIn(b"Traceback", body)
        status, body = sb.signed(query_path("select * from Customer " + "x" * 9000), token, secret)
        self.assertEqual((status, fault_code(body)), (400, "4000"))
        self.assertEqual(sb.signed(info_path(), token, secret)[0], 200)


if __name__ == "__main__":
    unittest.main()
