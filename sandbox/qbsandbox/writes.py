"""The write side of a company: create, full and sparse update, delete and void, with the checks
the service makes and the figures it recomputes (TotalAmt, UnappliedAmt, Balance)."""

import copy
import time

from . import faults, model
from .company import ACTIVE_FILTERED
from .clock import pacific
from .render import Money, Ref

SALES = {"Invoice", "SalesReceipt", "Estimate", "CreditMemo", "RefundReceipt"}
PURCHASES = {"Purchase", "Bill", "VendorCredit", "PurchaseOrder"}
TRANSACTIONS = SALES | PURCHASES | {"Payment", "Deposit", "BillPayment", "JournalEntry", "Transfer",
                                    "TimeActivity", "CreditCardPayment"}
DELETABLE = TRANSACTIONS | {"Attachable"}
VOIDABLE = {"Invoice", "Payment", "SalesReceipt", "BillPayment"}
# Read-only through the API (the service changes them by other means, if at all).
READ_ONLY = {"TaxRate", "TaxCode", "TaxPayment", "Budget",
             # Written at the service, not here: templates in their wrapped form, rates keyed by currency and date.
             "RecurringTransaction", "ExchangeRate"}
UPDATE_ONLY = {"CompanyInfo", "Preferences"}

# The members a create needs, per entity (one of a tuple is enough).
REQUIRED = {
    "Customer": [("DisplayName", "GivenName", "FamilyName", "CompanyName", "Title", "MiddleName", "Suffix")],
    "Vendor": [("DisplayName", "GivenName", "FamilyName", "CompanyName", "Title", "MiddleName", "Suffix")],
    "Employee": [("DisplayName", "GivenName", "FamilyName")],
    "Account": ["Name", ("AccountType", "AccountSubType")],
    "Item": ["Name"], "Class": ["Name"], "Department": ["Name"], "PaymentMethod": ["Name"], "Term": ["Name"],
    "CustomerType": ["Name"], "TaxAgency": ["DisplayName"],
    "Invoice": ["CustomerRef", "Line"], "Estimate": ["CustomerRef", "Line"], "CreditMemo": ["CustomerRef", "Line"],
    "SalesReceipt": ["Line"], "RefundReceipt": ["Line", "DepositToAccountRef"],
    "Payment": ["CustomerRef", "TotalAmt"], "Deposit": ["DepositToAccountRef", "Line"],
    "Purchase": ["PaymentType", "AccountRef", "Line"], "Bill": ["VendorRef", "Line"],
    "VendorCredit": ["VendorRef", "Line"], "PurchaseOrder": ["VendorRef", "Line"],
    "BillPayment": ["VendorRef", "PayType", "TotalAmt"], "JournalEntry": ["Line"],
    "Transfer": ["FromAccountRef", "ToAccountRef", "Amount"], "TimeActivity": ["NameOf"],
    "CreditCardPayment": ["CreditCardAccountRef", "BankAccountRef", "Amount"],
    "Attachable": [("FileName", "Note")],
}

# Where a reference points. EntityRef says its type; CurrencyRef and the like point to no record.
REF_TARGETS = {
    "CustomerRef": "Customer", "VendorRef": "Vendor", "EmployeeRef": "Employee", "ItemRef": "Item",
    "ClassRef": "Class", "DepartmentRef": "Department", "TaxCodeRef": "TaxCode", "TxnTaxCodeRef": "TaxCode",
    "SalesTermRef": "Term", "TermRef": "Term", "PaymentMethodRef": "PaymentMethod", "TaxRateRef": "TaxRate",
    "CustomerTypeRef": "CustomerType", "TaxAgencyRef": "TaxAgency", "ProjectRef": "Customer",
    "AccountRef": "Account", "APAccountRef": "Account", "ARAccountRef": "Account",
    "DepositToAccountRef": "Account", "IncomeAccountRef": "Account", "ExpenseAccountRef": "Account",
    "AssetAccountRef": "Account", "FromAccountRef": "Account", "ToAccountRef": "Account",
    "BankAccountRef": "Account", "CCAccountRef": "Account", "CreditCardAccountRef": "Account",
    "DiscountAccountRef": "Account", "TaxAccountRef": "Account", "PaymentAccountRef": "Account",
    "DefaultTaxCodeRef": "TaxCode", "AgencyRef": "TaxAgency",
}
# The US sales-tax pseudo codes on lines.
PSEUDO_TAX_CODES = {"TAX", "NON"}

