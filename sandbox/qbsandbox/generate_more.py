"""The entity types the backup list does not read yet, and the company a user creates to restore into.

CustomerType, RecurringTransaction, TaxPayment, CreditCardPayment and ExchangeRate, generated on
the same random streams as the other types (one per entity), and a new company's Chart of
Accounts for the empty company.
"""

import datetime

from . import generate
from .generate import GARDEN, USD, Theme, day_of, ds, meta, ref_of
from .render import Money, Ref

NEW_COMPANY = Theme(**dict(GARDEN.__dict__, legal="Juniper Empty Test Co", street="200 Juniper Way",
                           city="Port Angeles", postal="98362", phone="(360) 555-0199",
                           email="owner@juniper-empty.example", web="https://juniper-empty.example",
                           start="2026-12-01", businesses=[], suppliers=[], items=[], classes=[],
                           departments=[], prefix="JE", new_company=True))

# The accounts a new US company starts with (no balances, nothing else in it).
NEW_CHART = [
    ("Accounts Receivable (A/R)", "Accounts Receivable", "AccountsReceivable", "Asset"),
    ("Undeposited Funds", "Other Current Asset", "UndepositedFunds", "Asset"),
    ("Inventory Asset", "Other Current Asset", "Inventory", "Asset"),
    ("Uncategorized Asset", "Other Current Asset", "OtherCurrentAssets", "Asset"),
    ("Accounts Payable (A/P)", "Accounts Payable", "AccountsPayable", "Liability"),
    ("Opening Balance Equity", "Equity", "OpeningBalanceEquity", "Equity"),
    ("Retained Earnings", "Equity", "RetainedEarnings", "Equity"),
    ("Owner's Investment", "Equity", "OwnersEquity", "Equity"),
    ("Owner's Pay & Personal Expenses", "Equity", "PersonalExpense", "Equity"),
    ("Sales", "Income", "SalesOfProductIncome", "Revenue"),
    ("Services", "Income", "ServiceFeeIncome", "Revenue"),
    ("Uncategorized Income", "Income", "ServiceFeeIncome", "Revenue"),
    ("Billable Expense Income", "Income", "OtherPrimaryIncome", "Revenue"),
    ("Cost of Goods Sold", "Cost of Goods Sold", "SuppliesMaterialsCogs", "Expense"),
    ("Advertising & Marketing", "Expense", "AdvertisingPromotional", "Expense"),
    ("Bank Fees & Service Charges", "Expense", "BankCharges", "Expense"),
    ("Insurance", "Expense", "Insurance", "Expense"),
    ("Office Supplies & Software", "Expense", "OfficeGeneralAdministrativeExpenses", "Expense"),
    ("Rent", "Expense", "RentOrLeaseOfBuildings", "Expense"),
    ("Uncategorized Expense", "Expense", "OtherMiscellaneousServiceCost", "Expense"),
    ("Utilities", "Expense", "Utilities", "Expense"),
    ("Interest Earned", "Other Income", "InterestEarned", "Revenue"),
]

EMPTY_SIZES = {e: 0 for e in generate.GENERATORS}
EMPTY_SIZES.update({"Account": len(NEW_CHART), "Preferences": 1, "CompanyInfo": 1})

CUSTOMER_TYPES = ["Wholesale", "Retail", "Café & Restaurant", "Hotel", "Event", "Staff"]
CURRENCY_RATES = {"EUR": 1.0842, "CAD": 0.7391, "GBP": 1.2705, "MXN": 0.0583, "JPY": 0.006712, "AUD": 0.6598}


def gen_new_chart(g):
    out = []
    for i, (name, atype, sub, cls) in enumerate(NEW_CHART[:g.n]):
        out.append({"Id": str(i + 1), "SyncToken": "0",
                    "MetaData": {"CreateTime": g.t.start + "T08:00:00-08:00",
                                 "LastUpdatedTime": g.t.start + "T08:00:00-08:00"},
                    "Name": name, "SubAccount": False, "FullyQualifiedName": name, "Active": True,
                    "Classification": cls, "AccountType": atype, "AccountSubType": sub,
                    "CurrentBalance": Money(0), "CurrentBalanceWithSubAccounts": Money(0), "CurrencyRef": USD})
    return out


