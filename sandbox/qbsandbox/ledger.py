"""The company's books: the postings each transaction makes, and the balances that follow.

Every transaction posts balanced debits and credits (amounts in cents, a debit positive, a
credit negative), read from the company's current records only, so a changed record changes
the books. Opening balances are fixed once, from the records as generated: each balance-sheet
account opens at what makes its generated `CurrentBalance` come out after the generated
transactions (so the Checking account keeps 123456789.87), against Opening Balance Equity;
Accounts Receivable, Accounts Payable and Undeposited Funds open at zero, as they hold only
what the transactions put there. `refresh_balances` then sets `CurrentBalance` of accounts and
`Balance` of customers and vendors from the postings.
"""

import collections
import datetime

from .render import Money, Ref

DEBIT_NORMAL = {"Asset", "Expense"}
BALANCE_SHEET = {"Asset", "Liability", "Equity"}

# The accounts a transaction posts to without naming them, found by type or detail type.
_DEFAULTS = {
    "AR": (("AccountType", "Accounts Receivable"), "Accounts Receivable (A/R)", "Accounts Receivable", "Asset"),
    "AP": (("AccountType", "Accounts Payable"), "Accounts Payable (A/P)", "Accounts Payable", "Liability"),
    "UF": (("AccountSubType", "UndepositedFunds"), "Undeposited Funds", "Other Current Asset", "Asset"),
    "TAX": (("AccountSubType", "SalesTaxPayable"), "Sales Tax Payable", "Other Current Liability", "Liability"),
    "OBE": (("AccountSubType", "OpeningBalanceEquity"), "Opening Balance Equity", "Equity", "Equity"),
    "RE": (("AccountSubType", "RetainedEarnings"), "Retained Earnings", "Equity", "Equity"),
    "INCOME": (("AccountType", "Income"), "Sales", "Income", "Revenue"),
    "COGS": (("AccountType", "Cost of Goods Sold"), "Cost of Goods Sold", "Cost of Goods Sold", "Expense"),
    "INVENTORY": (("AccountSubType", "Inventory"), "Inventory Asset", "Other Current Asset", "Asset"),
    "EXPENSE": (("AccountType", "Expense"), "Uncategorized Expense", "Expense", "Expense"),
    "BANK": (("AccountType", "Bank"), "Checking", "Bank", "Asset"),
}
# What an account a transaction names must be for each part it plays.
_ROLE = {"AR": ("type", {"Accounts Receivable"}), "AP": ("type", {"Accounts Payable"}),
         "INCOME": ("classification", {"Revenue"}), "COGS": ("classification", {"Expense"}),
         "INVENTORY": ("classification", {"Asset"}), "UF": ("classification", {"Asset"}),
         "BANK": ("classification", {"Asset", "Liability"})}


def _fits(account, kind):
    role = _ROLE.get(kind)
    if role is None:
        return True
    what, allowed = role
    return (account.type if what == "type" else account.classification) in allowed


# Accounts that hold only what transactions post to them: they open at zero.
_NO_OPENING = {"AR", "AP", "UF", "OBE"}

TXN_TYPES = {"Invoice": "Invoice", "Payment": "Payment", "SalesReceipt": "Sales Receipt",
             "CreditMemo": "Credit Memo", "RefundReceipt": "Refund", "Deposit": "Deposit",
             "Bill": "Bill", "VendorCredit": "Vendor Credit", "JournalEntry": "Journal Entry",
             "Transfer": "Transfer"}
POSTING_ENTITIES = ("Invoice", "SalesReceipt", "CreditMemo", "RefundReceipt", "Payment", "Deposit",
                    "Purchase", "Bill", "VendorCredit", "BillPayment", "JournalEntry", "Transfer")


