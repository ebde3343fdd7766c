"""The write side of the sandbox: creates, updates, deletes and voids seen by later reads, the
service's faults, requestid, batch, upload, the change feed, queries by time and a restart."""

import json
import random
import tempfile
import unittest
import urllib.parse
import urllib.request
import uuid

from qbsandbox import company, model
from qbsandbox.clock import Clock
from qbsandbox.store import Store
from qbsandbox.writes import READ_ONLY, Writer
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


class StoredFormTest(unittest.TestCase):
    def test_stored_form_gives_the_same_record(self):
        """What the store keeps of a record renders, loaded again, exactly as the record did."""
        for c in company.build_companies("demo", 1, {}).values():
            for entity in company.ALL_ENTITIES:
                for rec in c.records(entity):
                    back = model.from_json(json.loads(json.dumps(model.to_plain(entity, rec))))
                    for fmt in ("json", "xml"):
                        self.assertEqual(company.render_record(entity, back, fmt),
                                         company.render_record(entity, rec, fmt), (c.realm, entity, rec.get("Id")))


    def test_every_record_written_back_as_read_is_taken(self):
        """A full update with the record as a read gives it passes every check, and only moves it on."""
        for profile, realm in (("demo", company.SECOND_REALM), ("tiny", company.DEFAULT_REALM)):
            with tempfile.TemporaryDirectory() as tmp:
                st = Store(tmp)
                c = company.build_companies(profile, 1, {}, st, Clock(st))[realm]
                for entity in company.ALL_ENTITIES:
                    if entity in READ_ONLY:
                        continue
                    for rec in list(c.records(entity)):
                        body = json.loads(company.render_record(entity, rec, "json"))
                        with self.subTest(profile=profile, entity=entity, id=rec["Id"]):
                            new, _ = Writer(c, "test").write(entity, body)
                            self.assertEqual(int(new["SyncToken"]), int(body["SyncToken"]) + 1)
                            for member in ("TotalAmt", "Balance", "DisplayName", "Name", "Line"):
                                if member in body:
                                    self.assertEqual(json.loads(company.render_record(entity, new, "json"))[member],
                                                     body[member])