def gen_customer_type(g):
    out = []
    for i in range(g.n):
        name = CUSTOMER_TYPES[i % len(CUSTOMER_TYPES)]
        if i >= len(CUSTOMER_TYPES):
            name += " %d" % (i // len(CUSTOMER_TYPES) + 1)
        out.append({"Id": str(i + 1), "SyncToken": "0", "MetaData": meta(g.r, day_of(i, max(g.n, 1) * 40)),
                    "Name": name, "Active": i != 4})
    return out


def gen_tax_payment(g):
    """Sales-tax payments to the agency (and one refund from it), read-only at the service."""
    bank = g.account("Checking")
    out = []
    for i in range(g.n):
        d = day_of(i, g.n) + datetime.timedelta(days=20)
        refund = i % 7 == 6
        out.append({"Id": str(i + 1), "SyncToken": "0", "MetaData": meta(g.r, d), "PaymentDate": ds(d),
                    "PaymentAccountRef": ref_of(bank), "PaymentAmount": Money(g.r.randrange(20000, 450000)),
                    "Refund": refund, "Description": "Sales tax refund" if refund else "Quarterly sales tax return"})
    return out


def gen_credit_card_payment(g):
    """Payments of the company credit card's balance from the bank."""
    bank, card = g.account("Checking"), g.account("Visa Business Card")
    vendors = g.active("Vendor")
    out = []
    for i in range(g.n):
        d = day_of(i, g.n)
        out.append({"Id": txn_id_more("CreditCardPayment", i), "SyncToken": str(i % 2), "MetaData": meta(g.r, d),
                    "TxnDate": ds(d), "Amount": Money(g.r.randrange(10000, 600000)),
                    "BankAccountRef": ref_of(bank), "CreditCardAccountRef": ref_of(card),
                    "VendorRef": ref_of(vendors[i % len(vendors)]) if vendors and i % 3 == 0 else None,
                    "Memo": "Card statement %s" % d.strftime("%B %Y"), "PrivateNote": None})
    return out


def gen_exchange_rate(g):
    """One rate per foreign currency of the company and month end (the service keys them by both)."""
    codes = [c["Code"] for c in g.recs("CompanyCurrency") if c.get("Code") in CURRENCY_RATES]
    out = []
    months = max(1, g.n // max(1, len(codes))) if codes else 0
    for m in range(months):
        d = generate.START + datetime.timedelta(days=30 * m)
        for code in codes:
            if len(out) >= g.n:
                break
            rate = round(CURRENCY_RATES[code] * (1 + g.r.uniform(-0.03, 0.03)), 6)
            out.append({"SourceCurrencyCode": code, "TargetCurrencyCode": "USD", "Rate": rate, "AsOfDate": ds(d),
                        "SyncToken": "0", "MetaData": {"LastUpdatedTime": generate.ts(d, 3600)}})
    return out


def gen_recurring_transaction(g):
    """Templates of invoices and bills; the service answers each wrapped in its transaction's type."""
    customers, vendors = g.active("Customer"), g.active("Vendor")
    items, expense = g.active("Item"), g.account("Rent or Lease", "Rent")
    out = []
    for i in range(g.n):
        d = day_of(i, g.n)
        monthly = i % 3 != 2
        schedule = {"IntervalType": "Monthly" if monthly else "Weekly", "NumInterval": 1,
                    "DayOfMonth": 1 if monthly else None, "DayOfWeek": None if monthly else "Monday",
                    "StartDate": ds(d), "NextDate": ds(d + datetime.timedelta(days=30 if monthly else 7)),
                    "PreviousDate": ds(d)}
        info = {"Name": None, "RecurType": "Automated" if i % 2 == 0 else "Reminded", "Active": i != 3,
                "ScheduleInfo": schedule}
        amount = Money(g.r.randrange(2500, 90000))
        rid = txn_id_more("RecurringTransaction", i)
        if i % 4 != 3 and customers and items:
            customer, item = customers[i % len(customers)], items[i % len(items)]
            info["Name"] = "Standing order – %s" % customer["DisplayName"]
            inner = {"Id": rid, "SyncToken": "0", "MetaData": meta(g.r, d), "RecurringInfo": info,
                     "Line": [{"Id": "1", "LineNum": 1, "Amount": amount, "DetailType": "SalesItemLineDetail",
                               "SalesItemLineDetail": {"ItemRef": ref_of(item), "Qty": 1,
                                                       "UnitPrice": amount.cents / 100.0,
                                                       "TaxCodeRef": Ref("NON")}},
                              {"Amount": amount, "DetailType": "SubTotalLineDetail", "SubTotalLineDetail": {}}],
                     "CustomerRef": ref_of(customer), "CurrencyRef": USD, "TotalAmt": amount, "Balance": Money(0)}
            out.append({"Invoice": inner})
        elif vendors:
            vendor = vendors[i % len(vendors)]
            info["Name"] = "Monthly bill – %s" % vendor["DisplayName"]
            inner = {"Id": rid, "SyncToken": "0", "MetaData": meta(g.r, d), "RecurringInfo": info,
                     "Line": [{"Id": "1", "Amount": amount, "DetailType": "AccountBasedExpenseLineDetail",
                               "AccountBasedExpenseLineDetail": {"AccountRef": ref_of(expense),
                                                                 "BillableStatus": "NotBillable",
                                                                 "TaxCodeRef": Ref("NON")}}],
                     "VendorRef": ref_of(vendor), "CurrencyRef": USD, "TotalAmt": amount, "Balance": Money(0)}
            out.append({"Bill": inner})
    return out


# Beyond the shared transaction Id ranges of the generated types.
_MORE_OFFSET = {"CreditCardPayment": 16, "RecurringTransaction": 17}


def txn_id_more(entity, i):
    return str(_MORE_OFFSET[entity] * 20000 + i + 1)


_BASE_ACCOUNTS = generate.GENERATORS["Account"]


def _accounts(g):
    return gen_new_chart(g) if getattr(g.t, "new_company", False) else _BASE_ACCOUNTS(g)


generate.GENERATORS.update({
    "Account": _accounts, "CustomerType": gen_customer_type, "TaxPayment": gen_tax_payment,
    "CreditCardPayment": gen_credit_card_payment, "ExchangeRate": gen_exchange_rate,
    "RecurringTransaction": gen_recurring_transaction,
})

# Types whose records the service answers inside an element named after the transaction's type.
WRAPPED = {"RecurringTransaction"}
MORE_ENTITIES = ["CustomerType", "RecurringTransaction", "TaxPayment", "CreditCardPayment", "ExchangeRate"]
DEMO_SIZES = {"CustomerType": 6, "RecurringTransaction": 12, "TaxPayment": 12, "CreditCardPayment": 24,
              "ExchangeRate": 48}
SMALL_SIZES = {"CustomerType": 3, "RecurringTransaction": 3, "TaxPayment": 4, "CreditCardPayment": 4,
               "ExchangeRate": 4}
TINY_SIZES = {"CustomerType": 1, "RecurringTransaction": 1, "TaxPayment": 1, "CreditCardPayment": 1,
              "ExchangeRate": 1}
