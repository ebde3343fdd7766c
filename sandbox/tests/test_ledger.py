"""The ledger: what each transaction posts, and that balances and reports agree with it."""

import datetime
import os
import random
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from qbsandbox import company, dates, ledger, reports  # noqa: E402
from qbsandbox.render import Money, Ref  # noqa: E402


class Books:
    """A company of a few hand-made records."""

    def __init__(self, **records):
        self.lock = threading.RLock()
        self.ledger_openings = None
        self.recs = {"CompanyInfo": [{"CompanyStartDate": "2020-01-01", "FiscalYearStartMonth": "January"}],
                     "Preferences": [{"ReportPrefs": {"ReportBasis": "Accrual"}}]}
        self.recs.update(records)

    def records(self, entity):
        return self.recs.setdefault(entity, [])


def account(id_, name, atype, cls, balance=0, sub=None, parent=None):
    return {"Id": id_, "Name": name, "FullyQualifiedName": name, "AccountType": atype, "AccountSubType": sub,
            "Classification": cls, "Active": True, "CurrentBalance": Money(balance),
            "ParentRef": Ref(parent) if parent else None}


CHART = [account("1", "Checking", "Bank", "Asset", 100000), account("2", "A/R", "Accounts Receivable", "Asset"),
         account("3", "Undeposited Funds", "Other Current Asset", "Asset", sub="UndepositedFunds"),
         account("4", "A/P", "Accounts Payable", "Liability"),
         account("5", "Sales Tax Payable", "Other Current Liability", "Liability", sub="SalesTaxPayable"),
         account("6", "Opening Balance Equity", "Equity", "Equity", sub="OpeningBalanceEquity"),
         account("7", "Retained Earnings", "Equity", "Equity", sub="RetainedEarnings"),
         account("8", "Sales", "Income", "Revenue"), account("9", "Discounts", "Income", "Revenue"),
         account("10", "Cost of Goods Sold", "Cost of Goods Sold", "Expense"),
         account("11", "Inventory Asset", "Other Current Asset", "Asset", 50000, sub="Inventory"),
         account("12", "Rent", "Expense", "Expense"), account("13", "Visa", "Credit Card", "Liability"),
         account("14", "Savings", "Bank", "Asset")]
ITEMS = [{"Id": "1", "Name": "Loaf", "Type": "Inventory", "IncomeAccountRef": Ref("8"), "ExpenseAccountRef": Ref("10"),
          "AssetAccountRef": Ref("11"), "PurchaseCost": 2},
         {"Id": "2", "Name": "Class", "Type": "Service", "IncomeAccountRef": Ref("8")}]


def sales(id_, date, lines, tax=0, discount=0, **more):
    body = [{"Amount": Money(a), "DetailType": "SalesItemLineDetail",
             "SalesItemLineDetail": {"ItemRef": Ref(item), "Qty": qty}} for item, qty, a in lines]
    if discount:
        body.append({"Amount": Money(discount), "DetailType": "DiscountLineDetail",
                     "DiscountLineDetail": {"DiscountAccountRef": Ref("9")}})
    total = sum(a for _, _, a in lines) - discount + tax
    rec = {"Id": id_, "TxnDate": date, "Line": body, "TxnTaxDetail": {"TotalTax": Money(tax)},
           "CustomerRef": Ref("1", "Amy"), "TotalAmt": Money(total)}
    rec.update(more)
    return rec


def expense(id_, date, amount, **more):
    rec = {"Id": id_, "TxnDate": date, "VendorRef": Ref("1", "Mill"), "TotalAmt": Money(amount),
           "Line": [{"Amount": Money(amount), "DetailType": "AccountBasedExpenseLineDetail",
                     "AccountBasedExpenseLineDetail": {"AccountRef": Ref("12")}}]}
    rec.update(more)
    return rec


def legs(books, entity):
    """Per account, the sum the entity's transactions post (opening balances left out)."""
    sums = {}
    for p in ledger.Ledger(books).postings:
        if p.entity == entity and p.txn:
            sums[p.account] = sums.get(p.account, 0) + p.amount
    return sorted(sums.items())


