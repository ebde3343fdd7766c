"""Rendering of records as the service's pages write them (compared with the recorded samples)."""

import json
import os
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from qbsandbox import responses  # noqa: E402
from qbsandbox.company import ACTIVE_FILTERED, build_companies  # noqa: E402
from qbsandbox.render import Money, Ref, record_json, record_xml  # noqa: E402


class RenderTest(unittest.TestCase):
    def test_numbers(self):
        record = {"Id": "1", "Line": [{"Amount": Money(33750), "Detail": {"UnitPrice": 75.0, "Qty": 4.5}},
                                      {"Amount": Money(0), "Detail": {"UnitPrice": 226, "Qty": 1.0}}],
                  "TotalAmt": Money(-5000), "Big": Money(12345678987)}
        text = record_json("SalesReceipt", record)
        self.assertIn('"Amount":337.50,"Detail":{"UnitPrice":75,"Qty":4.5}', text)
        self.assertIn('"Amount":0,"Detail":{"UnitPrice":226,"Qty":1}', text)
        self.assertIn('"TotalAmt":-50.00,"Big":123456789.87', text)
        xml = record_xml("SalesReceipt", record, 0)
        for fragment in ("<Amount>337.50</Amount>", "<UnitPrice>75</UnitPrice>", "<Qty>4.5</Qty>",
                         "<Amount>0</Amount>", "<TotalAmt>-50.00</TotalAmt>"):
            self.assertIn(fragment, xml)

    def test_member_order(self):
        # Name lists: their own members, then domain and sparse, then the common ones (as recorded).
        customer = {"Id": "7", "SyncToken": "0", "MetaData": {"CreateTime": "t"}, "GivenName": "Amy",
                    "DisplayName": "Amy", "Active": True, "Taxable": True, "Balance": Money(0),
                    "CurrencyRef": Ref("USD", "United States Dollar")}
        self.assertEqual(list(json.loads(record_json("Customer", customer))),
                         ["Taxable", "Balance", "CurrencyRef", "domain", "sparse", "Id", "SyncToken", "MetaData",
                          "GivenName", "DisplayName", "Active"])
        # Transactions, and every XML element, keep domain and sparse first.
        self.assertEqual(list(json.loads(record_json("Invoice", customer)))[:3], ["domain", "sparse", "Id"])
        root = ET.fromstring(record_xml("Customer", customer, 0))
        self.assertEqual((root.get("domain"), root.get("sparse")), ("QBO", "false"))
        self.assertEqual([c.tag for c in root][:3], ["Id", "SyncToken", "MetaData"])

    def test_xml_indented_like_the_pages(self):
        company = build_companies("tiny", 1, {})["123146096291789"]
        page = responses.query_page_xml("Term", [company.fragment("Term", 0, "xml")], 1)
        lines = page.split("\n")
        self.assertEqual(lines[0], '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')
        self.assertTrue(lines[1].startswith("<IntuitResponse "))
        self.assertEqual(lines[2], '  <QueryResponse startPosition="1" maxResults="1">')
        self.assertEqual(lines[3], '    <Term domain="QBO" sparse="false">')
        self.assertEqual(lines[4], "      <Id>1</Id>")
        self.assertEqual(lines[-3:], ["    </Term>", "  </QueryResponse>", "</IntuitResponse>"])
        read = responses.intuit_xml(company.fragment("Term", 0, "xml", depth=1)).split("\n")
        self.assertEqual((read[2], read[3]), ('  <Term domain="QBO" sparse="false">', "    <Id>1</Id>"))
        # Text with line breaks is kept, not indented.
        note = record_xml("Invoice", {"PrivateNote": "a\r\nb", "Empty": {}}, 1)
        self.assertEqual(note.split("\n"), ['  <Invoice domain="QBO" sparse="false">',
                                            "    <PrivateNote>a&#xD;", "b</PrivateNote>", "    <Empty/>",
                                            "  </Invoice>"])



class CompanyDataTest(unittest.TestCase):
    def test_every_name_list_has_inactive_records(self):
        company = build_companies("demo", 1, {})["123146096291789"]
        for entity in sorted(ACTIVE_FILTERED - {"Budget"}):  # the demo company has no budgets
            with self.subTest(entity):
                records = company.records(entity)
                self.assertTrue(any(r["Active"] is False for r in records))
                self.assertTrue(any(r["Active"] is True for r in records))


if __name__ == "__main__":
    unittest.main()
