"""The sandbox's companies: sizes per profile, lazily generated records, rendered fragments."""

import threading

from . import generate, generate_more, ledger, model
from .render import record_json, record_xml

# The entity types of a backup, in the client's order (CompanyInfo is read on its own).
ENTITIES = ["Customer", "Vendor", "Employee", "Invoice", "Purchase", "Bill", "BillPayment", "CreditMemo",
            "Deposit", "Estimate", "JournalEntry", "Payment", "PurchaseOrder", "RefundReceipt",
            "SalesReceipt", "TimeActivity", "Transfer", "VendorCredit", "Account", "Budget", "Class",
            "CompanyCurrency", "Department", "Item", "PaymentMethod", "TaxAgency", "TaxCode", "TaxRate",
            "Term", "Preferences", "Attachable"]
# Types the backup does not read yet: the sandbox answers their queries all the same.
MORE_ENTITIES = generate_more.MORE_ENTITIES
ALL_ENTITIES = ["CompanyInfo"] + ENTITIES + MORE_ENTITIES
SINGLE_RECORD = {"CompanyInfo", "Preferences"}
# Records whose balances the ledger sets from the transactions.
BALANCED = {"Account", "Customer", "Vendor"}

# Name lists with an Active field: a plain query leaves their inactive records out.
ACTIVE_FILTERED = {"Customer", "Vendor", "Employee", "Account", "Budget", "Class", "CompanyCurrency",
                   "Department", "Item", "PaymentMethod", "TaxCode", "TaxRate", "Term", "CustomerType"}

DEFAULT_REALM = "123146096291789"
DEFAULT_NAME = "Harbourview Bakery & Café"
SECOND_REALM = "123146096291790"
SECOND_NAME = "Larkspur Garden Supplies"
EMPTY_REALM = "123146096291791"
EMPTY_NAME = "Juniper Empty Test Co"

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


for _sizes, _more in ((DEMO_SIZES, generate_more.DEMO_SIZES), (SMALL_SIZES, generate_more.SMALL_SIZES),
                      (TINY_SIZES, generate_more.TINY_SIZES)):
    _sizes.update(_more)
EMPTY_SIZES = generate_more.EMPTY_SIZES


def canonical_names():
    return {e.lower(): e for e in ALL_ENTITIES}


def render_record(entity, rec, fmt, depth=1):
    """A record in the service's XML or JSON; a recurring template wrapped in its transaction's type."""
    if entity in generate_more.WRAPPED and len(rec) == 1:
        (inner_entity, inner), = rec.items()
        if fmt == "json":
            return '{"%s":%s}' % (inner_entity, record_json(inner_entity, inner))
        pad = "  " * depth
        return "%s<%s>\n%s\n%s</%s>" % (pad, entity, record_xml(inner_entity, inner, depth + 1), pad, entity)
    return record_xml(entity, rec, depth) if fmt == "xml" else record_json(entity, rec)


def _id_order(rec):
    rid = model.record_id(rec)
    return (0, int(rid), "") if rid.isdigit() else (1, 0, rid)


