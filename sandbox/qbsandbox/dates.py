"""Report periods: explicit dates and the service's named date ranges (date_macro)."""

import datetime

_MONTHS = ["january", "february", "march", "april", "may", "june", "july", "august", "september",
           "october", "november", "december"]


class PeriodError(Exception):
    def __init__(self, name, value):
        super().__init__("%s=%s" % (name, value))
        self.name = name
        self.value = value


def parse_date(name, text):
    try:
        if len(text) != 10:
            raise ValueError(text)
        return datetime.date.fromisoformat(text)
    except ValueError:
        raise PeriodError(name, text) from None


def fiscal_start_month(company):
    info = company.records("CompanyInfo")
    month = (info[0].get("FiscalYearStartMonth") or "January").lower() if info else "january"
    return _MONTHS.index(month) + 1 if month in _MONTHS else 1


def _add_months(d, n):
    m = d.month - 1 + n
    return datetime.date(d.year + m // 12, m % 12 + 1, 1)


def _month_end(first):
    return _add_months(first, 1) - datetime.timedelta(days=1)


def _same_day(first, d):
    """The day of d's month-day within the month that begins at first (clipped to its end)."""
    return min(first.replace(day=1) + datetime.timedelta(days=d.day - 1), _month_end(first))


def fiscal_year_start(d, start_month):
    year = d.year if d.month >= start_month else d.year - 1
    return datetime.date(year, start_month, 1)


def _quarter_start(d, start_month):
    fy = fiscal_year_start(d, start_month)
    months = (d.year - fy.year) * 12 + d.month - fy.month
    return _add_months(fy, months - months % 3)


def macro_range(macro, today, start_month):
    """(start, end) of a named range, or None for a name the service does not list."""
    m = " ".join(macro.lower().split())
    week = today - datetime.timedelta(days=(today.weekday() + 1) % 7)  # weeks begin on Sunday
    month = today.replace(day=1)
    quarter = _quarter_start(today, start_month)
    year = fiscal_year_start(today, start_month)
    days = datetime.timedelta
    ranges = {
        "today": (today, today),
        "yesterday": (today - days(1), today - days(1)),
        "this week": (week, week + days(6)),
        "last week": (week - days(7), week - days(1)),
        "this week-to-date": (week, today),
        "last week-to-date": (week - days(7), today - days(7)),
        "next week": (week + days(7), week + days(13)),
        "next 4 weeks": (week + days(7), week + days(34)),
        "this month": (month, _month_end(month)),
        "last month": (_add_months(month, -1), month - days(1)),
        "this month-to-date": (month, today),
        "last month-to-date": (_add_months(month, -1), _same_day(_add_months(month, -1), today)),
        "next month": (_add_months(month, 1), _month_end(_add_months(month, 1))),
        "this fiscal quarter": (quarter, _add_months(quarter, 3) - days(1)),
        "last fiscal quarter": (_add_months(quarter, -3), quarter - days(1)),
        "this fiscal quarter-to-date": (quarter, today),
        "last fiscal quarter-to-date": (_add_months(quarter, -3),
                                        _same_day(_add_months(today.replace(day=1), -3), today)),
        "next fiscal quarter": (_add_months(quarter, 3), _add_months(quarter, 6) - days(1)),
        "this fiscal year": (year, _add_months(year, 12) - days(1)),
        "last fiscal year": (_add_months(year, -12), year - days(1)),
        "this fiscal year-to-date": (year, today),
        "last fiscal year-to-date": (_add_months(year, -12),
                                     _same_day(_add_months(today.replace(day=1), -12), today)),
        "next fiscal year": (_add_months(year, 12), _add_months(year, 24) - days(1)),
    }
    return ranges.get(m)


DEFAULT_MACRO = "This Fiscal Year-to-date"


def period(params, today, start_month):
    """(start, end, macro): the dates asked for, a missing one taken from the named range
    (`date_macro`, by default this fiscal year to date); macro is set when one was used."""
    macro = params.get("date_macro")
    start_text, end_text = params.get("start_date"), params.get("end_date")
    start = parse_date("start_date", start_text) if start_text else None
    end = parse_date("end_date", end_text) if end_text else None
    used = None
    if start is None and end is None or macro:
        used = macro or DEFAULT_MACRO
        found = macro_range(used, today, start_month)
        if found is None:
            raise PeriodError("date_macro", macro)
        start = start or found[0]
        end = end or found[1]
    elif start is None:
        # Only an end: the fiscal year up to it.
        start = fiscal_year_start(end, start_month)
    elif end is None:
        # Only a start: up to today, or to the end of that fiscal year when it lies ahead.
        year_end = _add_months(fiscal_year_start(start, start_month), 12) - datetime.timedelta(days=1)
        end = today if today >= start else year_end
    if start > end:
        raise PeriodError("start_date", start_text or start.isoformat())
    return start, end, used
