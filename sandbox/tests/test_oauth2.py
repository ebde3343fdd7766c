"""OAuth 2.0 authorisation-code grant of the sandbox: consent, tokens, refresh, revoke, Bearer data requests."""

import base64
import json
import os
import re
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

from tests.test_sandbox import NS, REALM, Sandbox, fault_code, info_path, query_path

CLIENT_ID = "ABQuillvaultSandboxDemoClientId0000000000000000000"
CLIENT_SECRET = "QuillvaultSandboxDemoClientSecret00000000000"
SCOPE = "com.intuit.quickbooks.accounting"
OTHER_REALM = "123146096291790"
EMPTY_REALM = "123146096291791"
LOOPBACK = "http://localhost:49152/callback"


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


_OPENER = urllib.request.build_opener(_NoRedirect)


def http(url, data=None, headers=None, method=None):
    """(status, headers, body) without following redirects."""
    req = urllib.request.Request(url, data=data, headers=headers or {}, method=method)
    try:
        with _OPENER.open(req, timeout=30) as r:
            return r.status, r.headers, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


def basic(client_id=CLIENT_ID, secret=CLIENT_SECRET):
    return "Basic " + base64.b64encode(("%s:%s" % (client_id, secret)).encode()).decode()


class OAuth2Client:
    """What a client of the service does, step by step."""

    def __init__(self, sb):
        self.sb = sb

    def consent(self, redirect_uri=LOOPBACK, state="st8", realm=REALM, deny=False):
        q = {"redirect_uri": redirect_uri, "state": state, "realm": realm}
        if deny:
            q["deny"] = "1"
        return self.sb.control("consent-oauth2?" + urllib.parse.urlencode(q))

    def token_request(self, fields, auth=None, content_type="application/x-www-form-urlencoded"):
        status, headers, body = http(self.sb.base + "/oauth2/v1/tokens/bearer",
                                     urllib.parse.urlencode(fields).encode(),
                                     {"Authorization": auth or basic(), "Accept": "application/json",
                                      "Content-Type": content_type})
        return status, headers, json.loads(body) if body else None

    def exchange(self, code, redirect_uri=LOOPBACK, **kw):
        return self.token_request({"grant_type": "authorization_code", "code": code,
                                   "redirect_uri": redirect_uri}, **kw)

    def refresh(self, refresh_token, **kw):
        return self.token_request({"grant_type": "refresh_token", "refresh_token": refresh_token}, **kw)

    def authorise(self, realm=REALM):
        c = self.consent(realm=realm)
        status, _, tokens = self.exchange(c["code"])
        assert status == 200, tokens
        return tokens

    def revoke(self, token, auth=None):
        return http(self.sb.base + "/v2/oauth2/tokens/revoke", json.dumps({"token": token}).encode(),
                    {"Authorization": auth or basic(), "Accept": "application/json",
                     "Content-Type": "application/json"})

    def data(self, path, access_token, json_wanted=False):
        headers = {"Authorization": "Bearer " + access_token}
        if json_wanted:
            headers["Accept"] = "application/json"
        return http(self.sb.base + path, headers=headers)


