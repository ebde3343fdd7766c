"""The service's reports, computed from the company's ledger, in its JSON and XML forms.

A report is a tree of the service's member names: Header, Columns/Column, Rows/Row with
`type` (Section or Data), `group`, Header/ColData, Rows and Summary/ColData. Amounts are text
with two decimals, "" where a cell has none.
"""

import collections
import datetime
import json
import time

from . import dates, ledger
from .render import FINANCE_NS, XML_PROLOG, xml_attr, xml_text
from .responses import Fault

_PACIFIC = datetime.timezone(datetime.timedelta(hours=-7))

# Account types in the order the reports list them.
TYPE_ORDER = ["Bank", "Accounts Receivable", "Other Current Asset", "Fixed Asset", "Other Asset",
              "Accounts Payable", "Credit Card", "Other Current Liability", "Long Term Liability", "Equity",
              "Income", "Cost of Goods Sold", "Expense", "Other Income", "Other Expense"]


class ReportError(Exception):
    def __init__(self, fault):
        super().__init__(fault.detail)
        self.fault = fault


def invalid(name, value):
    return ReportError(Fault(400, "ValidationFault", "2010", "Request has invalid or unsupported property",
                             "Property Name:%s specified is unsupported or invalid: %s" % (name, value)))


# --- cells and rows -------------------------------------------------------------------------

