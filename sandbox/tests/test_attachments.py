"""Attachment files: the records' URLs, the download endpoint and the storage host that checks them."""

import hashlib
import http.client
import json
import os
import socket
import ssl
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

from tests.test_oauth2 import OTHER_REALM, OAuth2Client
from tests.test_oauth2 import http as request
from tests.test_sandbox import NS, REALM, Sandbox, fault_code, query_path

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from qbsandbox import attachments  # noqa: E402

LARGE = 3 * 1024 * 1024 + 7


def _storage_host():
    # The sandbox names its storage host "localhost", or 127.0.0.1 where that does not resolve.
    try:
        socket.getaddrinfo("localhost", None)
        return "localhost"
    except socket.gaierror:
        return "127.0.0.1"


STORAGE_HOST = _storage_host()


def fetch(url, headers=None, method="GET", timeout=30, context=None):
    """(status, headers, body) of a storage request, through http.client so nothing is added to it."""
    u = urllib.parse.urlsplit(url)
    cls = http.client.HTTPSConnection if u.scheme == "https" else http.client.HTTPConnection
    kw = {"context": context} if context else {}
    conn = cls(u.hostname, u.port, timeout=timeout, **kw)
    try:
        conn.request(method, u.path + ("?" + u.query if u.query else ""), headers=headers or {})
        resp = conn.getresponse()
        return resp.status, resp.headers, resp.read()
    finally:
        conn.close()


def s3_code(body):
    return ET.fromstring(body).findtext("Code")


class FileBytesTest(unittest.TestCase):
    def test_generated_bytes(self):
        for ctype, size in ((attachments.PDF, 200000), (attachments.JPEG, 3000), (attachments.XLSX, 70000)):
            with self.subTest(ctype):
                f = attachments.File("1:r:attachment:9", size, ctype)
                whole = b"".join(f.read())
                self.assertEqual(len(whole), size)
                head, tail = attachments._HEAD[ctype]
                self.assertTrue(whole.startswith(head) and whole.endswith(tail))
                # Any range reads the same bytes, across block boundaries too.
                for start, end in ((0, 10), (65530, 65550), (size - 5, size + 10)):
                    self.assertEqual(b"".join(f.read(start, end)), whole[start:end])
                self.assertEqual(f.digests()[0], hashlib.sha256(whole).hexdigest())
                self.assertEqual(b"".join(attachments.File("1:r:attachment:9", size, ctype).read()), whole)
                self.assertNotEqual(b"".join(attachments.File("2:r:attachment:9", size, ctype).read()), whole)


class AttachmentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.storage_port_file = os.path.join(cls.tmp.name, "storage-port")
        # The tests fire data requests faster than the service's 10 a second on purpose.
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--size", "Attachable=9", "--large-attachment",
                         str(LARGE), "--storage-port-file", cls.storage_port_file, "--rate-limit-per-second", "0")
        cls.token = OAuth2Client(cls.sb).authorise()["access_token"]
        cls.files = {a["Id"]: a for a in cls.sb.control("attachments") if a["FileName"]}

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.sb.control("storage?reset=1")
        self.sb.control("storage-requests?clear=1")

    def api(self, path, token=None, **headers):
        headers["Authorization"] = "Bearer " + (token or self.token)
        return request(self.sb.base + path, headers=headers)

    def fresh_url(self, aid, what="download"):
        status, headers, body = self.api("/v3/company/%s/%s/%s" % (REALM, what, aid))
        self.assertEqual(status, 200, body)
        self.assertTrue(headers["Content-Type"].startswith("text/plain"))
        return body.decode()

    def records(self, json_wanted):
        path = query_path("select * from Attachable")
        status, _, body = self.api(path, Accept="application/json") if json_wanted else self.api(path)
        self.assertEqual(status, 200)
        if json_wanted:
            return json.loads(body)["QueryResponse"]["Attachable"]
        return [{c.tag[len(NS):]: c.text for c in rec}
                for rec in ET.fromstring(body).iter(NS + "Attachable")], body

    def test_records_point_at_files_that_arrive_whole(self):
        storage = self.sb.control("storage")
        with open(self.storage_port_file) as f:
            self.assertEqual(int(f.read()), storage["port"])
        self.assertEqual(storage["base"], "http://%s:%d" % (STORAGE_HOST, storage["port"]))
        xml_recs, xml_body = self.records(False)
        json_recs = self.records(True)
        self.assertEqual(len(xml_recs), 9)
        # Members in the service's order: XML as the schema, JSON own members first (as recorded).
        xml_order = [c.tag[len(NS):] for c in next(ET.fromstring(xml_body).iter(NS + "Attachable"))]
        self.assertEqual(xml_order[3:9], ["AttachableRef", "FileName", "FileAccessUri", "TempDownloadUri", "Size",
                                          "ContentType"])
        self.assertEqual(list(json_recs[0])[:7], ["FileName", "FileAccessUri", "TempDownloadUri", "Size",
                                                  "ContentType", "Note", "domain"])
        self.assertEqual(list(json_recs[0])[-1], "AttachableRef")
        names = {r["FileName"] for r in json_recs if "FileName" in r}
        for name in ("../../etc/passwd", "a/b:c?.pdf", "Lieferschein Müller – 王记茶楼 🥐.pdf"):
            self.assertIn(name, names)
        self.assertEqual([r for r in json_recs if "FileName" not in r][0]["Note"][:6], "Called")
        magic = {"application/pdf": b"%PDF-", "image/jpeg": b"\xff\xd8\xff", "text/xml": b"<?xml"}
        for xrec, jrec in zip(xml_recs, json_recs):
            if "FileName" not in jrec:
                self.assertNotIn("TempDownloadUri", xrec)
                continue
            aid = jrec["Id"]
            with self.subTest(jrec["FileName"]):
                self.assertEqual(xrec["FileName"], jrec["FileName"])
                self.assertEqual(jrec["FileAccessUri"], "/v3/company/%s/download/%s" % (REALM, aid))
                for url in (xrec["TempDownloadUri"], jrec["TempDownloadUri"]):
                    self.assertTrue(url.startswith(storage["base"] + "/%s/attachments/" % REALM), url)
                    self.assertIn("X-Amz-Expires=900", url)
                    status, headers, body = fetch(url)
                    self.assertEqual(status, 200, body[:300])
                    self.assertEqual(int(headers["Content-Length"]), jrec["Size"])
                    self.assertEqual(len(body), jrec["Size"])
                    self.assertEqual(headers["Content-Type"], jrec["ContentType"])
                    self.assertEqual(hashlib.sha256(body).hexdigest(), self.files[aid]["sha256"])
                    self.assertTrue(body.startswith(magic.get(jrec["ContentType"], b"")))
        self.assertEqual(max(r.get("Size", 0) for r in json_recs), LARGE)
        self.assertEqual({"application/pdf", "image/jpeg", "text/xml", "text/plain"},
                         {r["ContentType"] for r in json_recs if "ContentType" in r} - {"image/png"})
        log = self.sb.control("storage-requests")
        self.assertEqual(len(log), 2 * len(self.files))
        self.assertTrue(all(e["status"] == 200 and "Authorization" not in e["headers"] for e in log))

    def test_download_endpoint(self):
        aid = "5000000000000001017"  # the JPEG, which has a thumbnail
        status, body = self.sb.get("/v3/company/%s/download/%s" % (REALM, aid))
        self.assertEqual((status, fault_code(body)), (401, "3200"))
        token, secret = self.sb.authorise()
        status, signed = self.sb.signed("/v3/company/%s/download/%s" % (REALM, aid), token, secret)
        self.assertEqual(status, 200)
        for url, sha in ((signed.decode(), self.files[aid]["sha256"]),
                         (self.fresh_url(aid), self.files[aid]["sha256"]),
                         (self.fresh_url(aid, "attachable-thumbnail"), self.files[aid]["thumbnail"]["sha256"])):
            status, _, data = fetch(url)
            self.assertEqual((status, hashlib.sha256(data).hexdigest()), (200, sha))
        other = OAuth2Client(self.sb).authorise(OTHER_REALM)["access_token"]
        for path, token, want in (("download/5000000000000007017", None, (400, "610")),  # a note, no file
                                  ("download/42", None, (400, "610")),
                                  ("attachable-thumbnail/5000000000000000017", None, (400, "610")),  # a PDF
                                  ("download/" + aid, other, (403, "3100"))):
            with self.subTest(path):
                status, _, body = self.api("/v3/company/%s/%s" % (REALM, path), token)
                self.assertEqual((status, fault_code(body)), want)

    def test_storage_checks_the_url_and_wants_no_credentials(self):
        aid = "5000000000000000017"
        url = self.fresh_url(aid)
        parsed = urllib.parse.urlsplit(url)
        base = "%s://%s%s" % (parsed.scheme, parsed.netloc, parsed.path)
        query = urllib.parse.parse_qsl(parsed.query)
        without = lambda name: base + "?" + urllib.parse.urlencode([p for p in query if p[0] != name])  # noqa: E731
        other_sig = url[:-4] + ("0000" if not url.endswith("0000") else "1111")
        cases = [
            ("Bearer token", url, {"Authorization": "Bearer SecretBearerValue"}, "GET", 400, "InvalidArgument"),
            ("OAuth header", url, {"Authorization": 'OAuth oauth_token="t"'}, "GET", 400, "InvalidArgument"),
            ("changed signature", other_sig, {}, "GET", 403, "SignatureDoesNotMatch"),
            ("extra parameter", url + "&oauth_token=t", {}, "GET", 403, "SignatureDoesNotMatch"),
            ("other host name", url, {"Host": "other.invalid:%d" % parsed.port}, "GET", 403, "SignatureDoesNotMatch"),
            ("other method", url, {}, "DELETE", 403, "SignatureDoesNotMatch"),
            ("no query", base, {}, "GET", 403, "AccessDenied"),
            ("no expiry", without("X-Amz-Expires"), {}, "GET", 400, "AuthorizationQueryParametersError"),
            ("other file", url.replace("Invoice%201001", "Invoice%201002"), {}, "GET", 403,
             "SignatureDoesNotMatch"),
        ]
        for name, u, headers, method, status, code in cases:
            with self.subTest(name):
                got, _, body = fetch(u, headers, method)
                self.assertEqual((got, s3_code(body)), (status, code))
                self.assertNotIn(b"SecretBearerValue", body)
        # The slash of an encoded file name may come back decoded: the same key, the same signature.
        unsafe = self.fresh_url("5000000000000004017")
        self.assertIn("..%2F..%2Fetc%2Fpasswd?", unsafe)
        self.assertEqual(fetch(unsafe.replace("%2F", "/"))[0], 200)
        log = self.sb.control("storage-requests")
        self.assertEqual([e["headers"].get("Authorization") for e in log[:2]], ["Bearer SecretBearerValue", 'OAuth oauth_token="t"'])
        self.assertEqual(log[0]["params"]["X-Amz-Expires"], "900")
        self.assertEqual(log[-1]["id"], "5000000000000004017")

    def test_expiry_and_renewal(self):
        aid = "5000000000000002017"
        old = self.fresh_url(aid)
        self.sb.control("expire-urls?seconds=600")  # 300 s left
        self.assertEqual(fetch(old)[0], 200)
        self.sb.control("expire-urls")
        status, _, body = fetch(old)
        self.assertEqual((status, s3_code(body)), (403, "AccessDenied"))
        self.assertEqual(ET.fromstring(body).findtext("Message"), "Request has expired")
        self.assertEqual(fetch(self.fresh_url(aid))[0], 200)
        # URLs in records issued already expired, while the download endpoint's are fresh.
        self.sb.control("storage?record_url_age=901")
        rec = [r for r in self.records(True) if r["Id"] == aid][0]
        self.assertEqual(fetch(rec["TempDownloadUri"])[0], 403)
        self.assertEqual(fetch(self.fresh_url(aid))[0], 200)

    def test_storage_faults(self):
        pdf, xml_file = "5000000000000000017", "5000000000000002017"
        pdf_url, xml_url, large_url = (self.fresh_url(a) for a in (pdf, xml_file, "5000000000000006017"))
        size = self.files[pdf]["Size"]

        self.sb.control("storage-inject?kind=missing&id=%s&always=1" % pdf)
        for _ in range(2):
            status, _, body = fetch(pdf_url)
            self.assertEqual((status, s3_code(body)), (404, "NoSuchKey"))
        self.assertEqual(fetch(xml_url)[0], 200)
        self.sb.control("storage-inject?kind=clear")

        for kind, check in (
                ("500", lambda: self.assertEqual(fetch(pdf_url)[0], 500)),
                ("break", lambda: self.assertRaises(http.client.IncompleteRead, fetch, pdf_url)),
                ("reset", lambda: self.assertRaises((ConnectionError, http.client.RemoteDisconnected), fetch,
                                                    pdf_url)),
                ("stall", lambda: self.assertRaises(socket.timeout, fetch, pdf_url, timeout=1)),
                ("stall-body", lambda: self.assertRaises(socket.timeout, fetch, pdf_url, timeout=1))):
            with self.subTest(kind):
                self.sb.control("storage-inject?kind=%s&id=%s" % (kind, pdf))
                check()
                self.assertEqual(fetch(pdf_url)[2].__len__(), size)  # the injection was used up

        # A slow body: 64 KiB every 50 ms, long enough to cancel in the middle.
        self.sb.control("storage-inject?kind=slow&ms=50")
        t0 = time.monotonic()
        status, headers, body = fetch(large_url)
        self.assertEqual((status, len(body)), (200, LARGE))
        self.assertGreater(time.monotonic() - t0, 0.05 * (LARGE // 65536))

    def test_range(self):
        url = self.fresh_url("5000000000000006017")
        whole = fetch(url)[2]
        status, headers, body = fetch(url, {"Range": "bytes=65530-65549"})
        self.assertEqual((status, body), (206, whole[65530:65550]))
        self.assertEqual(headers["Content-Range"], "bytes 65530-65549/%d" % len(whole))
        self.assertEqual(fetch(url, {"Range": "bytes=%d-" % len(whole)})[0], 416)


class StorageOptionsTest(unittest.TestCase):
    def start(self, *extra):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        extra = [a.replace("{tmp}", tmp.name) for a in extra]
        sb = Sandbox(tmp.name, "--profile", "tiny", *extra)
        self.addCleanup(sb.stop)
        return sb, tmp.name

    def test_no_attachment_files(self):
        sb, _ = self.start("--no-attachment-files")
        self.assertEqual(sb.control("storage"), {"enabled": False})
        rec = sb.control("records?entity=Attachable")["records"][0]
        self.assertNotIn("FileName", rec)
        self.assertIn("Note", rec)
        token = OAuth2Client(sb).authorise()["access_token"]
        status, _, body = request(sb.base + "/v3/company/%s/download/%s" % (REALM, rec["Id"]),
                               headers={"Authorization": "Bearer " + token})
        self.assertEqual((status, fault_code(body)), (400, "610"))

    def test_storage_over_https(self):
        sb, folder = self.start("--tls", "--tls-ca-file", "{tmp}/ca.pem")
        trusting = ssl.create_default_context(cafile=os.path.join(folder, "ca.pem"))
        base = sb.base.replace("http:", "https:")

        def control(path):
            return json.loads(urllib.request.urlopen(base + "/_control/" + path, context=trusting, timeout=10).read())
        storage = control("storage")
        self.assertEqual(storage["base"], "https://%s:%d" % (STORAGE_HOST, storage["port"]))
        rec = control("records?entity=Attachable")["records"][0]
        status, _, body = fetch(rec["TempDownloadUri"], context=trusting)
        self.assertEqual((status, len(body)), (200, rec["Size"]))


if __name__ == "__main__":
    unittest.main()