class OAuth2Test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--refresh-grace", "60")
        cls.client = OAuth2Client(cls.sb)

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.sb.control("oauth2?refresh_grace=60")
        # The tests share one sandbox: one test's requests must not use up the
        # next one's share of the company's rate windows.
        self.sb.control("rate-limit?reset=1")

    def test_browser_consent_to_data(self):
        """The whole flow as a browser does it: consent page, form post, code page, exchange, data."""
        sb, client = self.sb, self.client
        code_page = sb.base + "/soft/Quillvault/authorised.html"
        query = urllib.parse.urlencode({"client_id": CLIENT_ID, "response_type": "code", "scope": SCOPE,
                                        "redirect_uri": code_page, "state": "xyz 1"})
        status, _, page = http(sb.base + "/connect/oauth2?" + query)
        page = page.decode()
        self.assertEqual(status, 200)
        self.assertIn("Larkspur Garden Supplies", page)
        self.assertIn("Juniper Empty Test Co", page)
        forms = re.findall(r"<form\b[^>]*>.*?</form>", page, re.S)
        fields = {}
        for form in forms:
            inputs = dict(re.findall(r'<input type="hidden" name="([^"]+)" value="([^"]*)"', form))
            fields[inputs.get("realm", "deny")] = inputs
        self.assertEqual(set(fields), {REALM, OTHER_REALM, EMPTY_REALM, "deny"})
        unescape = lambda v: v.replace("&amp;", "&").replace("&quot;", '"')  # noqa: E731

        status, headers, _ = http(sb.base + "/connect/oauth2", urllib.parse.urlencode(
            {k: unescape(v) for k, v in fields[REALM].items()}).encode())
        self.assertEqual(status, 302)
        location = headers["Location"]
        self.assertTrue(location.startswith(code_page + "?code="))
        got = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(location).query))
        self.assertEqual((got["state"], got["realmId"]), ("xyz 1", REALM))

        status, _, shown = http(location)
        self.assertIn('id="authorisationCode" type="text" readonly value="%s"' % got["code"], shown.decode())
        self.assertIn('id="companyId" type="text" readonly value="%s"' % REALM, shown.decode())

        status, headers, tokens = client.exchange(got["code"], code_page)
        self.assertEqual(status, 200, tokens)
        self.assertEqual(list(tokens), ["token_type", "expires_in", "refresh_token", "x_refresh_token_expires_in",
                                        "access_token"])
        self.assertEqual((tokens["token_type"], tokens["expires_in"], tokens["x_refresh_token_expires_in"]),
                         ("bearer", 3600, 100 * 86400))
        self.assertEqual(headers["Cache-Control"], "no-store")

        status, _, body = client.data(info_path() + "?minorversion=75", tokens["access_token"])
        self.assertEqual(status, 200)
        self.assertEqual(ET.fromstring(body).find(NS + "CompanyInfo/" + NS + "CompanyName").text,
                         "Harbourview Bakery & Café")
        status, _, body = client.data(query_path("select * from Customer"), tokens["access_token"], True)
        self.assertEqual(status, 200)
        self.assertIn("Customer", json.loads(body)["QueryResponse"])
        # A token holds one company only.
        status, _, body = client.data(info_path(OTHER_REALM), tokens["access_token"])
        self.assertEqual((status, fault_code(body)), (403, "3100"))

        # Deny sends the user back with the error and the state.
        status, headers, _ = http(sb.base + "/connect/oauth2", urllib.parse.urlencode(
            {k: unescape(v) for k, v in fields["deny"].items()}).encode())
        self.assertEqual(status, 302)
        self.assertEqual(headers["Location"], code_page + "?error=access_denied&state=xyz+1")
        status, _, shown = http(headers["Location"])
        self.assertIn("access_denied", shown.decode())
        self.assertNotIn('id="authorisationCode"', shown.decode())

    def test_consent_requests_refused(self):
        sb = self.sb
        good = {"client_id": CLIENT_ID, "response_type": "code", "scope": SCOPE, "redirect_uri": LOOPBACK,
                "state": "s"}
        # (changes, expected): a fatal problem is an error page, anything else goes back to the client.
        cases = [
            ({"client_id": None}, 400),
            ({"client_id": "ABUnknownClient"}, 400),
            ({"redirect_uri": None}, 400),
            ({"redirect_uri": "http://localhost:49152/other"}, 400),
            ({"redirect_uri": "http://localhost/callback"}, 400),
            ({"redirect_uri": "https://localhost:49152/callback"}, 400),
            ({"redirect_uri": "http://127.0.0.1:49152/callback"}, 400),
            ({"redirect_uri": "http://[::1]:49152/callback"}, 400),
            ({"redirect_uri": "http://evil.example:49152/callback"}, 400),
            ({"redirect_uri": LOOPBACK + "?x=1"}, 400),
            ({"redirect_uri": "http://127.0.0.1:%s/soft/Quillvault/other.html" % sb.base.rsplit(":", 1)[1]}, 400),
            ({"response_type": "token"}, "unsupported_response_type"),
            ({"response_type": None}, "invalid_request"),
            ({"scope": None}, "invalid_scope"),
            ({"scope": "openid"}, "invalid_scope"),
        ]
        for changes, expected in cases:
            with self.subTest(changes):
                params = {k: v for k, v in dict(good, **changes).items() if v is not None}
                status, headers, body = http(sb.base + "/connect/oauth2?" + urllib.parse.urlencode(params))
                if expected == 400:
                    self.assertEqual(status, 400)
                    self.assertNotIn("Location", headers)
                    self.assertNotIn(b"Traceback", body)
                else:
                    self.assertEqual(status, 302)
                    got = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(headers["Location"]).query))
                    self.assertTrue(headers["Location"].startswith(LOOPBACK + "?"))
                    self.assertEqual((got["error"], got["state"]), (expected, "s"))
        for uri in ("http://localhost:8080/callback", "http://localhost:1/callback",
                    sb.base + "/soft/Quillvault/authorised.html"):
            with self.subTest(uri):
                status, headers, _ = http(sb.base + "/connect/oauth2?" + urllib.parse.urlencode(
                    dict(good, redirect_uri=uri)))
                self.assertEqual(status, 200)

    def test_token_requests_refused(self):
        client = self.client
        live = client.consent()
        wrong_secret = basic(secret="nope")
        cases = [
            ("unknown code", {"code": "AB11nope"}, {}, 400, "invalid_grant"),
            ("other redirect_uri", {"code": live["code"], "redirect_uri": "http://localhost:1/callback"}, {},
             400, "invalid_grant"),
            ("wrong secret", {"code": live["code"]}, {"auth": wrong_secret}, 401, "invalid_client"),
            ("unknown client", {"code": live["code"]}, {"auth": basic("ABOther")}, 401, "invalid_client"),
            ("no Basic", {"code": live["code"]}, {"auth": "Bearer x"}, 401, "invalid_client"),
            ("secret in the body only", {"code": live["code"], "client_id": CLIENT_ID,
                                         "client_secret": CLIENT_SECRET}, {"auth": "None"}, 401, "invalid_client"),
        ]
        for name, fields, kw, status, error in cases:
            with self.subTest(name):
                fields = dict({"grant_type": "authorization_code", "redirect_uri": LOOPBACK}, **fields)
                got_status, headers, body = client.token_request(fields, **kw)
                self.assertEqual((got_status, body), (status, {"error": error}))
                if status == 401:
                    self.assertTrue(headers["WWW-Authenticate"].startswith("Basic"))
        # None of the refusals used the code up.
        status, _, tokens = client.exchange(live["code"])
        self.assertEqual(status, 200)

        for name, fields, error in (("no grant_type", {"code": "x"}, "unsupported_grant_type"),
                                    ("password grant", {"grant_type": "password"}, "unsupported_grant_type"),
                                    ("no refresh token", {"grant_type": "refresh_token"}, "invalid_request"),
                                    ("unknown refresh token", {"grant_type": "refresh_token",
                                                               "refresh_token": "AB11nope"}, "invalid_grant")):
            with self.subTest(name):
                status, _, body = client.token_request(fields)
                self.assertEqual((status, body), (400, {"error": error}))
        status, _, _ = http(self.sb.base + "/oauth2/v1/tokens/bearer")
        self.assertEqual(status, 405)

    def test_code_single_use_and_lifetime(self):
        client = self.client
        c = client.consent()
        status, _, tokens = client.exchange(c["code"])
        self.assertEqual(status, 200)
        status, _, body = client.exchange(c["code"])
        self.assertEqual((status, body), (400, {"error": "invalid_grant"}))
        # The reuse revokes what the code gave.
        self.assertEqual(client.data(info_path(), tokens["access_token"])[0], 401)
        self.assertEqual(client.refresh(tokens["refresh_token"])[2], {"error": "invalid_grant"})

        old = client.consent()
        self.sb.control("age-tokens?days=%f" % (601 / 86400))
        status, _, body = client.exchange(old["code"])
        self.assertEqual((status, body), (400, {"error": "invalid_grant"}))

    def test_refresh_rotation_and_grace(self):
        client = self.client
        first = client.authorise()
        status, _, second = client.refresh(first["refresh_token"])
        self.assertEqual(status, 200)
        self.assertNotEqual(second["refresh_token"], first["refresh_token"])
        self.assertNotEqual(second["access_token"], first["access_token"])
        self.assertEqual(client.data(info_path(), second["access_token"])[0], 200)
        # An access token lives its hour even when a newer one exists.
        self.assertEqual(client.data(info_path(), first["access_token"])[0], 200)

        # Within the grace the replaced refresh token still works (and rotates again).
        status, _, third = client.refresh(first["refresh_token"])
        self.assertEqual(status, 200)
        self.sb.control("oauth2?refresh_grace=0")
        for name, token in (("first", first["refresh_token"]), ("second", second["refresh_token"])):
            with self.subTest(name):
                self.assertEqual(client.refresh(token)[:3:2], (400, {"error": "invalid_grant"}))
        status, _, fourth = client.refresh(third["refresh_token"])
        self.assertEqual(status, 200)
        self.assertEqual(client.data(info_path(), fourth["access_token"])[0], 200)

    def test_lifetimes(self):
        client, sb = self.client, self.sb
        tokens = client.authorise()
        sb.control("age-tokens?days=%f" % (3601 / 86400))
        status, headers, body = client.data(info_path(), tokens["access_token"])
        self.assertEqual(status, 401)
        self.assertEqual(headers["WWW-Authenticate"], 'Bearer realm="Intuit", error="invalid_token"')
        self.assertEqual(fault_code(body), "3200")
        self.assertIn(b"message=AuthenticationFailed; errorCode=003200; statusCode=401", body)
        status, _, body = client.data(info_path(), tokens["access_token"], json_wanted=True)
        fault = json.loads(body)["fault"]
        self.assertEqual((fault["type"], fault["error"][0]["code"]), ("AUTHENTICATION", "3200"))
        self.assertTrue(fault["error"][0]["detail"].startswith("Token expired: AB0"))
        self.assertNotIn(tokens["access_token"], body.decode())

        # Refresh tokens: 100 days from their last use, rolling.
        sb.control("age-tokens?days=99")
        status, _, renewed = client.refresh(tokens["refresh_token"])
        self.assertEqual(status, 200)
        sb.control("age-tokens?days=99")
        status, _, again = client.refresh(renewed["refresh_token"])
        self.assertEqual(status, 200)
        sb.control("age-tokens?days=100")
        self.assertEqual(client.refresh(again["refresh_token"])[2], {"error": "invalid_grant"})

        # ... and five years at most: the answer says how long is left.
        tokens = client.authorise()
        for _ in range(18):
            sb.control("age-tokens?days=99")
            status, _, tokens = client.refresh(tokens["refresh_token"])
            self.assertEqual(status, 200)
        left = 5 * 365 * 86400 - 18 * 99 * 86400
        self.assertAlmostEqual(tokens["x_refresh_token_expires_in"], left, delta=60)
        sb.control("age-tokens?days=%d" % (5 * 365 - 18 * 99))
        self.assertEqual(client.refresh(tokens["refresh_token"])[2], {"error": "invalid_grant"})

    def test_expire_access_mid_run(self):
        client, sb = self.client, self.sb
        tokens = client.authorise()
        sb.control("expire-access?after=2")
        self.assertEqual([client.data(info_path(), tokens["access_token"])[0] for _ in range(3)], [200, 200, 401])
        status, _, fresh = client.refresh(tokens["refresh_token"])
        self.assertEqual(client.data(info_path(), fresh["access_token"])[0], 200)
        sb.control("expire-access")
        self.assertEqual(client.data(info_path(), fresh["access_token"])[0], 401)

    def test_revoke(self):
        client = self.client
        for which in ("refresh_token", "access_token"):
            with self.subTest(which):
                tokens = client.authorise()
                status, _, _ = client.revoke(tokens[which], auth=basic(secret="nope"))
                self.assertEqual(status, 401)
                self.assertEqual(client.revoke(tokens[which])[0], 200)
                status, headers, _ = client.data(info_path(), tokens["access_token"])
                self.assertEqual((status, headers["WWW-Authenticate"]),
                                 (401, 'Bearer realm="Intuit", error="invalid_token"'))
                self.assertEqual(client.refresh(tokens["refresh_token"])[2], {"error": "invalid_grant"})
        self.assertEqual(client.revoke("AB11unknown")[0], 200)
        status, _, body = http(self.sb.base + "/v2/oauth2/tokens/revoke", b"token=x",
                               {"Authorization": basic(), "Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual((status, json.loads(body)), (400, {"error": "invalid_request"}))

    def test_control_consent_and_listing(self):
        client, sb = self.client, self.sb
        c = client.consent(realm=OTHER_REALM, state="abc")
        self.assertEqual((c["realmId"], c["state"]), (OTHER_REALM, "abc"))
        self.assertTrue(c["location"].startswith(LOOPBACK + "?code=%s&state=abc&realmId=%s" % (c["code"], OTHER_REALM)))
        denied = client.consent(deny=True)
        self.assertEqual((denied["code"], denied["error"]), (None, "access_denied"))
        status, body = sb.get("/_control/consent-oauth2?redirect_uri=http://nowhere.example/")
        self.assertEqual(status, 400)

        tokens = client.authorise(OTHER_REALM)
        listing = sb.control("tokens")
        grants = [g for g in listing if g["kind"] == "oauth2" and g["realmId"] == OTHER_REALM]
        self.assertTrue(grants)
        self.assertEqual(grants[-1]["state"], "active")
        text = json.dumps(listing)
        for secret in (tokens["access_token"], tokens["refresh_token"], c["code"]):
            self.assertNotIn(secret, text)

    def test_grants_survive_restart(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        sb = Sandbox(tmp.name, "--profile", "tiny")
        try:
            tokens = OAuth2Client(sb).authorise()
        finally:
            sb.stop()
        state = os.path.join(tmp.name, "state", "oauth2.json")
        self.assertEqual(os.stat(state).st_mode & 0o777, 0o600)
        with open(state) as f:
            self.assertNotIn(tokens["refresh_token"], f.read())
        sb = Sandbox(tmp.name, "--profile", "tiny")
        try:
            client = OAuth2Client(sb)
            self.assertEqual(client.data(info_path(), tokens["access_token"])[0], 200)
            self.assertEqual(client.refresh(tokens["refresh_token"])[0], 200)
        finally:
            sb.stop()


if __name__ == "__main__":
    unittest.main()
