"""The sandbox's companies: sizes per profile, lazily generated records, rendered fragments."""

import threading

from . import generate, ledger
from .render import record_json, record_xml

# The entity types of a backup, in the client's order (CompanyInfo is read on its own).
ENTITIES = ["Customer", "Vendor", "Employee", "Invoice", "Purchase", "Bill", "BillPayment", "CreditMemo",
            "Deposit", "Estimate", "JournalEntry", "Payment", "PurchaseOrder", "RefundReceipt",
            "SalesReceipt", "TimeActivity", "Transfer", "VendorCredit", "Account", "Budget", "Class",
            "CompanyCurrency", "Department", "Item", "PaymentMethod", "TaxAgency", "TaxCode", "TaxRate",
            "Term", "Preferences", "Attachable"]
ALL_ENTITIES = ["CompanyInfo"] + ENTITIES
SINGLE_RECORD = {"CompanyInfo", "Preferences"}
# Records whose balances the ledger sets from the transactions.
BALANCED = {"Account", "Customer", "Vendor"}

# Name lists with an Active field: a plain query leaves their inactive records out.
ACTIVE_FILTERED = {"Customer", "Vendor", "Employee", "Account", "Budget", "Class", "CompanyCurrency",
                   "Department", "Item", "PaymentMethod", "TaxCode", "TaxRate", "Term"}

DEFAULT_REALM = "123146096291789"
DEFAULT_NAME = "Harbourview Bakery & Café"
SECOND_REALM = "123146096291790"
SECOND_NAME = "Larkspur Garden Supplies"

DEMO_SIZES = {
    "Customer": 150, "Vendor": 60, "Employee": 25, "Invoice": 2345, "Purchase": 120, "Bill": 100,
    "BillPayment": 60, "CreditMemo": 20, "Deposit": 40, "Estimate": 40, "JournalEntry": 50,
    "Payment": 150, "PurchaseOrder": 30, "RefundReceipt": 10, "SalesReceipt": 120, "TimeActivity": 1000,
    "Transfer": 20, "VendorCredit": 15, "Account": 90, "Budget": 0, "Class": 8, "CompanyCurrency": 5,
    "Department": 6, "Item": 80, "PaymentMethod": 7, "TaxAgency": 3, "TaxCode": 8, "TaxRate": 10,
    "Term": 6, "Preferences": 1, "Attachable": 25, "CompanyInfo": 1,
}

SMALL_SIZES = {
    "Customer": 12, "Vendor": 8, "Employee": 4, "Invoice": 40, "Purchase": 15, "Bill": 10,
    "BillPayment": 6, "CreditMemo": 2, "Deposit": 5, "Estimate": 4, "JournalEntry": 5,
    "Payment": 12, "PurchaseOrder": 3, "RefundReceipt": 1, "SalesReceipt": 10, "TimeActivity": 20,
    "Transfer": 3, "VendorCredit": 2, "Account": 40, "Budget": 1, "Class": 3, "CompanyCurrency": 1,
    "Department": 2, "Item": 20, "PaymentMethod": 5, "TaxAgency": 2, "TaxCode": 4, "TaxRate": 4,
    "Term": 4, "Preferences": 1, "Attachable": 3, "CompanyInfo": 1,
}

TINY_SIZES = {
    "Customer": 3, "Vendor": 3, "Employee": 2, "Invoice": 3, "Purchase": 2, "Bill": 2,
    "BillPayment": 1, "CreditMemo": 1, "Deposit": 1, "Estimate": 1, "JournalEntry": 1,
    "Payment": 2, "PurchaseOrder": 1, "RefundReceipt": 0, "SalesReceipt": 2, "TimeActivity": 3,
    "Transfer": 1, "VendorCredit": 1, "Account": 3, "Budget": 0, "Class": 2, "CompanyCurrency": 1,
    "Department": 1, "Item": 3, "PaymentMethod": 2, "TaxAgency": 1, "TaxCode": 2, "TaxRate": 2,
    "Term": 2, "Preferences": 1, "Attachable": 1, "CompanyInfo": 1,
}


def canonical_names():
    return {e.lower(): e for e in ALL_ENTITIES}


class Company:
    def __init__(self, realm, name, seed, sizes, theme):
        self.realm = realm
        self.name = name
        self.seed = seed
        self.sizes = dict(sizes)
        self.theme = theme
        self.lock = threading.RLock()
        self._records = {}
        self._fragments = {}
        self._generating = 0
        self._settled = False
        self.ledger_openings = None  # fixed by the ledger from the records as generated

    def count(self, entity):
        return max(0, int(self.sizes.get(entity, 0)))

    def records(self, entity):
        with self.lock:
            recs = self._records.get(entity)
            if recs is None:
                self._generating += 1
                try:
                    recs = generate.generate(self, entity)
                finally:
                    self._generating -= 1
                self._records[entity] = recs
            if not self._settled and not self._generating and entity in BALANCED:
                # Balances follow from the transactions: set them once everything they need exists.
                self._settled = True
                self.refresh_balances()
            return recs

    def refresh_balances(self):
        """Account, customer and vendor balances from the postings (call after every change)."""
        with self.lock:
            for entity in ledger.refresh_balances(self):
                for key in [k for k in self._fragments if k[0] == entity]:
                    del self._fragments[key]

    def set_size(self, entity, count):
        with self.lock:
            self.sizes[entity] = max(0, int(count))
            # Other entities link to this one: regenerate everything lazily (each
            # entity has its own random stream, so unrelated records stay the same).
            self._records.clear()
            self._fragments.clear()
            self._settled = False
            self.ledger_openings = None

    def rename(self, name):
        with self.lock:
            self.name = name
            # The name appears in the company information and in the e-mail texts of the preferences.
            for entity in ("CompanyInfo", "Preferences"):
                self._records.pop(entity, None)
                for key in [k for k in self._fragments if k[0] == entity]:
                    del self._fragments[key]

    def selected(self, entity, active):
        """Indexes of the records a query selects (`active` as parsed by the query)."""
        recs = self.records(entity)
        if entity not in ACTIVE_FILTERED:
            return list(range(len(recs)))
        wanted = active if active is not None else {True}
        return [i for i, r in enumerate(recs) if r.get("Active", True) in wanted]

    def fragment(self, entity, index, fmt, depth=2):
        """The rendered record, cached: pages of 1000 invoices are asked for repeatedly.

        `depth`: the XML element's nesting level (2 in a query page, 1 when read by Id).
        """
        key = (entity, fmt, depth if fmt == "xml" else 0)
        with self.lock:
            cache = self._fragments.setdefault(key, {})
            text = cache.get(index)
            if text is None:
                rec = self.records(entity)[index]
                text = record_xml(entity, rec, depth) if fmt == "xml" else record_json(entity, rec)
                cache[index] = text
            return text


def build_companies(profile, seed, overrides):
    base = TINY_SIZES if profile == "tiny" else DEMO_SIZES
    small = TINY_SIZES if profile == "tiny" else SMALL_SIZES
    sizes = dict(base)
    for entity, n in overrides.items():
        sizes[entity] = n
    first = Company(DEFAULT_REALM, DEFAULT_NAME, seed, sizes, generate.BAKERY)
    second = Company(SECOND_REALM, SECOND_NAME, seed, small, generate.GARDEN)
    return {first.realm: first, second.realm: second}
