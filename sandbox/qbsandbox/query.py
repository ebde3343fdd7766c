"""The part of the service's query language the sandbox understands.

  select * from Entity [where CONDITION [and CONDITION]...] [ORDERBY FIELD [ASC|DESC]]
         [STARTPOSITION n] [MAXRESULTS m]
  select count(*) from Entity [where ...]

  CONDITION: Active = true|false | Active in (true,false)
           | MetaData.LastUpdatedTime|MetaData.CreateTime  > >= < <= =  '<ISO 8601 time>'

Keywords in any case; STARTPOSITION and MAXRESULTS in either order.
Errors are raised as QueryError carrying the service's fault.
"""

import re

from . import responses
from .clock import parse_time

MAX_QUERY_LENGTH = 8000
MAX_RESULTS_LIMIT = 1000
DEFAULT_MAX_RESULTS = 100

_TOKEN = re.compile(r"\s*(\*|\(|\)|,|>=|<=|=|>|<|'(?:[^']|'')*'|-?\d+(?:\.\d+)?|[A-Za-z_][A-Za-z0-9_.]*|\S)")
TIME_FIELDS = {"metadata.lastupdatedtime": ("MetaData", "LastUpdatedTime"),
               "metadata.createtime": ("MetaData", "CreateTime")}
_COMPARE = {">": lambda a, b: a > b, ">=": lambda a, b: a >= b, "<": lambda a, b: a < b,
            "<=": lambda a, b: a <= b, "=": lambda a, b: a == b}


class QueryError(Exception):
    def __init__(self, fault):
        super().__init__(fault.detail)
        self.fault = fault


class Query:
    def __init__(self):
        self.count = False
        self.entity = ""
        self.active = None  # None: only active records; a set of accepted values otherwise
        self.start = 1
        self.max = DEFAULT_MAX_RESULTS
        self.times = []  # [(member path, operator, epoch seconds)]
        self.order = None  # (member path, descending)


def _tokenise(text):
    tokens = []
    pos = 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            break  # trailing white space
        tokens.append((m.group(1), m.start(1)))
        pos = m.end()
    return tokens


class _Parser:
    def __init__(self, text):
        self.text = text
        self.tokens = _tokenise(text)
        self.i = 0

    def peek(self):
        return self.tokens[self.i][0] if self.i < len(self.tokens) else None

    def fail(self):
        if self.i < len(self.tokens):
            tok, at = self.tokens[self.i]
            raise QueryError(responses.parser_fault(
                'Encountered " "%s "" at line 1, column %d.' % (tok, at + 1)))
        raise QueryError(responses.parser_fault(
            'Encountered "<EOF>" at line 1, column %d.' % (len(self.text.rstrip()) + 1)))

    def take(self):
        tok = self.peek()
        if tok is None:
            self.fail()
        self.i += 1
        return tok

    def keyword(self, word):
        tok = self.peek()
        if tok is None or tok.lower() != word:
            self.fail()
        self.i += 1

    def is_keyword(self, word):
        tok = self.peek()
        return tok is not None and tok.lower() == word

    def integer(self):
        tok = self.peek()
        if tok is None or not re.fullmatch(r"-?\d+", tok):
            self.fail()
        self.i += 1
        return int(tok)

    def boolean(self):
        tok = self.peek()
        if tok is None or tok.lower() not in ("true", "false"):
            self.fail()
        self.i += 1
        return tok.lower() == "true"