# The member whose value must be unique in a name list; Customer, Vendor and Employee share one.
NAME_MEMBER = {"Customer": "DisplayName", "Vendor": "DisplayName", "Employee": "DisplayName",
               "Account": "FullyQualifiedName", "Item": "FullyQualifiedName", "Class": "FullyQualifiedName",
               "Department": "FullyQualifiedName", "Term": "Name", "PaymentMethod": "Name", "CustomerType": "Name",
               "TaxAgency": "DisplayName"}
SHARED_NAMES = ("Customer", "Vendor", "Employee")

# Members the client cannot set: kept from the stored record (Attachable's file links included).
SYSTEM = ("MetaData",)
ATTACHMENT_LINKS = ("FileAccessUri", "TempDownloadUri", "ThumbnailFileAccessUri", "ThumbnailTempDownloadUri",
                    "Size")

# Which transactions' Balance a payment pays down.
PAYS = {"Payment": ("Invoice", "CreditMemo"), "BillPayment": ("Bill", "VendorCredit")}


class Writer:
    """Writes to one company. `invisible`: (entity, Id) pairs the checks must not see."""

    def __init__(self, company, app_name, invisible=None):
        self.c = company
        self.app_name = app_name
        self.invisible = invisible if invisible is not None else set()
        self.created = []

    # --- the operations --------------------------------------------------------

    def write(self, entity, body, operation=None):
        """Create, update (full or sparse), delete or void; returns (record, deleted)."""
        if not isinstance(body, dict):
            raise faults.bad_body("The request body must be a JSON object holding the %s." % entity)
        if entity in READ_ONLY:
            raise faults.unsupported((operation or "create").capitalize(), entity)
        with self.c.lock:
            if operation == "delete":
                return self.delete(entity, body), True
            if operation == "void":
                return self.void(entity, body), False
            if operation not in (None, "", "create", "update"):
                raise faults.unsupported(operation, entity)
            if body.get("Id") in (None, ""):
                if entity in UPDATE_ONLY:
                    raise faults.missing("Id")
                return self.create(entity, body), False
            return self.update(entity, body), False

    def now(self):
        return pacific(self.c.clock.now() if self.c.clock else time.time())

    def create(self, entity, body, system=None):
        """`system`: members the sandbox sets itself (an uploaded file's links and size)."""
        rec = model.from_json(body)
        for member in ATTACHMENT_LINKS if entity == "Attachable" else ():
            rec.pop(member, None)
        rec.update(system or {})
        self.check_required(entity, rec)
        now = self.now()
        rid = self.c.next_id(entity)
        rec = dict({"Id": rid, "SyncToken": "0", "MetaData": {"CreateTime": now, "LastUpdatedTime": now}},
                   **{k: v for k, v in rec.items() if k not in ("Id", "SyncToken", "MetaData")})
        if entity in ACTIVE_FILTERED:
            rec.setdefault("Active", True)  # a new name is active unless said otherwise
        self.check(entity, rec, None)
        self.compute(entity, rec)
        self.commit(entity, rec, None)
        self.created.append((entity, rid))
        return rec

    def current(self, entity, body):
        rid = str(body.get("Id"))
        old = self.c.find(entity, rid)
        if old is None or (entity, rid) in self.invisible:
            if self.c.tombstone(entity, rid) is not None:
                raise faults.deleted_txn()
            raise faults.not_found()
        token = body.get("SyncToken")
        if token in (None, ""):
            raise faults.missing("SyncToken")
        if str(token) != str(old.get("SyncToken", "0")):
            raise faults.stale(self.app_name)
        return old

    def next_version(self, old, rec):
        rec["Id"] = old["Id"]
        rec["SyncToken"] = str(int(old.get("SyncToken", "0") or 0) + 1)
        rec["MetaData"] = dict(old.get("MetaData") or {}, LastUpdatedTime=self.now())

    def update(self, entity, body):
        old = self.current(entity, body)
        sent = model.from_json(body)
        if body.get("sparse") is True:
            rec = copy.deepcopy(old)
            rec.update(sent)  # whole members: a sent Line array replaces every line
        else:
            rec = sent  # a member left out is cleared
        for member in ATTACHMENT_LINKS if entity == "Attachable" else ():
            rec.pop(member, None)
            if member in old:
                rec[member] = old[member]
        self.next_version(old, rec)
        self.check_required(entity, rec)
        self.check(entity, rec, old)
        self.compute(entity, rec)
        self.commit(entity, rec, old)
        return rec

    def target(self, entity, body, allowed, operation):
        """The current record a delete or void is about, once it may be deleted or voided."""
        if entity not in allowed:
            raise faults.unsupported(operation, entity)
        old = self.current(entity, body)
        self.check_closing(entity, old)
        return old

    def delete(self, entity, body):
        old = self.target(entity, body, DELETABLE, "Delete")
        tomb = {"Id": old["Id"], "MetaData": dict(old.get("MetaData") or {}, LastUpdatedTime=self.now())}
        self.commit(entity, tomb, old, deleted=True)
        return tomb

    def void(self, entity, body):
        old = self.target(entity, body, VOIDABLE, "Void")
        rec = copy.deepcopy(old)
        for line in rec.get("Line") or []:
            if "Amount" in line:
                line["Amount"] = Money(0)
        for member in ("TotalAmt", "Balance", "UnappliedAmt"):
            if member in rec:
                rec[member] = Money(0)
        if isinstance(rec.get("TxnTaxDetail"), dict):
            rec["TxnTaxDetail"] = {"TotalTax": Money(0)}
        note = rec.get("PrivateNote") or ""
        rec["PrivateNote"] = ("Voided" + (" - " + note if note else ""))[:4000]
        self.next_version(old, rec)
        self.commit(entity, rec, old)
        return rec

    # --- checks ------------------------------------------------------------------

    def check_required(self, entity, rec):
        for need in REQUIRED.get(entity, ()):
            names = need if isinstance(need, tuple) else (need,)
            if not any(rec.get(n) not in (None, "", []) for n in names):
                raise faults.missing(names[0])
        if entity == "TimeActivity":
            who = {"Employee": "EmployeeRef", "Vendor": "VendorRef"}.get(rec.get("NameOf"), "EmployeeRef")
            if not rec.get(who):
                raise faults.missing(who)

    def check(self, entity, rec, old):
        if entity in TRANSACTIONS:
            self.check_closing(entity, rec)
            if old is not None:
                self.check_closing(entity, old)
        old_refs = {(k, r.value) for k, r in model.walk_refs(old)} if old is not None else set()
        for member, ref in model.walk_refs(rec):
            if (member, ref.value) in old_refs:
                continue  # unchanged: an edit need not repair what it did not touch
            self.check_ref(entity, member, ref)
        party = {"Payment": "CustomerRef", "BillPayment": "VendorRef"}.get(entity)
        old_links = {(l.get("TxnType"), str(l.get("TxnId", ""))) for l in model.walk_linked(old or {})}
        for link in model.walk_linked(rec):
            target = link.get("TxnType")
            rid = str(link.get("TxnId", ""))
            if target not in TRANSACTIONS or (target, rid) in old_links:
                continue  # as with references: what an edit leaves alone is not checked again
            doc = self.c.find(target, rid)
            if doc is None or (target, rid) in self.invisible:
                raise faults.invalid_link(target, rid)
            # A payment pays only the documents of its own customer (vendor).
            if party and target in PAYS[entity] and isinstance(doc.get(party), Ref) \
                    and isinstance(rec.get(party), Ref) and doc[party].value != rec[party].value:
                raise faults.invalid_link(target, rid, "it belongs to another %s" % party[:-3].lower())
        if entity in NAME_MEMBER:
            self.check_name(entity, rec, old)

    def check_ref(self, entity, member, ref):
        if member == "ParentRef":
            target = entity
        elif member == "EntityRef":
            # A name on a transaction, or the record an attachment belongs to: its type says which.
            target = ref.type if ref.type in TRANSACTIONS or ref.type in NAME_MEMBER else None
            if target is None:
                found = [e for e in SHARED_NAMES if self.c.find(e, ref.value) is not None]
                target = found[0] if found else "Customer"
        else:
            target = REF_TARGETS.get(member)
        if target is None or (target == "TaxCode" and ref.value in PSEUDO_TAX_CODES):
            return
        found = self.c.find(target, ref.value)
        if found is None or (target, ref.value) in self.invisible:
            raise faults.invalid_ref(member, ref.value)
        if found.get("Active", True) is False:
            raise faults.inactive_ref(member, ref.value)

    def check_name(self, entity, rec, old):
        if entity in SHARED_NAMES and not rec.get("DisplayName"):
            parts = [rec.get(k) for k in ("Title", "GivenName", "MiddleName", "FamilyName", "Suffix")]
            rec["DisplayName"] = " ".join(p for p in parts if p) or rec.get("CompanyName")
        if "Name" in rec and NAME_MEMBER[entity] == "FullyQualifiedName":
            parent = rec.get("ParentRef")
            above = self.c.find(entity, parent.value) if isinstance(parent, Ref) else None
            rec["FullyQualifiedName"] = (above["FullyQualifiedName"] + ":" if above else "") + str(rec["Name"])
            if "SubAccount" in rec or entity == "Account":
                rec["SubAccount"] = above is not None
        if entity in ("Customer", "Vendor"):
            rec.setdefault("PrintOnCheckName", rec["DisplayName"])
        name = str(rec.get(NAME_MEMBER[entity]) or "").strip().lower()
        if old is not None and str(old.get(NAME_MEMBER[entity]) or "").strip().lower() == name:
            return  # the name stays: an edit need not settle a clash it did not make
        for other_entity in SHARED_NAMES if entity in SHARED_NAMES else (entity,):
            for other in self.c.records(other_entity):
                if other_entity == entity and other["Id"] == rec["Id"]:
                    continue
                if str(other.get(NAME_MEMBER[other_entity]) or "").strip().lower() == name:
                    raise faults.duplicate_name(entity)

    def closing_date(self):
        prefs = self.c.records("Preferences")
        info = prefs[0].get("AccountingInfoPrefs") if prefs else None
        return info.get("BookCloseDate") if isinstance(info, dict) else None

    def check_closing(self, entity, rec):
        close = self.closing_date()
        date = rec.get("TxnDate")
        if entity in TRANSACTIONS and close and isinstance(date, str) and date[:10] <= close[:10]:
            raise faults.period_closed()

    # --- what the service recomputes ---------------------------------------------

    def compute(self, entity, rec):
        lines = rec.get("Line") if isinstance(rec.get("Line"), list) else []
        if entity in SALES or entity in PURCHASES or entity == "Deposit":
            total = 0
            for line in lines:
                kind = line.get("DetailType")
                if kind == "SubTotalLineDetail":
                    continue
                amount = model.cents(line.get("Amount"))
                total += -amount if kind == "DiscountLineDetail" else amount
            tax = rec.get("TxnTaxDetail")
            if entity in SALES and isinstance(tax, dict):
                total += model.cents(tax.get("TotalTax"))
            cash_back = rec.get("CashBack")
            if entity == "Deposit" and isinstance(cash_back, dict):
                total -= model.cents(cash_back.get("Amount"))  # taken out of the deposit in cash
            rec["TotalAmt"] = Money(total)
        if entity == "JournalEntry":
            sides = {"Debit": 0, "Credit": 0}
            for line in lines:
                detail = line.get("JournalEntryLineDetail") or {}
                side = detail.get("PostingType")
                if side not in sides:
                    raise faults.missing("PostingType")
                sides[side] += model.cents(line.get("Amount"))
            if sides["Debit"] != sides["Credit"]:
                raise faults.business("The transaction must be in balance. Debits %s, credits %s."
                                      % (Money(sides["Debit"]).json(), Money(sides["Credit"]).json()))
            rec["TotalAmt"] = Money(sides["Debit"])
        if entity in PAYS:
            applied = sum(model.cents(line.get("Amount")) for line in lines)
            total = model.cents(rec.get("TotalAmt"))
            if entity == "Payment":
                if applied > total:
                    raise faults.business("The amount applied (%s) is more than the payment (%s)."
                                          % (Money(applied).json(), Money(total).json()))
                rec["UnappliedAmt"] = Money(total - applied)
            rec["TotalAmt"] = Money(total)
        if entity in ("Invoice", "Bill"):
            rec["Balance"] = Money(max(0, model.cents(rec.get("TotalAmt")) - self.paid(entity, rec["Id"], None)))
        if entity in ("SalesReceipt", "RefundReceipt", "Estimate", "CreditMemo") and "Balance" not in rec:
            rec["Balance"] = Money(0)

    def paid(self, entity, rid, skip):
        """Cents applied to the invoice or bill `rid` by the current payments (but `skip`)."""
        payer = "Payment" if entity == "Invoice" else "BillPayment"
        total = 0
        for pay in self.c.records(payer):
            if skip is not None and pay["Id"] == skip:
                continue
            for line in pay.get("Line") or []:
                for link in line.get("LinkedTxn") or []:
                    if link.get("TxnType") == entity and str(link.get("TxnId")) == rid:
                        total += model.cents(line.get("Amount"))
        return total

    def commit(self, entity, rec, old, deleted=False):
        self.c.apply([(entity, rec, deleted)])
        if entity in PAYS:
            self.rebalance(entity, rec, old)

    def rebalance(self, entity, rec, old):
        """The Balance of every invoice or bill the payment pays (before or after the change)."""
        touched = set()
        for version in (old, rec):
            for link in model.walk_linked(version or {}):
                if link.get("TxnType") in ("Invoice", "Bill"):
                    touched.add((link["TxnType"], str(link.get("TxnId"))))
        changes = []
        for target, rid in sorted(touched):
            doc = self.c.find(target, rid)
            if doc is None:
                continue
            balance = Money(max(0, model.cents(doc.get("TotalAmt")) - self.paid(target, rid, None)))
            if model.cents(doc.get("Balance")) != balance.cents:
                new = copy.deepcopy(doc)
                new["Balance"] = balance
                self.next_version(doc, new)
                changes.append((target, new, False))
        if changes:
            self.c.apply(changes)


def set_closing_date(company, date):
    """The company's closing date (Preferences.AccountingInfoPrefs.BookCloseDate); None clears it."""
    with company.lock:
        prefs = company.records("Preferences")
        if not prefs:
            return
        rec = copy.deepcopy(prefs[0])
        info = dict(rec.get("AccountingInfoPrefs") or {})
        info["BookCloseDate"] = date
        rec["AccountingInfoPrefs"] = info
        Writer(company, "").next_version(prefs[0], rec)
        company.apply([("Preferences", rec, False)])