class Company:
    """One company: its generated records with the stored changes applied.

    `after_change` holds callables `fn(company, changes)` run after every write, `changes` being
    [(entity, record, deleted)]; whatever recomputes derived figures (balances) hooks in there.
    """

    def __init__(self, realm, name, seed, sizes, theme, store=None, clock=None):
        self.realm = realm
        self.name = name
        self.seed = seed
        self.sizes = dict(sizes)
        self.theme = theme
        self.store = store
        self.clock = clock
        self.lock = threading.RLock()
        self.after_change = []
        self._generated = {}
        self._records = {}
        self._by_id = {}
        self._fragments = {}
        self._changes = None  # {entity: {Id: (record, deleted)}}, loaded from the store when first needed
        self._generating = 0
        self._settled = False
        self._pristine = False  # records() answers the generated records only (for the openings)
        self.ledger_openings = None  # fixed by the ledger from the records as generated
        # The ledger's balances follow every write.
        self.after_change.append(lambda company, changes: company.refresh_balances())

    def count(self, entity):
        return max(0, int(self.sizes.get(entity, 0)))

    def generated(self, entity):
        """The generated starting point (what the generators build on)."""
        with self.lock:
            recs = self._generated.get(entity)
            if recs is None:
                self._generating += 1
                try:
                    recs = generate.generate(self, entity)
                finally:
                    self._generating -= 1
                self._generated[entity] = recs
            return recs

    def changes(self, entity):
        """{Id: (record, deleted)} of the records of `entity` written since the start."""
        with self.lock:
            if self._changes is None:
                self._changes = {}
                if self.store is not None:
                    for ent, rows in self.store.changes(self.realm).items():
                        self._changes[ent] = {rid: (model.from_json(body), deleted)
                                              for rid, (body, deleted) in rows.items()}
            return self._changes.setdefault(entity, {})

    def records(self, entity):
        """The current records of `entity`, in Id order (deleted ones left out)."""
        with self.lock:
            if self._pristine:
                return self.generated(entity)
            recs = self._records.get(entity)
            if recs is None:
                recs = self.generated(entity)
                changed = self.changes(entity)
                if changed:
                    current = {model.record_id(r): r for r in recs}
                    for rid, (rec, deleted) in changed.items():
                        if deleted:
                            current.pop(rid, None)
                        else:
                            current[rid] = rec
                    recs = sorted(current.values(), key=_id_order)
                self._records[entity] = recs
            if not self._settled and not self._generating and entity in BALANCED:
                # Balances follow from the transactions: set them once everything they need exists.
                # The opening balances come from the generated records alone, whatever was written
                # since, so that a restart on stored changes has the same books.
                self._settled = True
                if self.ledger_openings is None:
                    self._pristine = True
                    try:
                        ledger.company_openings(self)
                    finally:
                        self._pristine = False
                self.refresh_balances()
            return recs

    def by_id(self, entity):
        with self.lock:
            index = self._by_id.get(entity)
            if index is None:
                index = {model.record_id(r): r for r in self.records(entity)}
                self._by_id[entity] = index
            return index

    def find(self, entity, rid):
        return self.by_id(entity).get(rid)

    def tombstone(self, entity, rid):
        """The Id and MetaData of a deleted record, or None."""
        entry = self.changes(entity).get(rid)
        return entry[0] if entry and entry[1] else None

    def tombstones(self, entity):
        return [rec for rec, deleted in self.changes(entity).values() if deleted]

    def next_id(self, entity):
        ids = [int(r["Id"]) for r in self.generated(entity) if r.get("Id", "").isdigit()]
        ids += [int(rid) for rid in self.changes(entity) if rid.isdigit()]
        return str(max(ids) + 1 if ids else 1)

    def apply(self, changes):
        """Keep [(entity, record, deleted)] (a deleted record: Id and MetaData), then tell the hooks."""
        with self.lock:
            if self.store is not None:
                self.store.put(self.realm, [(e, r["Id"], model.to_plain(e, r), d) for e, r, d in changes])
            for entity, rec, deleted in changes:
                self.changes(entity)[rec["Id"]] = (rec, deleted)
                self.invalidate(entity, rec["Id"])
            for fn in list(self.after_change):
                fn(self, changes)

    def invalidate(self, entity, rid=None):
        """Forget the merged list and rendered forms of `entity` (of one record when `rid` is given)."""
        with self.lock:
            self._records.pop(entity, None)
            self._by_id.pop(entity, None)
            for key in [k for k in self._fragments if k[0] == entity]:
                if rid is None:
                    del self._fragments[key]
                else:
                    self._fragments[key].pop(rid, None)

    def reset(self):
        """Back to the generated starting point: every stored change is dropped."""
        with self.lock:
            if self.store is not None:
                self.store.clear(self.realm)
            self._changes = None
            self._records.clear()
            self._by_id.clear()
            self._fragments.clear()
            for fn in list(self.after_change):
                fn(self, [])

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
            self._generated.clear()
            self._records.clear()
            self._by_id.clear()
            self._fragments.clear()
            self._settled = False
            self.ledger_openings = None

    def rename(self, name):
        with self.lock:
            self.name = name
            # The name appears in the company information and in the e-mail texts of the preferences.
            for entity in ("CompanyInfo", "Preferences"):
                self._generated.pop(entity, None)
                self.invalidate(entity)

    def selected(self, entity, active):
        """Indexes of the records a query selects (`active` as parsed by the query)."""
        recs = self.records(entity)
        if entity not in ACTIVE_FILTERED:
            return list(range(len(recs)))
        wanted = active if active is not None else {True}
        return [i for i, r in enumerate(recs) if r.get("Active", True) in wanted]

    def fragment(self, entity, index, fmt, depth=2):
        """The rendered record, cached by Id: pages of 1000 invoices are asked for repeatedly.

        `depth`: the XML element's nesting level (2 in a query page, 1 when read by Id).
        """
        key = (entity, fmt, depth if fmt == "xml" else 0)
        with self.lock:
            rec = self.records(entity)[index]
            cache = self._fragments.setdefault(key, {})
            rid = model.record_id(rec)
            text = cache.get(rid)
            if text is None:
                text = render_record(entity, rec, fmt, depth)
                cache[rid] = text
            return text


def build_companies(profile, seed, overrides, store=None, clock=None):
    base = TINY_SIZES if profile == "tiny" else DEMO_SIZES
    small = TINY_SIZES if profile == "tiny" else SMALL_SIZES
    sizes = dict(base)
    for entity, n in overrides.items():
        sizes[entity] = n
    first = Company(DEFAULT_REALM, DEFAULT_NAME, seed, sizes, generate.BAKERY, store, clock)
    second = Company(SECOND_REALM, SECOND_NAME, seed, small, generate.GARDEN, store, clock)
    empty = Company(EMPTY_REALM, EMPTY_NAME, seed, EMPTY_SIZES, generate_more.NEW_COMPANY, store, clock)
    return {c.realm: c for c in (first, second, empty)}