class Account:
    __slots__ = ("key", "id", "name", "fqn", "type", "classification", "parent", "number", "record")

    def __init__(self, key, id_, name, fqn, atype, classification, parent=None, number=None, record=None):
        self.key, self.id, self.name, self.fqn = key, id_, name, fqn
        self.type, self.classification, self.parent, self.number, self.record = \
            atype, classification, parent, number, record

    @property
    def debit_normal(self):
        return self.classification in DEBIT_NORMAL

    @property
    def balance_sheet(self):
        return self.classification in BALANCE_SHEET

    def natural(self, debit_cents):
        """An amount in this account's own sign (a liability's credit balance is positive)."""
        return debit_cents if self.debit_normal else -debit_cents


class Posting:
    __slots__ = ("date", "account", "amount", "entity", "txn", "name", "name_type", "memo", "item", "split")

    def __init__(self, date, account, amount, entity, txn, name=None, name_type=None, memo=None, item=None):
        self.date, self.account, self.amount, self.entity, self.txn = date, account, amount, entity, txn
        self.name, self.name_type, self.memo, self.item = name, name_type, memo, item
        self.split = None

    @property
    def txn_type(self):
        if self.entity == "Purchase":
            kind = self.txn.get("PaymentType")
            if kind == "Check":
                return "Check"
            return "Credit Card Credit" if self.txn.get("Credit") is True else "Expense"
        if self.entity == "BillPayment":
            return "Bill Payment (Check)" if self.txn.get("PayType") == "Check" else "Bill Payment (Credit Card)"
        return TXN_TYPES.get(self.entity, "Journal Entry")


# --- values as the records hold them (generated objects or the service's JSON forms) ---------

def cents(v):
    if v is None or v == "":
        return 0
    if isinstance(v, Money):
        return v.cents
    if isinstance(v, bool):
        return 0
    if isinstance(v, int):
        return v * 100
    return int(round(float(v) * 100))


def ref_id(v):
    if v is None:
        return None
    if isinstance(v, Ref):
        return v.value
    if isinstance(v, dict):
        value = v.get("value")
        return None if value is None else str(value)
    return str(v)


def ref_name(v):
    if isinstance(v, Ref):
        return v.name
    if isinstance(v, dict):
        return v.get("name")
    return None


def day(text):
    try:
        return datetime.date.fromisoformat(str(text)[:10])
    except (TypeError, ValueError):
        return None


# --- the chart --------------------------------------------------------------------------

class Chart:
    def __init__(self, company):
        self.accounts = collections.OrderedDict()
        recs = company.records("Account")
        for rec in recs:
            key = str(rec.get("Id"))
            self.accounts[key] = Account(key, key, rec.get("Name") or "", rec.get("FullyQualifiedName")
                                         or rec.get("Name") or "", rec.get("AccountType") or "",
                                         rec.get("Classification") or "Asset", ref_id(rec.get("ParentRef")),
                                         rec.get("AcctNum"), rec)
        self.defaults = {}
        for kind, ((member, value), name, atype, cls) in _DEFAULTS.items():
            found = [a for a in self.accounts.values() if a.record is not None and a.record.get(member) == value]
            found.sort(key=lambda a: (not a.record.get("Active", True), a.parent is not None))
            if found:
                self.defaults[kind] = found[0].key
            else:
                # A chart without it (a company of only a few accounts): the books still balance.
                key = "~" + kind
                self.accounts[key] = Account(key, None, name, name, atype, cls)
                self.defaults[kind] = key

    def default(self, kind):
        return self.defaults[kind]

    def of(self, ref, kind, check=True):
        """The account a reference names, or the kind's default when it names none the chart has
        or one that cannot play the part (income credited to a bank account, A/R that is not A/R)."""
        rid = ref_id(ref)
        a = self.accounts.get(rid)
        if a is None or (check and not _fits(a, kind)):
            return self.defaults[kind]
        return rid

    def __getitem__(self, key):
        return self.accounts[key]

    def children(self):
        kids = collections.defaultdict(list)
        for a in self.accounts.values():
            if a.parent in self.accounts:
                kids[a.parent].append(a.key)
        return kids


