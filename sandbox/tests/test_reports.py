"""Reports through HTTP, as a client sees them: paths, parameters, both forms and the faults."""

import json
import tempfile
import unittest
import urllib.parse
import xml.etree.ElementTree as ET
from decimal import Decimal

from tests.test_sandbox import NS, REALM, Sandbox, fault_code

JSON = {"Accept": "application/json"}


def report_path(name, **params):
    query = urllib.parse.urlencode(params)
    return "/v3/company/%s/reports/%s%s" % (REALM, name, "?" + query if query else "")


class ReportsOverHttp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.sb = Sandbox(cls.tmp.name, "--profile", "tiny", "--rate-limit-per-second", "0")
        cls.token, cls.secret = cls.sb.authorise()

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()
        cls.tmp.cleanup()

    def get(self, path, headers=None):
        return self.sb.signed(path, self.token, self.secret, headers)

    def test_every_report_in_json_has_the_services_shape(self):
        for name in ("TrialBalance", "BalanceSheet", "ProfitAndLoss", "GeneralLedger", "AgedReceivables",
                     "AgedPayables"):
            with self.subTest(report=name):
                status, body = self.get(report_path(name, start_date="2022-01-01", end_date="2024-12-31",
                                                    minorversion="75"), JSON)
                self.assertEqual(status, 200, body)
                report = json.loads(body)
                self.assertEqual(list(report), ["Header", "Columns", "Rows"])
                header = report["Header"]
                self.assertEqual(header["ReportName"], name)
                self.assertEqual((header["StartPeriod"], header["EndPeriod"], header["Currency"]),
                                 ("2022-01-01", "2024-12-31", "USD"))
                self.assertEqual(header["Option"][-1], {"Name": "NoReportData", "Value": "false"})
                width = len(report["Columns"]["Column"])
                rows = report["Rows"]["Row"]

                def walk(row):
                    self.assertIn(row["type"], ("Section", "Data"))
                    for part in ("Header", "Summary"):
                        if part in row:
                            self.assertEqual(len(row[part]["ColData"]), width)
                    if row["type"] == "Data":
                        self.assertEqual(len(row["ColData"]), width)
                    for inner in row.get("Rows", {}).get("Row", []):
                        walk(inner)
                for row in rows:
                    walk(row)
                # The XML form holds the same cells in the same order.
                status, body = self.get(report_path(name, start_date="2022-01-01", end_date="2024-12-31"))
                root = ET.fromstring(body)
                self.assertEqual(root.find(NS + "Header/" + NS + "ReportName").text, name)
                xml_cells = [(c.get("value"), c.get("id")) for c in root.iter(NS + "ColData")]

                def cells(row):
                    for c in row.get("Header", {}).get("ColData", []) + row.get("ColData", []):
                        yield c["value"], c.get("id")
                    for inner in row.get("Rows", {}).get("Row", []):
                        yield from cells(inner)
                    for c in row.get("Summary", {}).get("ColData", []):
                        yield c["value"], c.get("id")
                self.assertEqual(xml_cells, [c for row in rows for c in cells(row)])

    def test_trial_balance_balances_in_xml(self):
        status, body = self.get(report_path("TrialBalance", end_date="2030-06-30", accounting_method="Cash"))
        self.assertEqual(status, 200, body)
        root = ET.fromstring(body)
        self.assertEqual(root.tag, NS + "Report")
        self.assertEqual(root.find(NS + "Header/" + NS + "ReportBasis").text, "Cash")
        self.assertEqual([c.find(NS + "ColTitle").text for c in root.iter(NS + "Column")], [None, "Debit", "Credit"])
        rows = root.find(NS + "Rows").findall(NS + "Row")
        debit = credit = Decimal(0)
        for row in rows[:-1]:
            self.assertEqual(row.get("type"), "Data")
            cells = [c.get("value") for c in row.findall(NS + "ColData")]
            debit += Decimal(cells[1] or 0)
            credit += Decimal(cells[2] or 0)
        self.assertEqual(rows[-1].get("group"), "GrandTotal")
        total = [c.get("value") for c in rows[-1].find(NS + "Summary").findall(NS + "ColData")]
        self.assertEqual(total, ["TOTAL", str(debit), str(credit)])
        self.assertEqual(debit, credit)

    def test_aged_receivables_total_is_what_the_customers_owe(self):
        status, body = self.get(report_path("AgedReceivables", report_date="2030-01-01"), JSON)
        report = json.loads(body)
        self.assertEqual(report["Header"]["Option"][0], {"Name": "report_date", "Value": "2030-01-01"})
        total = report["Rows"]["Row"][-1]["Summary"]["ColData"][-1]["value"]
        customers = self.sb.control("records?entity=Customer")["records"]
        self.assertEqual(Decimal(total), sum(Decimal(str(c.get("Balance", 0))) for c in customers))

    def test_general_ledger_columns_and_account_type(self):
        status, body = self.get(report_path("GeneralLedger", start_date="2022-01-01", end_date="2024-12-31",
                                            columns="tx_date,txn_type,account_name,subt_nat_amount",
                                            account_type="Bank"), JSON)
        report = json.loads(body)
        keys = [c["MetaData"][0]["Value"] for c in report["Columns"]["Column"]]
        self.assertEqual(keys, ["tx_date", "txn_type", "account_name", "subt_nat_amount"])
        accounts = {a["Id"]: a for a in self.sb.control("records?entity=Account")["records"]}
        sections = report["Rows"]["Row"]
        self.assertTrue(sections)
        for s in sections:
            self.assertEqual(accounts[s["Header"]["ColData"][0]["id"]]["AccountType"], "Bank")

    def test_a_named_range_is_echoed(self):
        status, body = self.get(report_path("ProfitAndLoss", date_macro="Last Fiscal Year"), JSON)
        self.assertEqual(status, 200, body)
        header = json.loads(body)["Header"]
        self.assertEqual(header["DateMacro"], "last fiscal year")
        self.assertEqual(header["Option"][0], {"Name": "AccountingStandard", "Value": "GAAP"})

    def test_bad_parameters_and_paths_are_refused(self):
        cases = [(report_path("TrialBalance", start_date="2024-13-01"), 400, "2010"),
                 (report_path("BalanceSheet", accounting_method="Modified"), 400, "2010"),
                 (report_path("ProfitAndLoss", date_macro="Since Forever"), 400, "2010"),
                 (report_path("ProfitAndLoss", start_date="2024-03-02", end_date="2024-03-01"), 400, "2010"),
                 (report_path("GeneralLedger", account_type="Pocket"), 400, "2010"),
                 (report_path("AgedPayables", aging_method="Later"), 400, "2010"),
                 (report_path("CashFlowForecast"), 404, "4000")]
        for path, status, code in cases:
            with self.subTest(path=path):
                got, body = self.get(path)
                self.assertEqual(got, status, body)
                self.assertEqual(fault_code(body), code)

    def test_a_report_needs_an_authorised_request(self):
        status, body = self.sb.get(report_path("TrialBalance"))
        self.assertEqual(status, 401)
        self.assertEqual(fault_code(body), "3200")


if __name__ == "__main__":
    unittest.main()