def amount(c):
    sign = "-" if c < 0 else ""
    c = abs(c)
    return "%s%d.%02d" % (sign, c // 100, c % 100)


def cell(value, id_=None):
    out = {"value": value}
    if id_ is not None:
        out["id"] = str(id_)
    return out


def money(c):
    """A data cell: "" for nothing."""
    return cell(amount(c) if c else "")


def data_row(cols, group=None):
    row = {"ColData": cols, "type": "Data"}
    if group:
        row["group"] = group
    return row


def section(header, rows, summary, group=None):
    row = {}
    if header is not None:
        row["Header"] = {"ColData": header}
    if rows:
        row["Rows"] = {"Row": rows}
    if summary is not None:
        row["Summary"] = {"ColData": summary}
    row["type"] = "Section"
    if group:
        row["group"] = group
    return row


def column(title, ctype, key=None):
    col = {"ColTitle": title, "ColType": ctype}
    if key:
        col["MetaData"] = [{"Name": "ColKey", "Value": key}]
    return col


# --- the request's context ---------------------------------------------------------------

class Context:
    def __init__(self, company, params, now):
        self.company = company
        self.params = params
        self.today = datetime.datetime.fromtimestamp(now, _PACIFIC).date()
        self.now = now
        self.start_month = dates.fiscal_start_month(company)
        try:
            self.start, self.end, self.macro = dates.period(params, self.today, self.start_month)
        except dates.PeriodError as e:
            raise invalid(e.name, e.value) from None
        prefs = company.records("Preferences")
        report_prefs = (prefs[0].get("ReportPrefs") or {}) if prefs else {}
        self.basis = params.get("accounting_method") or report_prefs.get("ReportBasis") or "Accrual"
        if self.basis not in ("Accrual", "Cash"):
            raise invalid("accounting_method", self.basis)
        currency = ((prefs[0].get("CurrencyPrefs") or {}).get("HomeCurrency")) if prefs else None
        self.currency = ledger.ref_id(currency) or "USD"
        self.books = ledger.Ledger(company, self.basis)
        self.chart = self.books.chart
        self.filters = {k: set(v.split(",")) for k, v in params.items()
                        if k in ("customer", "vendor") and v}

    def postings(self):
        """The ledger's postings, narrowed to the customers or vendors asked for."""
        out = self.books.postings
        for kind, wanted in self.filters.items():
            name_type = kind.capitalize()
            out = [p for p in out if p.name_type == name_type and ledger.ref_id(p.name) in wanted]
        return out

    def sums(self, postings, start=None, end=None):
        out = collections.Counter()
        for p in postings:
            if (start is None or p.date >= start) and (end is None or p.date <= end):
                out[p.account] += p.amount
        return out

    def fy_start(self, d):
        return dates.fiscal_year_start(d, self.start_month).isoformat()

    def as_of(self, end):
        """Natural-signed amounts per account at `end`: balance-sheet accounts since the start,
        income and expense accounts in the fiscal year so far; earlier years' net income sits in
        retained earnings, as closing the books puts it there."""
        postings = self.postings()
        fy = self.fy_start(datetime.date.fromisoformat(end))
        whole = self.sums(postings, end=end)
        year = self.sums(postings, start=fy, end=end)
        out = {}
        prior = 0
        for a in self.chart.accounts.values():
            if a.balance_sheet:
                out[a.key] = a.natural(whole[a.key])
            else:
                out[a.key] = a.natural(year[a.key])
                prior += whole[a.key] - year[a.key]
        re = self.chart.default("RE")
        out[re] = out.get(re, 0) - prior
        return out, year

    def header(self, name, options=(), total_col=True):
        h = {"Time": datetime.datetime.fromtimestamp(self.now, _PACIFIC).strftime("%Y-%m-%dT%H:%M:%S-07:00"),
             "ReportName": name}
        if self.macro:
            h["DateMacro"] = " ".join(self.macro.lower().split())
        if name not in ("AgedReceivables", "AgedPayables"):
            h["ReportBasis"] = self.basis
        h["StartPeriod"] = self.start.isoformat()
        h["EndPeriod"] = self.end.isoformat()
        if total_col:
            h["SummarizeColumnsBy"] = "Total"
        h["Currency"] = self.currency
        for kind in ("customer", "vendor"):
            if kind in self.filters:
                h[kind.capitalize()] = self.params[kind]
        h["Option"] = [{"Name": k, "Value": v} for k, v in options]
        return h

    def ordered(self, keys):
        def rank(key):
            a = self.chart[key]
            t = TYPE_ORDER.index(a.type) if a.type in TYPE_ORDER else len(TYPE_ORDER)
            return t, a.fqn.lower()
        return sorted(keys, key=rank)


def _report(ctx, name, columns, rows, options=(), total_col=True):
    has_data = bool(rows)
    opts = list(options) + [("NoReportData", "false" if has_data else "true")]
    return {"Header": ctx.header(name, opts, total_col), "Columns": {"Column": columns},
            "Rows": {"Row": rows} if rows else {}}


# --- account trees (balance sheet, profit and loss) ---------------------------------------------

def _tree_rows(ctx, keys, amounts, total_word="Total"):
    """Rows of the accounts `keys` with their sub-accounts nested as the service nests them;
    returns (rows, total)."""
    chart = ctx.chart
    kids = chart.children()
    shown = set(keys)

    def subtotal(key):
        return amounts.get(key, 0) + sum(subtotal(k) for k in kids.get(key, []) if k in shown)

    def row(key):
        a = chart[key]
        sub = [k for k in kids.get(key, []) if k in shown]
        if not sub:
            return data_row([cell(a.name, a.id), money(amounts.get(key, 0))])
        inner = [data_row([cell(a.name, a.id), money(amounts[key])])] if amounts.get(key) else []
        inner += [row(k) for k in ctx.ordered(sub)]
        return section([cell(a.name, a.id), cell("")], inner,
                       [cell("%s %s" % (total_word, a.name)), cell(amount(subtotal(key)))])
    tops = [k for k in ctx.ordered(keys) if chart[k].parent not in shown]
    return [row(k) for k in tops], sum(subtotal(k) for k in tops)


def _active_keys(ctx, amounts, types):
    """Accounts of these types with an amount, with the parents that hold them."""
    chart = ctx.chart
    keys = {k for k, v in amounts.items() if v and chart[k].type in types}
    for k in list(keys):
        parent = chart[k].parent
        while parent in chart.accounts and parent not in keys:
            keys.add(parent)
            parent = chart[parent].parent
    return keys


def _group(ctx, amounts, spec):
    """A section from (group, title, total title, account types | sub-specs); None when empty."""
    group, title, total_title, inner = spec
    if isinstance(inner[0], str):
        rows, total = _tree_rows(ctx, _active_keys(ctx, amounts, inner), amounts)
        if not rows:
            return None, 0
    else:
        rows, total = [], 0
        for sub in inner:
            row, sub_total = _group(ctx, amounts, sub)
            if row is not None:
                rows.append(row)
                total += sub_total
        if not rows:
            return None, 0
    return section([cell(title), cell("")], rows, [cell(total_title), cell(amount(total))], group), total


_ASSETS = ("TotalAssets", "ASSETS", "TOTAL ASSETS", [
    ("CurrentAssets", "Current Assets", "Total Current Assets", [
        ("BankAccounts", "Bank Accounts", "Total Bank Accounts", ["Bank"]),
        ("AR", "Accounts Receivable", "Total Accounts Receivable", ["Accounts Receivable"]),
        ("OtherCurrentAssets", "Other current assets", "Total Other current assets", ["Other Current Asset"])]),
    ("FixedAssets", "Fixed Assets", "Total Fixed Assets", ["Fixed Asset"]),
    ("OtherAssets", "Other Assets", "Total Other Assets", ["Other Asset"])])
_LIABILITIES = ("Liabilities", "Liabilities", "Total Liabilities", [
    ("CurrentLiabilities", "Current Liabilities", "Total Current Liabilities", [
        ("AP", "Accounts Payable", "Total Accounts Payable", ["Accounts Payable"]),
        ("CreditCards", "Credit Cards", "Total Credit Cards", ["Credit Card"]),
        ("OtherCurrentLiabilities", "Other Current Liabilities", "Total Other Current Liabilities",
         ["Other Current Liability"])]),
    ("LongTermLiabilities", "Long-Term Liabilities", "Total Long-Term Liabilities", ["Long Term Liability"])])

_TWO_COLUMNS = [column("", "Account", "account"), column("Total", "Money", "total")]


def balance_sheet(ctx):
    amounts, year = ctx.as_of(ctx.end.isoformat())
    net_income = -sum(year[k] for k, a in ctx.chart.accounts.items() if not a.balance_sheet)
    empty = (lambda title, total: section([cell(title), cell("")], [], [cell(total), cell("0.00")]))
    assets, _ = _group(ctx, amounts, _ASSETS)
    liabilities, liab_total = _group(ctx, amounts, _LIABILITIES)
    eq_rows, eq_total = _tree_rows(ctx, _active_keys(ctx, amounts, ["Equity"]), amounts)
    eq_rows.append(data_row([cell("Net Income"), money(net_income)], "NetIncome"))
    eq_total += net_income
    equity = section([cell("Equity"), cell("")], eq_rows, [cell("Total Equity"), cell(amount(eq_total))], "Equity")
    inner = [r for r in (liabilities, equity) if r is not None]
    rows = [assets or empty("ASSETS", "TOTAL ASSETS"),
            section([cell("LIABILITIES AND EQUITY"), cell("")], inner,
                    [cell("TOTAL LIABILITIES AND EQUITY"), cell(amount(liab_total + eq_total))],
                    "TotalLiabilitiesAndEquity")]
    if assets is None:
        rows[0]["group"] = "TotalAssets"
    report = _report(ctx, "BalanceSheet", _TWO_COLUMNS, rows, [("AccountingStandard", "GAAP")])
    if not any(amounts.values()) and not net_income:
        report["Header"]["Option"][-1]["Value"] = "true"
    return report


def profit_and_loss(ctx):
    sums = ctx.sums(ctx.postings(), ctx.start.isoformat(), ctx.end.isoformat())
    chart = ctx.chart
    amounts = {k: chart[k].natural(v) for k, v in sums.items() if not chart[k].balance_sheet}
    rows = []

    def part(group, title, types, always=False):
        keys = _active_keys(ctx, amounts, types)
        inner, total = _tree_rows(ctx, keys, amounts)
        if inner or always:
            rows.append(section([cell(title), cell("")], inner,
                                [cell("Total " + title), cell(amount(total) if inner else "")], group))
        return total, bool(inner)

    def line(group, title, value):
        rows.append(section(None, None, [cell(title), cell(amount(value))], group))

    income, _ = part("Income", "Income", ["Income"], True)
    cogs, _ = part("COGS", "Cost of Goods Sold", ["Cost of Goods Sold"])
    line("GrossProfit", "Gross Profit", income - cogs)
    expenses, _ = part("Expenses", "Expenses", ["Expense"], True)
    line("NetOperatingIncome", "Net Operating Income", income - cogs - expenses)
    other_income, has_oi = part("OtherIncome", "Other Income", ["Other Income"])
    other_expenses, has_oe = part("OtherExpenses", "Other Expenses", ["Other Expense"])
    if has_oi or has_oe:
        line("NetOtherIncome", "Net Other Income", other_income - other_expenses)
    line("NetIncome", "Net Income", income - cogs - expenses + other_income - other_expenses)
    report = _report(ctx, "ProfitAndLoss", _TWO_COLUMNS, rows, [("AccountingStandard", "GAAP")])
    if not any(amounts.values()):
        report["Header"]["Option"][-1]["Value"] = "true"
    return report


def trial_balance(ctx):
    amounts, _ = ctx.as_of(ctx.end.isoformat())
    rows, debits, credits = [], 0, 0
    for key in ctx.ordered([k for k, v in amounts.items() if v]):
        a = ctx.chart[key]
        debit = a.natural(amounts[key])  # back to the debit sign
        if debit > 0:
            debits += debit
            rows.append(data_row([cell(a.fqn, a.id), cell(amount(debit)), cell("")]))
        else:
            credits -= debit
            rows.append(data_row([cell(a.fqn, a.id), cell(""), cell(amount(-debit))]))
    if rows:
        rows.append(section(None, None, [cell("TOTAL"), cell(amount(debits)), cell(amount(credits))], "GrandTotal"))
    columns = [column("", "Account", "account"), column("Debit", "Money", "debit"), column("Credit", "Money", "credit")]
    return _report(ctx, "TrialBalance", columns, rows, total_col=False)


# --- general ledger ------------------------------------------------------------------------------

GL_COLUMNS = {
    "tx_date": ("Date", "Date"), "txn_type": ("Transaction Type", "String"), "doc_num": ("Num", "String"),
    "name": ("Name", "String"), "memo": ("Memo/Description", "String"), "split_acc": ("Split", "String"),
    "subt_nat_amount": ("Amount", "Money"), "rbal_nat_amount": ("Balance", "Money"),
    "account_name": ("Account", "String"), "account_num": ("Account #", "String"),
    "chk_print_state": ("Check Printed", "String"), "create_by": ("Created By", "String"),
    "create_date": ("Create Date", "Date"), "cust_name": ("Customer", "String"), "emp_name": ("Employee", "String"),
    "inv_date": ("Invoice Date", "Date"), "is_adj": ("Adj", "String"), "is_ap_paid": ("A/P Paid", "String"),
    "is_ar_paid": ("A/R Paid", "String"), "is_cleared": ("Clr", "String"), "item_name": ("Product/Service", "String"),
    "last_mod_by": ("Last Modified By", "String"), "last_mod_date": ("Last Modified", "Date"),
    "quantity": ("Qty", "Number"), "rate": ("Rate", "Number"), "vend_name": ("Vendor", "String"),
    "net_amount": ("Taxable Amount", "Money"), "tax_amount": ("Tax Amount", "Money"),
    "tax_code": ("Tax Code", "String"), "klass_name": ("Class", "String"), "dept_name": ("Location", "String"),
    "debt_amt": ("Debit", "Money"), "credit_amt": ("Credit", "Money"), "nat_open_bal": ("Open Balance", "Money"),
}
GL_DEFAULT = ["tx_date", "txn_type", "doc_num", "name", "memo", "split_acc", "subt_nat_amount", "rbal_nat_amount"]
GL_ACCOUNT_TYPES = {t.replace(" ", "").lower(): t for t in TYPE_ORDER}


def _gl_cells(p, account, columns, natural, balance):
    txn = p.txn
    meta = txn.get("MetaData") or {}
    name_of = (lambda kind: cell(ledger.ref_name(p.name) or "", ledger.ref_id(p.name))
               if p.name is not None and p.name_type == kind else cell(""))
    values = {
        "tx_date": lambda: cell(p.date),
        "txn_type": lambda: cell(p.txn_type, txn.get("Id")),
        "doc_num": lambda: cell(txn.get("DocNumber") or ""),
        "name": lambda: cell(ledger.ref_name(p.name) or "", ledger.ref_id(p.name)) if p.name is not None
        else cell(""),
        "memo": lambda: cell(p.memo or txn.get("PrivateNote") or ""),
        "split_acc": lambda: cell(p.split or ""),
        "subt_nat_amount": lambda: cell(amount(natural)),
        "rbal_nat_amount": lambda: cell(amount(balance)),
        "account_name": lambda: cell(account.fqn, account.id),
        "account_num": lambda: cell(account.number or ""),
        "create_date": lambda: cell(str(meta.get("CreateTime") or "")),
        "last_mod_date": lambda: cell(str(meta.get("LastUpdatedTime") or "")),
        "cust_name": lambda: name_of("Customer"),
        "vend_name": lambda: name_of("Vendor"),
        "emp_name": lambda: name_of("Employee"),
        "item_name": lambda: cell(p.item or ""),
        "is_adj": lambda: cell("Yes" if txn.get("Adjustment") is True else "No"),
        "klass_name": lambda: cell(ledger.ref_name(txn.get("ClassRef")) or ""),
        "dept_name": lambda: cell(ledger.ref_name(txn.get("DepartmentRef")) or ""),
        "debt_amt": lambda: cell(amount(p.amount) if p.amount > 0 else ""),
        "credit_amt": lambda: cell(amount(-p.amount) if p.amount < 0 else ""),
        "nat_open_bal": lambda: cell(amount(ledger.cents(txn.get("Balance"))) if "Balance" in txn else ""),
    }
    return [values.get(c, lambda: cell(""))() for c in columns]


def general_ledger(ctx):
    columns = [c.strip() for c in (ctx.params.get("columns") or "").split(",") if c.strip() in GL_COLUMNS]
    columns = columns or GL_DEFAULT
    wanted_types = None
    types_text = ctx.params.get("account_type") or ctx.params.get("source_account_type")
    if types_text:
        wanted_types = set()
        for t in types_text.split(","):
            if t.strip().lower() not in GL_ACCOUNT_TYPES:
                raise invalid("account_type", t)
            wanted_types.add(GL_ACCOUNT_TYPES[t.strip().lower()])
    wanted_ids = set(ctx.params["account"].split(",")) if ctx.params.get("account") else None
    chart = ctx.chart
    start, end = ctx.start.isoformat(), ctx.end.isoformat()
    fy = ctx.fy_start(ctx.start)
    postings = ctx.postings()
    before = ctx.sums(postings, end=(ctx.start - datetime.timedelta(days=1)).isoformat())
    year_before = ctx.sums(postings, start=fy, end=(ctx.start - datetime.timedelta(days=1)).isoformat())
    moves = collections.defaultdict(list)
    for p in postings:
        if start <= p.date <= end:
            moves[p.account].append(p)

    def beginning(key):
        a = chart[key]
        return a.natural(before[key] if a.balance_sheet else year_before[key])

    def chosen(key):
        a = chart[key]
        return (wanted_types is None or a.type in wanted_types) and (wanted_ids is None or a.id in wanted_ids)

    keys = {k for k in chart.accounts if chosen(k) and (moves.get(k) or beginning(k))}
    for k in list(keys):
        parent = chart[k].parent
        while parent in chart.accounts and parent not in keys:
            keys.add(parent)
            parent = chart[parent].parent
    kids = chart.children()
    money_col = "subt_nat_amount" if "subt_nat_amount" in columns else None
    blank = [cell("") for _ in columns]

    def account_section(key):
        a = chart[key]
        balance = beginning(key)
        rows = []
        if balance:
            begin = list(blank)
            begin[0] = cell("Beginning Balance")
            if "rbal_nat_amount" in columns:
                begin[columns.index("rbal_nat_amount")] = cell(amount(balance))
            rows.append(data_row(begin))
        total = 0
        for p in sorted(moves.get(key, []), key=lambda q: (q.date, q.txn_type, str(q.txn.get("DocNumber") or ""))):
            natural = a.natural(p.amount)
            balance += natural
            total += natural
            rows.append(data_row(_gl_cells(p, a, columns, natural, balance)))
        subs = [k for k in kids.get(key, []) if k in keys]
        label = "Total for %s" % a.name
        for k in ctx.ordered(subs):
            row, sub_total = account_section(k)
            rows.append(row)
            total += sub_total
        if subs:
            label += " with sub-accounts"
        summary = list(blank)
        summary[0] = cell(label)
        if money_col:
            summary[columns.index(money_col)] = cell(amount(total))
        head = list(blank)
        head[0] = cell(a.name, a.id)
        return section(head, rows, summary), total

    rows = [account_section(k)[0] for k in ctx.ordered([k for k in keys if chart[k].parent not in keys])]
    cols = [column(GL_COLUMNS[c][0], GL_COLUMNS[c][1], c) for c in columns]
    return _report(ctx, "GeneralLedger", cols, rows, total_col=False)


# --- aging -----------------------------------------------------------------------------------

_AGING_TITLES = ["Current", "1 - 30", "31 - 60", "61 - 90", "91 and over", "Total"]
_AGED = {
    # report: (name type, documents that are owed, documents that are credits, payments and what they settle)
    "AgedReceivables": ("Customer", "CustomerRef", "Invoice", "CreditMemo", "Payment"),
    "AgedPayables": ("Vendor", "VendorRef", "Bill", "VendorCredit", "BillPayment"),
}


def _bucket(days):
    if days <= 0:
        return 0
    return min(4, (days - 1) // 30 + 1)


def aged(ctx, name):
    name_type, ref_member, owed, credit, payment = _AGED[name]
    company = ctx.company
    report_date = ctx.params.get("report_date")
    try:
        as_of = dates.parse_date("report_date", report_date) if report_date else ctx.end
    except dates.PeriodError as e:
        raise invalid(e.name, e.value) from None
    method = ctx.params.get("aging_method") or "Report_Date"
    if method not in ("Report_Date", "Current"):
        raise invalid("aging_method", method)
    aged_on = ctx.today if method == "Current" else as_of
    cutoff = as_of.isoformat()
    applied = collections.Counter()
    items = []  # (name ref, due date, open amount)
    for pay in company.records(payment):
        if str(pay.get("TxnDate") or "") > cutoff:
            continue
        settled = 0
        for line in pay.get("Line") or []:
            for link in line.get("LinkedTxn") or []:
                kind = link.get("TxnType")
                if kind in (owed, credit):
                    applied[(kind, str(link.get("TxnId")))] += ledger.cents(line.get("Amount"))
                    settled += ledger.cents(line.get("Amount")) * (1 if kind == owed else -1)
        open_credit = ledger.cents(pay.get("TotalAmt")) - settled
        if open_credit:
            items.append((pay.get(ref_member), pay.get("TxnDate"), -open_credit))
    for kind, sign in ((owed, 1), (credit, -1)):
        for doc in company.records(kind):
            if str(doc.get("TxnDate") or "") > cutoff:
                continue
            left = ledger.cents(doc.get("TotalAmt")) - applied[(kind, str(doc.get("Id")))]
            if left:
                due = doc.get("DueDate") if kind == owed else None
                items.append((doc.get(ref_member), due or doc.get("TxnDate"), sign * left))
    names = {str(r.get("Id")): r for r in company.records(name_type)}
    wanted = ctx.filters.get(name_type.lower())
    per_name = collections.defaultdict(lambda: [0] * 5)
    for ref, due, value in items:
        rid = ledger.ref_id(ref)
        if wanted is not None and rid not in wanted:
            continue
        due_day = ledger.day(due) or as_of
        per_name[rid][_bucket((aged_on - due_day).days)] += value
    label = (lambda rid: (names[rid].get("DisplayName") or "") if rid in names else "")
    order = sorted((rid for rid, b in per_name.items() if any(b)), key=lambda rid: label(rid).lower(),
                   reverse=ctx.params.get("sort_order") == "descend")
    rows, totals = [], [0] * 5
    for rid in order:
        buckets = per_name[rid]
        totals = [t + b for t, b in zip(totals, buckets)]
        rows.append(data_row([cell(label(rid), rid)] + [money(b) for b in buckets] + [money(sum(buckets))]))
    if rows:
        rows.append(section(None, None, [cell("TOTAL")] + [cell(amount(t)) for t in totals + [sum(totals)]],
                            "GrandTotal"))
    columns = [column("", name_type)] + [column(t, "Money") for t in _AGING_TITLES]
    return _report(ctx, name, columns, rows, [("report_date", cutoff)], total_col=False)


REPORTS = {"TrialBalance": trial_balance, "BalanceSheet": balance_sheet, "ProfitAndLoss": profit_and_loss,
           "GeneralLedger": general_ledger, "AgedReceivables": lambda ctx: aged(ctx, "AgedReceivables"),
           "AgedPayables": lambda ctx: aged(ctx, "AgedPayables")}
_BY_LOWER = {k.lower(): k for k in REPORTS}


def report_name(text):
    """The report's own name for a path segment in any case, or None."""
    return _BY_LOWER.get((text or "").lower())


def run(company, name, params, now=None):
    """The report tree; raises ReportError with the service's fault for bad parameters."""
    with company.lock:
        ctx = Context(company, params, time.time() if now is None else now)
        return REPORTS[name](ctx)


# --- the two forms ----------------------------------------------------------------------------

def to_json(report):
    return json.dumps(report, ensure_ascii=False, separators=(",", ":"))


def _xml_cols(tag, cols, pad, out):
    out.append("%s<%s>" % (pad, tag))
    for c in cols:
        attrs = ' value="%s"' % xml_attr(c["value"])
        if "id" in c:
            attrs += ' id="%s"' % xml_attr(c["id"])
        out.append("%s  <ColData%s/>" % (pad, attrs))
    out.append("%s</%s>" % (pad, tag))


def _xml_rows(rows, depth, out):
    pad = "  " * depth
    if not rows:
        out.append("%s<Rows/>" % pad)
        return
    out.append("%s<Rows>" % pad)
    for row in rows:
        attrs = ' type="%s"' % row["type"]
        if row.get("group"):
            attrs += ' group="%s"' % xml_attr(row["group"])
        inner = pad + "    "
        out.append("%s  <Row%s>" % (pad, attrs))
        if "ColData" in row:
            for c in row["ColData"]:
                a = ' value="%s"' % xml_attr(c["value"])
                if "id" in c:
                    a += ' id="%s"' % xml_attr(c["id"])
                out.append("%s<ColData%s/>" % (inner, a))
        if "Header" in row:
            _xml_cols("Header", row["Header"]["ColData"], inner, out)
        if "Rows" in row:
            _xml_rows(row["Rows"].get("Row", []), depth + 2, out)
        if "Summary" in row:
            _xml_cols("Summary", row["Summary"]["ColData"], inner, out)
        out.append("%s  </Row>" % pad)
    out.append("%s</Rows>" % pad)


def _xml_text_element(tag, value, pad):
    return "%s<%s>%s</%s>" % (pad, tag, xml_text(value), tag) if value != "" else "%s<%s/>" % (pad, tag)


def to_xml(report):
    out = [XML_PROLOG + '<Report xmlns="%s">' % FINANCE_NS, "  <Header>"]
    for k, v in report["Header"].items():
        if k == "Option":
            for o in v:
                out += ["    <Option>", _xml_text_element("Name", o["Name"], "      "),
                        _xml_text_element("Value", o["Value"], "      "), "    </Option>"]
        else:
            out.append(_xml_text_element(k, v, "    "))
    out += ["  </Header>", "  <Columns>"]
    for col in report["Columns"]["Column"]:
        out += ["    <Column>", _xml_text_element("ColTitle", col["ColTitle"], "      "),
                _xml_text_element("ColType", col["ColType"], "      ")]
        for m in col.get("MetaData", []):
            out += ["      <MetaData>", _xml_text_element("Name", m["Name"], "        "),
                    _xml_text_element("Value", m["Value"], "        "), "      </MetaData>"]
        out.append("    </Column>")
    out.append("  </Columns>")
    _xml_rows(report["Rows"].get("Row", []), 1, out)
    out.append("</Report>")
    return "\n".join(out)