# --- postings per transaction type ---------------------------------------------------------

class _Books:
    def __init__(self, company):
        self.company = company
        self.chart = Chart(company)
        self.items = {str(r.get("Id")): r for r in company.records("Item")}
        self.out = []

    def txn(self, entity, rec, name=None, name_type=None):
        """Collect one transaction's postings; the last one balances it."""
        return _Txn(self, entity, rec, name, name_type)

    def item_accounts(self, item_ref):
        item = self.items.get(ref_id(item_ref))
        return item or {}


class _Txn:
    def __init__(self, books, entity, rec, name, name_type):
        self.books, self.entity, self.rec = books, entity, rec
        self.name, self.name_type = name, name_type
        self.date = str(rec.get("TxnDate") or "")[:10]
        self.legs = []

    def post(self, account, amount, memo=None, item=None, name=None, name_type=None):
        if amount:
            self.legs.append(Posting(self.date, account, amount, self.entity, self.rec, name or self.name,
                                     name_type or self.name_type, memo, item))

    def close(self, account, memo=None):
        """The balancing leg (the A/R, A/P, bank or card side), then the split accounts."""
        rest = -sum(p.amount for p in self.legs)
        self.post(account, rest, memo)
        accounts = {p.account for p in self.legs}
        chart = self.books.chart
        for p in self.legs:
            others = accounts - {p.account}
            p.split = chart[others.pop()].fqn if len(others) == 1 else ("-Split-" if others else "")
        self.books.out.extend(self.legs)


def _sales_lines(t, books, sign, with_cost):
    """Item, discount and tax lines of a sales form: income credited (sign +1) or debited (-1)."""
    chart = books.chart
    for line in t.rec.get("Line") or []:
        detail_type = line.get("DetailType")
        amount = cents(line.get("Amount"))
        memo = line.get("Description")
        if detail_type == "SalesItemLineDetail":
            d = line.get("SalesItemLineDetail") or {}
            item = books.item_accounts(d.get("ItemRef"))
            t.post(chart.of(item.get("IncomeAccountRef"), "INCOME"), -sign * amount, memo, ref_name(d.get("ItemRef")))
            if with_cost and item.get("Type") == "Inventory":
                cost = int(round(float(d.get("Qty") or 0) * float(item.get("PurchaseCost") or 0) * 100))
                t.post(chart.of(item.get("ExpenseAccountRef"), "COGS"), cost, memo, item.get("Name"))
                t.post(chart.of(item.get("AssetAccountRef"), "INVENTORY"), -cost, memo, item.get("Name"))
        elif detail_type == "DiscountLineDetail":
            d = line.get("DiscountLineDetail") or {}
            t.post(chart.of(d.get("DiscountAccountRef"), "INCOME"), sign * amount, "Discount")
    tax = cents((t.rec.get("TxnTaxDetail") or {}).get("TotalTax"))
    t.post(chart.default("TAX"), -sign * tax, "Sales tax")


def _expense_lines(t, books, sign):
    """Expense lines of a purchase form: debited (sign +1) or credited (-1)."""
    chart = books.chart
    for line in t.rec.get("Line") or []:
        amount = cents(line.get("Amount"))
        memo = line.get("Description")
        if line.get("DetailType") == "AccountBasedExpenseLineDetail":
            d = line.get("AccountBasedExpenseLineDetail") or {}
            customer = d.get("CustomerRef")
            t.post(chart.of(d.get("AccountRef"), "EXPENSE", check=False), sign * amount, memo, name=customer,
                   name_type="Customer" if customer else None)
        elif line.get("DetailType") == "ItemBasedExpenseLineDetail":
            d = line.get("ItemBasedExpenseLineDetail") or {}
            item = books.item_accounts(d.get("ItemRef"))
            if item.get("Type") == "Inventory":
                account = chart.of(item.get("AssetAccountRef"), "INVENTORY")
            else:
                account = chart.of(item.get("ExpenseAccountRef"), "COGS")
            t.post(account, sign * amount, memo, ref_name(d.get("ItemRef")))