class Postings(unittest.TestCase):
    def test_each_transaction_type_posts_balanced_legs_to_its_accounts(self):
        cases = [
            ("Invoice", sales("1", "2024-01-05", [("1", 3, 1200), ("2", 1, 5000)], tax=500, discount=200),
             # A/R the total; income the lines, less the discount; tax payable; the loaves' cost.
             [("10", 600), ("11", -600), ("2", 6500), ("5", -500), ("8", -6200), ("9", 200)]),
            ("SalesReceipt", sales("2", "2024-01-06", [("2", 1, 5000)], DepositToAccountRef=Ref("3")),
             [("3", 5000), ("8", -5000)]),
            ("CreditMemo", sales("3", "2024-01-07", [("2", 1, 1000)], tax=80),
             [("2", -1080), ("5", 80), ("8", 1000)]),
            ("RefundReceipt", sales("4", "2024-01-08", [("2", 1, 1000)], DepositToAccountRef=Ref("1")),
             [("1", -1000), ("8", 1000)]),
            ("Payment", {"Id": "5", "TxnDate": "2024-01-09", "TotalAmt": Money(6500), "CustomerRef": Ref("1"),
                         "DepositToAccountRef": Ref("3")}, [("2", -6500), ("3", 6500)]),
            ("Deposit", {"Id": "6", "TxnDate": "2024-01-10", "DepositToAccountRef": Ref("1"),
                         "Line": [{"Amount": Money(6500), "LinkedTxn": [{"TxnId": "5", "TxnType": "Payment"}]},
                                  {"Amount": Money(300), "DetailType": "DepositLineDetail",
                                   "DepositLineDetail": {"AccountRef": Ref("8")}}],
                         "CashBack": {"AccountRef": Ref("14"), "Amount": Money(800)}, "TotalAmt": Money(6000)},
             [("1", 6000), ("14", 800), ("3", -6500), ("8", -300)]),
            ("Purchase", expense("7", "2024-01-11", 900, AccountRef=Ref("13"), PaymentType="CreditCard"),
             [("12", 900), ("13", -900)]),
            ("Purchase", expense("8", "2024-01-12", 400, AccountRef=Ref("13"), PaymentType="CreditCard",
                                 Credit=True), [("12", -400), ("13", 400)]),
            ("Bill", expense("9", "2024-01-13", 2500), [("12", 2500), ("4", -2500)]),
            ("VendorCredit", expense("10", "2024-01-14", 700), [("12", -700), ("4", 700)]),
            ("BillPayment", {"Id": "11", "TxnDate": "2024-01-15", "VendorRef": Ref("1"), "TotalAmt": Money(2500),
                             "PayType": "Check", "CheckPayment": {"BankAccountRef": Ref("1")}},
             [("1", -2500), ("4", 2500)]),
            ("JournalEntry", {"Id": "12", "TxnDate": "2024-01-16", "Line": [
                {"Amount": Money(150), "JournalEntryLineDetail": {"PostingType": "Debit", "AccountRef": Ref("12")}},
                {"Amount": Money(150), "JournalEntryLineDetail": {"PostingType": "Credit", "AccountRef": Ref("1")}}]},
             [("1", -150), ("12", 150)]),
            ("Transfer", {"Id": "13", "TxnDate": "2024-01-17", "FromAccountRef": Ref("1"), "ToAccountRef": Ref("14"),
                          "Amount": Money(1000)}, [("1", -1000), ("14", 1000)]),
        ]
        for entity, rec, expected in cases:
            with self.subTest(entity=entity, id=rec["Id"]):
                books = Books(Account=CHART, Item=ITEMS, **{entity: [rec]})
                self.assertEqual(legs(books, entity), sorted(expected))

    def test_a_chart_without_the_usual_accounts_still_balances(self):
        books = Books(Account=[account("1", "Checking", "Bank", "Asset", 5000)], Item=[],
                      Invoice=[sales("1", "2024-02-01", [("9", 1, 1000)], tax=70)])
        postings = ledger.Ledger(books).postings
        self.assertEqual(sum(p.amount for p in postings), 0)
        chart = ledger.Ledger(books).chart
        names = {chart[p.account].name for p in postings}
        self.assertLessEqual({"Accounts Receivable (A/R)", "Sales Tax Payable", "Opening Balance Equity"}, names)

    def test_cash_basis_counts_a_sale_when_paid_in_proportion(self):
        invoice = sales("1", "2024-03-01", [("2", 1, 10000)], tax=1000, ARAccountRef=Ref("2"))
        payment = {"Id": "5", "TxnDate": "2024-04-02", "TotalAmt": Money(5500), "CustomerRef": Ref("1"),
                   "DepositToAccountRef": Ref("1"),
                   "Line": [{"Amount": Money(5500), "LinkedTxn": [{"TxnId": "1", "TxnType": "Invoice"}]}]}
        bill = expense("9", "2024-03-03", 3000)
        books = Books(Account=CHART, Item=ITEMS, Invoice=[invoice], Payment=[payment], Bill=[bill])
        cash = [(p.date, p.account, p.amount) for p in ledger.Ledger(books, "Cash").postings if p.txn]
        # Half the invoice was paid, on the payment's date; the unpaid bill does not count yet.
        self.assertEqual(sorted(cash), [("2024-04-02", "1", 5500), ("2024-04-02", "5", -500),
                                        ("2024-04-02", "8", -5000)])


