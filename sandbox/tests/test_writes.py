"""The write side of the sandbox: creates, updates, deletes and voids seen by later reads, the
service's faults, requestid, batch, upload, the change feed, queries by time and a restart."""

import json
import os
import random
import tempfile
import unittest
import urllib.parse

from tests.test_oauth2 import OAuth2Client, http
from tests.test_sandbox import REALM, Sandbox

EMPTY_REALM = "123146096291791"


class Api:
    """JSON requests of one company with an OAuth 2.0 access token."""

    def __init__(self, sb, realm=REALM):
        self.sb = sb
        self.realm = realm
        self.token = OAuth2Client(sb).authorise(realm)["access_token"]

    def call(self, method, path, body=None, ctype="application/json", accept="application/json"):
        headers = {"Authorization": "Bearer " + self.token, "Accept": accept}
        data = None
        if body is not None:
            data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
            headers["Content-Type"] = ctype
        status, _, raw = http(self.sb.base + "/v3/company/%s/%s" % (self.realm, path), data, headers, method)
        return status, (json.loads(raw) if raw and accept == "application/json" else raw)

    def post(self, entity, body, **params):
        query = ("?" + urllib.parse.urlencode(params)) if params else ""
        return self.call("POST", entity.lower() + query, body)

    def ok(self, entity, body, **params):
        status, answer = self.post(entity, body, **params)
        assert status == 200, answer
        return answer[entity]

    def query(self, text):
        status, answer = self.call("GET", "query?query=" + urllib.parse.quote(text, safe=""))
        assert status == 200, answer
        return answer["QueryResponse"]

    def all(self, entity, where=""):
        return self.query("select * from %s %s maxresults 1000" % (entity, where)).get(entity, [])

    def read(self, entity, rid):
        return self.call("GET", "%s/%s" % (entity.lower(), rid))

    def fault(self, entity, body, **params):
        status, answer = self.post(entity, body, **params)
        assert status == 400, (status, answer)
        err = answer["Fault"]["Error"][0]
        return err["code"], err["Detail"]


def line(amount, item="1", qty=1):
    return {"Amount": amount, "DetailType": "SalesItemLineDetail",
            "SalesItemLineDetail": {"ItemRef": {"value": item}, "Qty": qty, "UnitPrice": amount / qty}}


class WritesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--rate-limit-per-second", "0", "--rate-limit", "0")
        cls.api = Api(cls.sb)

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def customer(self):
        return self.api.all("Customer")[0]

    def test_create_updates_delete_seen_by_queries(self):
        api = self.api
        cust = self.customer()
        before = len(api.all("Invoice"))
        inv = api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "TxnDate": "2026-05-01",
                                 "Line": [line(10.5), line(4.25, qty=5)], "PrivateNote": "first"})
        self.assertEqual((inv["SyncToken"], inv["TotalAmt"], inv["Balance"]), ("0", 14.75, 14.75))
        self.assertEqual(inv["MetaData"]["CreateTime"], inv["MetaData"]["LastUpdatedTime"])
        ids = [r["Id"] for r in api.all("Invoice")]
        self.assertEqual(len(ids), before + 1)
        self.assertEqual(ids[-1], inv["Id"])
        self.assertGreater(int(inv["Id"]), max(int(i) for i in ids[:-1]))

        # Sparse: only what is sent changes.
        sparse = api.ok("Invoice", {"Id": inv["Id"], "SyncToken": "0", "sparse": True, "DocNumber": "S-1"})
        self.assertEqual((sparse["SyncToken"], sparse["DocNumber"], sparse["PrivateNote"]), ("1", "S-1", "first"))
        self.assertEqual(len(sparse["Line"]), 2)
        # A Line array sent sparsely replaces every line.
        sparse = api.ok("Invoice", {"Id": inv["Id"], "SyncToken": "1", "sparse": True, "Line": [line(3)]})
        self.assertEqual((len(sparse["Line"]), sparse["TotalAmt"]), (1, 3))
        # Full: a member left out is cleared.
        full = api.ok("Invoice", {"Id": inv["Id"], "SyncToken": "2", "CustomerRef": {"value": cust["Id"]},
                                  "TxnDate": "2026-05-02", "Line": [line(7)]})
        self.assertEqual(full["SyncToken"], "3")
        self.assertNotIn("PrivateNote", full)
        self.assertNotIn("DocNumber", full)
        status, read = api.read("Invoice", inv["Id"])
        self.assertEqual((status, read["Invoice"]["TotalAmt"]), (200, 7))

        gone = api.ok("Invoice", {"Id": inv["Id"], "SyncToken": "3"}, operation="delete")
        self.assertEqual((gone["status"], gone["Id"]), ("Deleted", inv["Id"]))
        self.assertNotIn(inv["Id"], [r["Id"] for r in api.all("Invoice")])
        self.assertEqual(api.query("select count(*) from Invoice")["totalCount"], before)
        code, detail = api.fault("Invoice", {"Id": inv["Id"], "SyncToken": "4", "sparse": True, "DocNumber": "x"})
        self.assertEqual(code, "610")
        self.assertIn("deleted", detail)