def _customer(rec):
    return rec.get("CustomerRef")


def _post_invoice(books, rec, entity="Invoice"):
    t = books.txn(entity, rec, _customer(rec), "Customer")
    _sales_lines(t, books, 1, True)
    t.close(books.chart.of(rec.get("ARAccountRef"), "AR"))


def _post_sales_receipt(books, rec):
    t = books.txn("SalesReceipt", rec, _customer(rec), "Customer")
    _sales_lines(t, books, 1, True)
    t.close(books.chart.of(rec.get("DepositToAccountRef"), "UF"))


def _post_credit_memo(books, rec):
    t = books.txn("CreditMemo", rec, _customer(rec), "Customer")
    _sales_lines(t, books, -1, False)
    t.close(books.chart.of(rec.get("ARAccountRef"), "AR"))


def _post_refund_receipt(books, rec):
    t = books.txn("RefundReceipt", rec, _customer(rec), "Customer")
    _sales_lines(t, books, -1, False)
    t.close(books.chart.of(rec.get("DepositToAccountRef"), "BANK"))


def _post_payment(books, rec):
    t = books.txn("Payment", rec, _customer(rec), "Customer")
    t.post(books.chart.of(rec.get("DepositToAccountRef"), "UF"), cents(rec.get("TotalAmt")))
    t.close(books.chart.of(rec.get("ARAccountRef"), "AR"))


def _post_deposit(books, rec):
    chart = books.chart
    t = books.txn("Deposit", rec)
    for line in rec.get("Line") or []:
        amount = cents(line.get("Amount"))
        if line.get("LinkedTxn"):
            t.post(chart.default("UF"), -amount, line.get("Description"))
        else:
            d = line.get("DepositLineDetail") or {}
            t.post(chart.of(d.get("AccountRef"), "INCOME", check=False), -amount, line.get("Description"),
                   name=d.get("Entity"))
    cash_back = rec.get("CashBack")
    if cash_back:
        t.post(chart.of(cash_back.get("AccountRef"), "BANK"), cents(cash_back.get("Amount")), cash_back.get("Memo"))
    t.close(chart.of(rec.get("DepositToAccountRef"), "BANK"))


def _post_purchase(books, rec):
    kind = rec.get("PaymentType")
    payee = rec.get("EntityRef")
    t = books.txn("Purchase", rec, payee, (payee and ref_type(payee)) or "Vendor")
    _expense_lines(t, books, -1 if (kind == "CreditCard" and rec.get("Credit") is True) else 1)
    t.close(books.chart.of(rec.get("AccountRef"), "BANK"))


def ref_type(v):
    if isinstance(v, Ref):
        return v.type
    if isinstance(v, dict):
        return v.get("type")
    return None


def _post_bill(books, rec, entity="Bill", sign=1):
    t = books.txn(entity, rec, rec.get("VendorRef"), "Vendor")
    _expense_lines(t, books, sign)
    t.close(books.chart.of(rec.get("APAccountRef"), "AP"))


def _post_vendor_credit(books, rec):
    _post_bill(books, rec, "VendorCredit", -1)


def _post_bill_payment(books, rec):
    chart = books.chart
    t = books.txn("BillPayment", rec, rec.get("VendorRef"), "Vendor")
    t.post(chart.of(rec.get("APAccountRef"), "AP"), cents(rec.get("TotalAmt")))
    if rec.get("PayType") == "CreditCard":
        account = chart.of((rec.get("CreditCardPayment") or {}).get("CCAccountRef"), "BANK")
    else:
        account = chart.of((rec.get("CheckPayment") or {}).get("BankAccountRef"), "BANK")
    t.close(account)