def parse(text, entities):
    """Parse `text`; `entities` maps lower-case names to canonical entity names."""
    if len(text) > MAX_QUERY_LENGTH:
        raise QueryError(responses.parser_fault("Query is too long: %d characters, at most %d are allowed."
                                                % (len(text), MAX_QUERY_LENGTH)))
    p = _Parser(text)
    q = Query()
    p.keyword("select")
    if p.peek() == "*":
        p.take()
    elif p.is_keyword("count"):
        p.take()
        if p.take() != "(" or p.take() != "*" or p.take() != ")":
            p.i -= 1
            p.fail()
        q.count = True
    else:
        p.fail()
    p.keyword("from")
    name = p.take()
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        p.i -= 1
        p.fail()
    canonical = entities.get(name.lower())
    if canonical is None:
        raise QueryError(responses.validation_fault("invalid context declaration: %s" % name))
    q.entity = canonical
    if p.is_keyword("where"):
        p.take()
        _condition(p, q)
        while p.is_keyword("and"):
            p.take()
            _condition(p, q)
    if p.is_keyword("orderby") or p.is_keyword("order"):
        if p.take().lower() == "order":
            p.keyword("by")
        field = p.take()
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.]*", field):
            p.i -= 1
            p.fail()
        desc = False
        if p.is_keyword("asc") or p.is_keyword("desc"):
            desc = p.take().lower() == "desc"
        q.order = (tuple(field.split(".")), desc)
    seen = set()
    while p.peek() is not None:
        word = p.peek().lower()
        if word not in ("startposition", "maxresults") or word in seen:
            p.fail()
        p.take()
        seen.add(word)
        value = p.integer()
        if word == "startposition":
            q.start = value
        else:
            q.max = value
    for value in (q.start, q.max):
        if value < 1:
            raise QueryError(responses.validation_fault("value %d is too small. Min allowed value is 1" % value))
    if q.max > MAX_RESULTS_LIMIT:
        raise QueryError(responses.validation_fault(
            "value %d is too large. Max allowed value is %d" % (q.max, MAX_RESULTS_LIMIT)))
    return q


def _condition(p, q):
    field = p.take()
    if field.lower() in TIME_FIELDS:
        op = p.take()
        if op not in _COMPARE:
            p.i -= 1
            p.fail()
        value = p.take()
        if not (value.startswith("'") and value.endswith("'")):
            p.i -= 1
            p.fail()
        try:
            when = parse_time(value[1:-1].replace("''", "'"))
        except ValueError:
            raise QueryError(responses.validation_fault("invalid date-time value %s" % value))
        q.times.append((TIME_FIELDS[field.lower()], op, when))
        return
    if field.lower() != "active":
        raise QueryError(responses.validation_fault("property '%s' is not queryable" % field))
    if p.peek() == "=":
        p.take()
        q.active = {p.boolean()}
    elif p.is_keyword("in"):
        p.take()
        if p.take() != "(":
            p.i -= 1
            p.fail()
        values = {p.boolean()}
        while p.peek() == ",":
            p.take()
            values.add(p.boolean())
        if p.take() != ")":
            p.i -= 1
            p.fail()
        q.active = values
    else:
        p.fail()


def _member(rec, path):
    for part in path:
        if not isinstance(rec, dict):
            return None
        rec = rec.get(part)
    return rec


def _epoch(rec, path):
    text = _member(rec, path)
    try:
        return parse_time(text) if isinstance(text, str) else None
    except ValueError:
        return None


def _sort_key(value):
    if value is None:
        return (0, 0, "")
    if isinstance(value, bool):
        return (1, int(value), "")
    if isinstance(value, (int, float)):
        return (1, value, "")
    cents = getattr(value, "cents", None)
    if cents is not None:
        return (1, cents / 100.0, "")
    text = str(getattr(value, "value", value))
    try:
        return (1, float(text), "") if re.fullmatch(r"-?\d+(\.\d+)?", text) else (2, 0, text.lower())
    except ValueError:
        return (2, 0, text.lower())


def narrow(records, indexes, q):
    """The `indexes` of `records` that pass the time conditions, in the ORDERBY order."""
    for path, op, when in q.times:
        test = _COMPARE[op]
        indexes = [i for i in indexes if (lambda t: t is not None and test(t, when))(_epoch(records[i], path))]
    if q.order is not None:
        path, desc = q.order
        if path[0] == "MetaData":
            key = lambda i: (0, _epoch(records[i], path) or 0, "")  # noqa: E731
        else:
            key = lambda i: _sort_key(_member(records[i], path))  # noqa: E731
        indexes = sorted(indexes, key=key, reverse=desc)
    return indexes