class GeneratedCompanies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.companies = company.build_companies("demo", 1, {})

    def each(self):
        # The generated companies with books (the empty company has none to agree).
        for c in self.companies.values():
            if not c.count("Invoice"):
                continue
            with self.subTest(company=c.name):
                yield c

    def test_balances_agree_with_the_postings_and_the_open_documents(self):
        for c in self.each():
            books = ledger.Ledger(c)
            moved = books.balances()
            self.assertEqual(sum(moved.values()), 0)
            by_id = {a["Id"]: a for a in c.records("Account")}
            for key, a in books.chart.accounts.items():
                if a.record is not None and a.balance_sheet:
                    self.assertEqual(by_id[key]["CurrentBalance"].cents, a.natural(moved[key]), a.name)
            ar, ap = books.chart.default("AR"), books.chart.default("AP")
            customers = sum(x["Balance"].cents for x in c.records("Customer"))
            open_docs = (sum(x["Balance"].cents for x in c.records("Invoice"))
                         - sum(x["RemainingCredit"].cents for x in c.records("CreditMemo"))
                         - sum(x["UnappliedAmt"].cents for x in c.records("Payment")))
            self.assertEqual(moved[ar], customers)
            self.assertEqual(moved[ar], open_docs)
            vendors = sum(x["Balance"].cents for x in c.records("Vendor"))
            self.assertEqual(-moved[ap], vendors)
            self.assertEqual(-moved[ap], sum(x["Balance"].cents for x in c.records("Bill"))
                             - sum(x["Balance"].cents for x in c.records("VendorCredit")))
            checking = next(a for a in c.records("Account") if a["Name"] == "Checking")
            self.assertEqual(checking["CurrentBalance"].cents, 12345678987)

    def test_reports_agree_with_each_other_on_both_bases(self):
        far = {"end_date": "2031-12-31"}
        for c in self.each():
            for basis in ("Accrual", "Cash"):
                params = dict(far, accounting_method=basis)
                tb = reports.run(c, "TrialBalance", params)["Rows"]["Row"][-1]["Summary"]["ColData"]
                self.assertEqual(tb[1]["value"], tb[2]["value"], basis)
                bs = reports.run(c, "BalanceSheet", params)["Rows"]["Row"]
                self.assertEqual(bs[0]["Summary"]["ColData"][1], bs[1]["Summary"]["ColData"][1], basis)
            ar = reports.run(c, "AgedReceivables", {"report_date": "2031-12-31"})["Rows"]["Row"][-1]
            owed = sum(x["Balance"].cents for x in c.records("Customer"))
            self.assertEqual(ar["Summary"]["ColData"][-1]["value"], reports.amount(owed))
            ap = reports.run(c, "AgedPayables", {"report_date": "2031-12-31"})["Rows"]["Row"][-1]
            self.assertEqual(ap["Summary"]["ColData"][-1]["value"],
                             reports.amount(sum(x["Balance"].cents for x in c.records("Vendor"))))

    def test_net_income_of_the_year_is_the_balance_sheets_net_income(self):
        c = self.companies[company.DEFAULT_REALM]
        pl = reports.run(c, "ProfitAndLoss", {"start_date": "2023-01-01", "end_date": "2023-12-31"})
        bs = reports.run(c, "BalanceSheet", {"end_date": "2023-12-31"})
        equity = bs["Rows"]["Row"][1]["Rows"]["Row"][-1]["Rows"]["Row"]
        self.assertEqual(pl["Rows"]["Row"][-1]["Summary"]["ColData"][1]["value"], equity[-1]["ColData"][1]["value"])
        self.assertEqual(equity[-1]["group"], "NetIncome")