def _post_journal_entry(books, rec):
    chart = books.chart
    t = books.txn("JournalEntry", rec)
    legs = []
    for line in rec.get("Line") or []:
        d = line.get("JournalEntryLineDetail") or {}
        sign = 1 if d.get("PostingType") == "Debit" else -1
        entity = (d.get("Entity") or {}).get("EntityRef") if isinstance(d.get("Entity"), dict) else None
        legs.append((chart.of(d.get("AccountRef"), "OBE"), sign * cents(line.get("Amount")), line.get("Description"),
                     entity))
    for account, amount, memo, entity in legs[:-1]:
        t.post(account, amount, memo, name=entity)
    if legs:
        t.close(legs[-1][0], legs[-1][2])


def _post_transfer(books, rec):
    chart = books.chart
    t = books.txn("Transfer", rec)
    t.post(chart.of(rec.get("ToAccountRef"), "BANK"), cents(rec.get("Amount")))
    t.close(chart.of(rec.get("FromAccountRef"), "BANK"))


_POSTERS = {"Invoice": _post_invoice, "SalesReceipt": _post_sales_receipt, "CreditMemo": _post_credit_memo,
            "RefundReceipt": _post_refund_receipt, "Payment": _post_payment, "Deposit": _post_deposit,
            "Purchase": _post_purchase, "Bill": _post_bill, "VendorCredit": _post_vendor_credit,
            "BillPayment": _post_bill_payment, "JournalEntry": _post_journal_entry, "Transfer": _post_transfer}


def _opening_date(company):
    info = company.records("CompanyInfo")
    start = day(info[0].get("CompanyStartDate")) if info else None
    return start.isoformat() if start else "2000-01-01"


def _transaction_postings(company, chart_books=None):
    books = chart_books or _Books(company)
    for entity in POSTING_ENTITIES:
        for rec in company.records(entity):
            _POSTERS[entity](books, rec)
    return books


class Ledger:
    """The postings of a company at one moment, on one basis, with its chart."""

    def __init__(self, company, basis="Accrual"):
        books = _transaction_postings(company)
        self.chart = books.chart
        self.opening_date = _opening_date(company)
        openings = company_openings(company, books)
        postings = books.out
        if basis == "Cash":
            postings = _cash_basis(books)
        obe = self.chart.default("OBE")
        opening = []
        for key, amount in openings.items():
            if key in self.chart.accounts and amount:
                p = Posting(self.opening_date, key, amount, "JournalEntry", {}, memo="Opening Balance")
                q = Posting(self.opening_date, obe, -amount, "JournalEntry", {}, memo="Opening Balance")
                p.split, q.split = self.chart[obe].fqn, self.chart[key].fqn
                opening += [p, q]
        self.postings = opening + postings

    def balances(self, end=None, start=None):
        """Debit-signed sum per account of the postings dated from start to end (ISO dates)."""
        out = collections.Counter()
        for p in self.postings:
            if (end is None or p.date <= end) and (start is None or p.date >= start):
                out[p.account] += p.amount
        return out


def company_openings(company, books=None):
    """The opening balances, fixed from the records as generated the first time they are asked for."""
    openings = getattr(company, "ledger_openings", None)
    if openings is not None:
        return openings
    books = books or _transaction_postings(company)
    chart = books.chart
    moved = collections.Counter()
    for p in books.out:
        moved[p.account] += p.amount
    fixed = {chart.default(kind) for kind in _NO_OPENING}
    openings = {}
    for a in chart.accounts.values():
        if a.record is None or not a.balance_sheet or a.key in fixed:
            continue
        target = cents(a.record.get("CurrentBalance"))
        target = target if a.debit_normal else -target
        openings[a.key] = target - moved[a.key]
    company.ledger_openings = openings
    return openings


# --- cash basis -------------------------------------------------------------------------------