class OwnSandbox(unittest.TestCase):
    """A tiny-profile sandbox of the test class's own, without rate limits."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--rate-limit-per-second", "0", "--rate-limit", "0")
        cls.api = Api(cls.sb)

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()


class WritesTest(OwnSandbox):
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

    def test_faults(self):
        api = self.api
        cust = self.customer()
        inactive = api.all("Customer", "where Active = false")[0]
        other = api.all("Customer")[1]
        inv = api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "Line": [line(5)]})
        api.ok("Invoice", {"Id": inv["Id"], "SyncToken": "0", "sparse": True, "DocNumber": "F-1"})
        good = {"CustomerRef": {"value": cust["Id"]}, "Line": [line(5)]}
        cases = [
            ("stale SyncToken", "Invoice", {"Id": inv["Id"], "SyncToken": "0", "sparse": True, "Memo": "x"}, {}, "5010"),
            ("no SyncToken", "Invoice", {"Id": inv["Id"], "sparse": True}, {}, "2020"),
            ("unknown Id", "Invoice", {"Id": "987654", "SyncToken": "0", "sparse": True}, {}, "610"),
            ("unknown customer", "Invoice", dict(good, CustomerRef={"value": "99999"}), {}, "2500"),
            ("inactive customer", "Invoice", dict(good, CustomerRef={"value": inactive["Id"]}), {}, "610"),
            ("unknown item", "Invoice", dict(good, Line=[line(5, item="9999")]), {}, "2500"),
            ("unknown linked", "Payment", {"CustomerRef": {"value": cust["Id"]}, "TotalAmt": 5,
                                           "Line": [{"Amount": 5, "LinkedTxn": [{"TxnId": "777777",
                                                                                "TxnType": "Invoice"}]}]}, {}, "620"),
            ("another's invoice", "Payment", {"CustomerRef": {"value": other["Id"]}, "TotalAmt": 5,
                                              "Line": [{"Amount": 5, "LinkedTxn": [{"TxnId": inv["Id"],
                                                                                   "TxnType": "Invoice"}]}]}, {}, "620"),
            ("missing CustomerRef", "Invoice", {"Line": [line(5)]}, {}, "2020"),
            ("missing Line", "Invoice", {"CustomerRef": {"value": cust["Id"]}}, {}, "2020"),
            ("duplicate name", "Customer", {"DisplayName": cust["DisplayName"].upper()}, {}, "6240"),
            ("name of a vendor", "Customer", {"DisplayName": api.all("Vendor")[0]["DisplayName"]}, {}, "6240"),
            ("delete of a name", "Customer", {"Id": cust["Id"], "SyncToken": cust["SyncToken"]},
             {"operation": "delete"}, "500"),
            ("unbalanced entry", "JournalEntry", {"Line": [
                {"Amount": 10, "DetailType": "JournalEntryLineDetail",
                 "JournalEntryLineDetail": {"PostingType": "Debit", "AccountRef": {"value": "1"}}},
                {"Amount": 9, "DetailType": "JournalEntryLineDetail",
                 "JournalEntryLineDetail": {"PostingType": "Credit", "AccountRef": {"value": "2"}}}]}, {}, "6000"),
            ("read-only type", "TaxRate", {"Name": "x"}, {}, "500"),
        ]
        for name, entity, body, params, code in cases:
            with self.subTest(name):
                self.assertEqual(api.fault(entity, body, **params)[0], code)
        for text in ("{not json", "[1, 2]"):
            with self.subTest(text):
                status, answer = api.call("POST", "invoice", text)
                self.assertEqual((status, answer["Fault"]["Error"][0]["code"]), (400, "2010"))
        self.assertEqual(api.read("Invoice", inv["Id"])[1]["Invoice"]["SyncToken"], "1")

    def test_closing_date(self):
        api = self.api
        cust = self.customer()
        old = api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "TxnDate": "2025-03-01", "Line": [line(2)]})
        try:
            self.sb.control("closing-date?date=2025-03-31")
            for body, params in (({"CustomerRef": {"value": cust["Id"]}, "TxnDate": "2025-03-31", "Line": [line(1)]}, {}),
                                 ({"Id": old["Id"], "SyncToken": "0", "sparse": True, "TxnDate": "2025-04-02"}, {}),
                                 ({"Id": old["Id"], "SyncToken": "0"}, {"operation": "delete"})):
                self.assertEqual(api.fault("Invoice", body, **params)[0], "6210")
            api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "TxnDate": "2025-04-01", "Line": [line(1)]})
        finally:
            self.sb.control("closing-date?date=")

    def test_request_id_answers_once(self):
        api = self.api
        rid = uuid.uuid4().hex
        body = {"DisplayName": "Idempotent Ida %s" % rid[:6]}
        first = api.post("Customer", body, requestid=rid)
        again = api.post("Customer", body, requestid=rid)
        self.assertEqual(first, again)
        self.assertEqual(first[0], 200)
        names = [c["DisplayName"] for c in api.all("Customer")]
        self.assertEqual(names.count(body["DisplayName"]), 1)
        # Another requestid is another request: now the name is taken.
        self.assertEqual(api.post("Customer", body, requestid=uuid.uuid4().hex)[0], 400)

    def test_payment_pays_down_invoice_and_void(self):
        api = self.api
        cust = self.customer()
        inv = api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "Line": [line(100)]})
        pay = api.ok("Payment", {"CustomerRef": {"value": cust["Id"]}, "TotalAmt": 60,
                                 "Line": [{"Amount": 40, "LinkedTxn": [{"TxnId": inv["Id"], "TxnType": "Invoice"}]}]})
        self.assertEqual(pay["UnappliedAmt"], 20)
        self.assertEqual(api.read("Invoice", inv["Id"])[1]["Invoice"]["Balance"], 60)
        void = api.ok("Payment", {"Id": pay["Id"], "SyncToken": pay["SyncToken"]}, operation="update", include="void")
        self.assertEqual((void["TotalAmt"], void["SyncToken"]), (0, "1"))
        self.assertIn("Voided", void["PrivateNote"])
        self.assertEqual(api.read("Invoice", inv["Id"])[1]["Invoice"]["Balance"], 100)

    def test_batch(self):
        api = self.api
        cust = self.customer()
        items = [
            {"bId": "c1", "operation": "create", "Customer": {"DisplayName": "Batch Bo %s" % uuid.uuid4().hex[:6]}},
            {"bId": "q1", "Query": "select count(*) from Customer"},
            {"bId": "i1", "operation": "create", "Invoice": {"CustomerRef": {"value": cust["Id"]},
                                                             "Line": [line(8)]}},
            {"bId": "bad", "operation": "create", "Invoice": {"CustomerRef": {"value": "99999"}, "Line": [line(8)]}},
        ]
        status, answer = api.call("POST", "batch", {"BatchItemRequest": items})
        self.assertEqual(status, 200, answer)
        got = {r["bId"]: r for r in answer["BatchItemResponse"]}
        self.assertEqual(list(got), ["c1", "q1", "i1", "bad"])
        self.assertEqual(got["c1"]["Customer"]["SyncToken"], "0")
        self.assertIn("totalCount", got["q1"]["QueryResponse"])
        self.assertEqual(got["i1"]["Invoice"]["TotalAmt"], 8)
        self.assertEqual(got["bad"]["Fault"]["Error"][0]["code"], "2500")
        # A later item does not see what an earlier one created.
        status, answer = api.call("POST", "batch", {"BatchItemRequest": [
            {"bId": "1", "operation": "create", "Customer": {"DisplayName": "Batch Cy %s" % uuid.uuid4().hex[:6]}},
            {"bId": "2", "operation": "create", "Invoice": {"CustomerRef": {"value": str(int(got["c1"]["Customer"]["Id"]) + 1)},
                                                            "Line": [line(1)]}}]})
        self.assertEqual(answer["BatchItemResponse"][1]["Fault"]["Error"][0]["code"], "2500")
        # With a requestid the batch runs once.
        rid = uuid.uuid4().hex
        once = {"BatchItemRequest": [{"bId": "1", "operation": "create",
                                      "Customer": {"DisplayName": "Batch Di %s" % rid[:6]}}]}
        first = api.call("POST", "batch?requestid=" + rid, once)
        self.assertEqual(api.call("POST", "batch?requestid=" + rid, once), first)
        self.assertEqual([c["DisplayName"] for c in api.all("Customer")].count("Batch Di %s" % rid[:6]), 1)
        status, answer = api.call("POST", "batch", {"BatchItemRequest": [{"bId": str(i), "Query": "select * from Term"}
                                                                         for i in range(31)]})
        self.assertEqual((status, answer["Fault"]["Error"][0]["code"]), (400, "6000"))

    def test_upload_serves_the_file(self):
        api = self.api
        inv = api.all("Invoice")[-1]  # an Id no customer has
        data = bytes(range(256)) * 40 + "Zoë".encode()
        boundary = "b0und4ry"
        meta = json.dumps({"FileName": "scan – Zoë.pdf", "ContentType": "application/pdf",
                           "AttachableRef": [{"EntityRef": {"type": "Invoice", "value": inv["Id"]}}]})
        body = ("--%s\r\nContent-Disposition: form-data; name=\"file_metadata_0\"\r\n"
                "Content-Type: application/json\r\n\r\n%s\r\n--%s\r\nContent-Disposition: form-data; "
                "name=\"file_content_0\"; filename=\"scan.pdf\"\r\nContent-Type: application/pdf\r\n\r\n"
                % (boundary, meta, boundary)).encode() + data + ("\r\n--%s--\r\n" % boundary).encode()
        headers = {"Authorization": "Bearer " + api.token, "Accept": "application/json",
                   "Content-Type": "multipart/form-data; boundary=" + boundary}
        status, _, raw = http(self.sb.base + "/v3/company/%s/upload" % REALM, body, headers, "POST")
        self.assertEqual(status, 200, raw)
        att = json.loads(raw)["AttachableResponse"][0]["Attachable"]
        self.assertEqual((att["FileName"], att["Size"], att["ContentType"]), ("scan – Zoë.pdf", len(data),
                                                                              "application/pdf"))
        with urllib.request.urlopen(att["TempDownloadUri"], timeout=10) as r:
            self.assertEqual(r.read(), data)
        status, read = api.read("Attachable", att["Id"])
        with urllib.request.urlopen(read["Attachable"]["TempDownloadUri"], timeout=10) as r:
            self.assertEqual(r.read(), data)

    def test_xml_create(self):
        api = self.api
        cust = self.customer()
        body = ('<Invoice xmlns="http://schema.intuit.com/finance/v3"><CustomerRef>%s</CustomerRef>'
                "<Line><Amount>12.50</Amount><DetailType>SalesItemLineDetail</DetailType><SalesItemLineDetail>"
                "<ItemRef>1</ItemRef><Qty>1</Qty></SalesItemLineDetail></Line></Invoice>" % cust["Id"])
        status, raw = api.call("POST", "invoice", body, ctype="application/xml", accept="application/xml")
        self.assertEqual(status, 200, raw)
        self.assertIn(b"<TotalAmt>12.50</TotalAmt>", raw)

    def test_new_entity_types_and_empty_company(self):
        api = self.api
        for entity in ("CustomerType", "RecurringTransaction", "TaxPayment", "CreditCardPayment", "ExchangeRate"):
            with self.subTest(entity):
                self.assertGreater(api.query("select count(*) from %s" % entity)["totalCount"], 0)
                self.assertTrue(api.all(entity))
        empty = Api(self.sb, EMPTY_REALM)
        self.assertEqual(empty.query("select * from CompanyInfo")["CompanyInfo"][0]["CompanyName"],
                         "Juniper Empty Test Co")
        self.assertGreater(len(empty.all("Account")), 10)
        for entity in ("Customer", "Invoice", "Item", "Vendor", "TaxCode"):
            self.assertEqual(empty.query("select count(*) from %s" % entity)["totalCount"], 0)
        self.assertEqual(len(empty.all("Preferences")), 1)
        cust = empty.ok("Customer", {"DisplayName": "First Customer"})
        self.assertEqual((cust["Id"], cust["Active"]), ("1", True))

    def test_usage(self):
        api = self.api
        before = self.sb.control("usage?realm=%s" % REALM)
        api.all("Term")
        api.read("Term", api.all("Term")[0]["Id"])
        api.fault("Invoice", {"Line": [line(1)]})
        after = self.sb.control("usage?realm=%s" % REALM)
        self.assertEqual((after["reads"] - before["reads"], after["writes"] - before["writes"]), (3, 1))

    def test_random_writes_stay_consistent(self):
        """A hundred random writes: every answer is the record a later read gives, balances add up."""
        api = self.api
        r = random.Random(7)
        customers = [c["Id"] for c in api.all("Customer")]
        vendors = [v["Id"] for v in api.all("Vendor")]
        accounts = [a["Id"] for a in api.all("Account")]  # the tiny company's: its first bank accounts
        mine = []
        for step in range(100):
            kind = r.random()
            if kind > 0.95:
                amount = r.randrange(100, 90000) / 100
                api.ok("JournalEntry", {"Line": [
                    {"Amount": amount, "DetailType": "JournalEntryLineDetail",
                     "JournalEntryLineDetail": {"PostingType": side, "AccountRef": {"value": account}}}
                    for side, account in (("Debit", accounts[0]), ("Credit", accounts[1]))]})
                continue
            if kind > 0.92:
                bill = api.ok("Bill", {"VendorRef": {"value": r.choice(vendors)}, "Line": [
                    {"Amount": 25, "DetailType": "AccountBasedExpenseLineDetail",
                     "AccountBasedExpenseLineDetail": {"AccountRef": {"value": accounts[1]}}}]})
                api.ok("BillPayment", {"VendorRef": bill["VendorRef"], "PayType": "Check", "TotalAmt": 25,
                                       "CheckPayment": {"BankAccountRef": {"value": accounts[0]}},
                                       "Line": [{"Amount": 25, "LinkedTxn": [{"TxnId": bill["Id"], "TxnType": "Bill"}]}]})
                self.assertEqual(api.read("Bill", bill["Id"])[1]["Bill"]["Balance"], 0)
                continue
            if kind < 0.45 or not mine:
                inv = api.ok("Invoice", {"CustomerRef": {"value": r.choice(customers)},
                                         "Line": [line(r.randrange(100, 10000) / 100) for _ in range(r.randrange(1, 4))]})
                mine.append(inv)
            elif kind < 0.7:
                inv = r.choice(mine)
                new = api.ok("Invoice", {"Id": inv["Id"], "SyncToken": inv["SyncToken"], "sparse": True,
                                         "Line": [line(r.randrange(100, 5000) / 100)]})
                mine[mine.index(inv)] = new
            elif kind < 0.9:
                inv = r.choice(mine)
                status, read = api.read("Invoice", inv["Id"])
                inv = read["Invoice"]
                if inv["Balance"] > 0:
                    api.ok("Payment", {"CustomerRef": inv["CustomerRef"], "TotalAmt": inv["Balance"],
                                       "Line": [{"Amount": inv["Balance"],
                                                 "LinkedTxn": [{"TxnId": inv["Id"], "TxnType": "Invoice"}]}]})
                mine = [api.read("Invoice", m["Id"])[1]["Invoice"] for m in mine]
            else:
                inv = r.choice(mine)
                api.ok("Invoice", {"Id": inv["Id"], "SyncToken": inv["SyncToken"]}, operation="delete")
                mine.remove(inv)
        current = {i["Id"]: i for i in api.all("Invoice")}
        payments = api.all("Payment")
        for inv in mine:
            got = current[inv["Id"]]
            paid = sum(l["Amount"] for p in payments for l in p.get("Line", [])
                       for t in l.get("LinkedTxn", []) if t["TxnId"] == inv["Id"] and t["TxnType"] == "Invoice")
            total = sum(l["Amount"] for l in got["Line"] if l["DetailType"] != "SubTotalLineDetail")
            self.assertAlmostEqual(got["TotalAmt"], total, places=2)
            self.assertAlmostEqual(got["Balance"], max(0, round(got["TotalAmt"] - paid, 2)), places=2)
        # The books still balance, on both bases.
        for basis in ("Accrual", "Cash"):
            status, report = api.call("GET", "reports/TrialBalance?end_date=2030-12-31&accounting_method=" + basis)
            self.assertEqual(status, 200, report)
            total = report["Rows"]["Row"][-1]["Summary"]["ColData"]
            self.assertEqual(total[1]["value"], total[2]["value"], basis)


class ChangeFeedTest(OwnSandbox):
    """Apart from WritesTest: the tests move the clock."""

    def now(self):
        return self.sb.control("clock")["now"]

    def test_cdc_and_queries_by_time(self):
        api, sb = self.api, self.sb
        start = self.now()
        cust = api.all("Customer")[0]
        sb.control("clock?advance=10")
        inv = api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "Line": [line(3)]})
        gone = api.ok("Invoice", {"CustomerRef": {"value": cust["Id"]}, "Line": [line(4)]})
        sb.control("clock?advance=10")
        middle = self.now()
        sb.control("clock?advance=10")
        api.ok("Invoice", {"Id": gone["Id"], "SyncToken": "0"}, operation="delete")
        renamed = api.ok("Customer", {"Id": cust["Id"], "SyncToken": cust["SyncToken"], "sparse": True,
                                      "CompanyName": "Renamed Ltd"})

        def feed(since, entities="Invoice,Customer"):
            return api.call("GET", "cdc?" + urllib.parse.urlencode({"entities": entities, "changedSince": since}))

        status, answer = feed(start)
        self.assertEqual(status, 200, answer)
        (invoices, customers) = answer["CDCResponse"][0]["QueryResponse"]
        self.assertEqual([(r["Id"], r.get("status")) for r in invoices["Invoice"]],
                         [(inv["Id"], None), (gone["Id"], "Deleted")])
        self.assertEqual(set(invoices["Invoice"][1]), {"domain", "status", "Id", "MetaData"})
        self.assertEqual([r["Id"] for r in customers["Customer"]], [renamed["Id"]])
        status, answer = feed(middle)
        self.assertEqual([r["Id"] for r in answer["CDCResponse"][0]["QueryResponse"][0]["Invoice"]], [gone["Id"]])
        # The answer's time is the sandbox's: the next feed from it has nothing new.
        status, answer = feed(answer["time"])
        self.assertEqual(answer["CDCResponse"][0]["QueryResponse"], [{}, {}])

        # Queries by time, combined with the Active filter, in ORDERBY order.
        since = "select * from Invoice where MetaData.LastUpdatedTime > '%s'" % start
        self.assertEqual([r["Id"] for r in api.query(since).get("Invoice", [])], [inv["Id"]])
        self.assertEqual(api.query("select count(*) from Invoice where MetaData.LastUpdatedTime >= '%s' and "
                                   "MetaData.LastUpdatedTime < '%s'" % (start, middle))["totalCount"], 1)
        text = ("select * from Customer where Active in (true, false) and MetaData.LastUpdatedTime > '%s' "
                "orderby MetaData.LastUpdatedTime desc" % start)
        self.assertEqual([r["Id"] for r in api.query(text)["Customer"]], [renamed["Id"]])
        names = [c["DisplayName"] for c in api.query("select * from Customer orderby DisplayName")["Customer"]]
        self.assertEqual(names, sorted(names, key=str.lower))

        # The service's limits: 30 days back, types it has no feed for, a missing parameter.
        for since, entities in ((start, "TimeActivity"), (start, "Nonsense"), ("", "Invoice"), ("yesterday", "Invoice")):
            with self.subTest(since=since, entities=entities):
                status, answer = feed(since, entities)
                self.assertEqual(status, 400)
                self.assertIn("Fault", answer)
        sb.control("clock?advance=%d" % (31 * 86400))
        status, answer = feed(start)
        self.assertEqual(status, 400)
        self.assertIn("30 days", answer["Fault"]["Error"][0]["Detail"])

    def test_restart_keeps_changes(self):
        with tempfile.TemporaryDirectory() as tmp:
            sb = Sandbox(tmp, "--profile", "tiny")
            try:
                api = Api(sb)
                cust = api.ok("Customer", {"DisplayName": "Kept Over Restart"})
                term = api.all("Term")[0]
                api.ok("Term", {"Id": term["Id"], "SyncToken": term["SyncToken"], "sparse": True, "Active": False})
                inv = api.all("Invoice")[0]
                api.ok("Invoice", {"Id": inv["Id"], "SyncToken": inv["SyncToken"]}, operation="delete")
                sb.control("clock?advance=3600")
                clock = sb.control("clock")["offset_seconds"]
            finally:
                sb.stop()
            sb = Sandbox(tmp, "--profile", "tiny")
            try:
                api = Api(sb)
                self.assertIn(cust["Id"], [c["Id"] for c in api.all("Customer")])
                self.assertNotIn(term["Id"], [t["Id"] for t in api.all("Term")])
                self.assertIn(term["Id"], [t["Id"] for t in api.all("Term", "where Active = false")])
                self.assertNotIn(inv["Id"], [i["Id"] for i in api.all("Invoice")])
                self.assertGreaterEqual(sb.control("clock")["offset_seconds"], clock)
                sb.control("reset")
                self.assertIn(inv["Id"], [i["Id"] for i in api.all("Invoice")])
            finally:
                sb.stop()