class ChangedRecords(unittest.TestCase):
    def test_balances_and_reports_follow_a_hundred_random_changes(self):
        c = company.build_companies("demo", 7, {})[company.SECOND_REALM]
        c.records("Account")
        r = random.Random(3)
        for _ in range(100):
            kind = r.choice(["Invoice", "Bill", "Payment", "JournalEntry", "Transfer"])
            recs = c.records(kind)
            if not recs:
                continue
            rec = r.choice(recs)
            action = r.random()
            if action < 0.3:
                recs.remove(rec)  # a delete
            elif kind == "JournalEntry":
                extra = Money(r.randrange(1, 100000))
                for line in rec["Line"]:
                    line["Amount"] = line["Amount"] + extra
            elif kind == "Transfer":
                rec["Amount"] = Money(r.randrange(1, 1000000))
            else:
                rec["TotalAmt"] = Money(r.randrange(1, 1000000))  # the ledger balances on the counter side
                rec["TxnDate"] = (datetime.date(2022, 1, 1) + datetime.timedelta(days=r.randrange(1200))).isoformat()
        c.refresh_balances()
        books = ledger.Ledger(c)
        moved = books.balances()
        self.assertEqual(sum(moved.values()), 0)
        tb = reports.run(c, "TrialBalance", {"end_date": "2031-12-31"})["Rows"]["Row"][-1]["Summary"]["ColData"]
        self.assertEqual(tb[1], tb[2])
        self.assertEqual(moved[books.chart.default("AR")], sum(x["Balance"].cents for x in c.records("Customer")))


class DateRanges(unittest.TestCase):
    def test_named_ranges(self):
        today = datetime.date(2024, 5, 15)  # a Wednesday
        cases = [("Today", 1, ("2024-05-15", "2024-05-15")), ("Yesterday", 1, ("2024-05-14", "2024-05-14")),
                 ("This Week", 1, ("2024-05-12", "2024-05-18")),
                 ("Last Week-to-date", 1, ("2024-05-05", "2024-05-08")),
                 ("this month-to-date", 1, ("2024-05-01", "2024-05-15")),
                 ("Last Month", 1, ("2024-04-01", "2024-04-30")),
                 ("Next Month", 1, ("2024-06-01", "2024-06-30")),
                 ("This Fiscal Quarter", 1, ("2024-04-01", "2024-06-30")),
                 ("Last Fiscal Quarter", 1, ("2024-01-01", "2024-03-31")),
                 ("This Fiscal Year-to-date", 1, ("2024-01-01", "2024-05-15")),
                 ("Last Fiscal Year", 1, ("2023-01-01", "2023-12-31")),
                 ("This Fiscal Year", 7, ("2023-07-01", "2024-06-30")),
                 ("This Fiscal Quarter", 7, ("2024-04-01", "2024-06-30")),
                 ("Next Fiscal Year", 7, ("2024-07-01", "2025-06-30"))]
        for macro, month, expected in cases:
            with self.subTest(macro=macro, fiscal_start=month):
                got = dates.macro_range(macro, today, month)
                self.assertEqual((got[0].isoformat(), got[1].isoformat()), expected)

    def test_period_from_the_parameters(self):
        today = datetime.date(2024, 5, 15)
        cases = [({}, ("2024-01-01", "2024-05-15", "This Fiscal Year-to-date")),
                 ({"start_date": "2023-02-01", "end_date": "2023-03-01"}, ("2023-02-01", "2023-03-01", None)),
                 ({"end_date": "2022-08-31"}, ("2022-01-01", "2022-08-31", None)),
                 ({"date_macro": "Last Month", "end_date": "2024-04-10"}, ("2024-04-01", "2024-04-10", "Last Month"))]
        for params, expected in cases:
            with self.subTest(params=params):
                start, end, macro = dates.period(params, today, 1)
                self.assertEqual((start.isoformat(), end.isoformat(), macro), expected)
        for params in ({"start_date": "2024-02-30"}, {"end_date": "24-01-01"}, {"date_macro": "Last Century"},
                       {"start_date": "2024-03-02", "end_date": "2024-03-01"}):
            with self.subTest(params=params), self.assertRaises(dates.PeriodError):
                dates.period(params, today, 1)


if __name__ == "__main__":
    unittest.main()