def _scaled(legs, share_num, share_den, target):
    """Legs scaled by num/den, rounded so that they add up to target exactly."""
    out = [(p, int(round(p.amount * share_num / share_den))) for p in legs]
    diff = target - sum(a for _, a in out)
    if out and diff:
        i = max(range(len(out)), key=lambda k: abs(out[k][1]))
        out[i] = (out[i][0], out[i][1] + diff)
    return out


def _cash_basis(books):
    """Sales and purchases on account count when paid: a payment brings the income and expense
    of what it settles, in proportion to the amount it applies, on its own date."""
    chart = books.chart
    held = {chart.default("AR"), chart.default("AP")}
    by_txn = collections.defaultdict(list)
    for p in books.out:
        by_txn[(p.entity, str(p.txn.get("Id")))].append(p)
    out = []
    for p in books.out:
        if p.entity in ("Invoice", "CreditMemo", "Bill", "VendorCredit"):
            continue
        if p.entity not in ("Payment", "BillPayment") or p.account not in held:
            out.append(p)
            continue
        # The A/R (A/P) leg of a payment: replaced by the settled forms' own legs.
        rest = p.amount
        for line in p.txn.get("Line") or []:
            amount = cents(line.get("Amount"))
            for link in line.get("LinkedTxn") or []:
                kind = link.get("TxnType")
                legs = [q for q in by_txn.get((kind, str(link.get("TxnId"))), []) if q.account not in held]
                whole = -sum(q.amount for q in legs)
                if not legs or not whole:
                    continue
                sign = 1 if whole > 0 else -1
                for q, a in _scaled(legs, amount, abs(whole), -sign * amount):
                    r = Posting(p.date, q.account, a, p.entity, p.txn, q.name, q.name_type, q.memo, q.item)
                    r.split = q.split
                    out.append(r)
                rest -= -sign * amount
        if rest:
            r = Posting(p.date, p.account, rest, p.entity, p.txn, p.name, p.name_type, p.memo)
            r.split = p.split
            out.append(r)
    return out


# --- balances on the records ---------------------------------------------------------------

def refresh_balances(company):
    """Set CurrentBalance of every account and Balance of every customer and vendor from the
    postings. Returns the entity types whose records changed (their rendered forms are stale)."""
    ledger = Ledger(company)
    chart = ledger.chart
    moved = ledger.balances()
    kids = chart.children()
    for a in chart.accounts.values():
        if a.record is None:
            continue
        own = a.natural(moved[a.key]) if a.balance_sheet else 0
        a.record["CurrentBalance"] = Money(own)

    def with_subs(key):
        a = chart[key]
        total = a.natural(moved[key]) if a.balance_sheet else 0
        return total + sum(with_subs(k) for k in kids.get(key, []))
    for a in chart.accounts.values():
        if a.record is not None:
            a.record["CurrentBalanceWithSubAccounts"] = Money(with_subs(a.key))
    ar, ap = chart.default("AR"), chart.default("AP")
    owed = collections.Counter()
    owing = collections.Counter()
    for p in ledger.postings:
        if p.account == ar and p.name is not None:
            owed[ref_id(p.name)] += p.amount
        elif p.account == ap and p.name is not None:
            owing[ref_id(p.name)] -= p.amount
    customers = company.records("Customer")
    parents = {str(c.get("Id")): ref_id(c.get("ParentRef")) for c in customers}
    with_jobs = collections.Counter()
    for cid, amount in owed.items():
        seen = set()
        while cid is not None and cid not in seen:
            seen.add(cid)
            with_jobs[cid] += amount
            cid = parents.get(cid)
    for c in customers:
        cid = str(c.get("Id"))
        c["Balance"] = Money(owed[cid])
        c["BalanceWithJobs"] = Money(with_jobs[cid])
    for v in company.records("Vendor"):
        v["Balance"] = Money(owing[str(v.get("Id"))])
    return ("Account", "Customer", "Vendor")
