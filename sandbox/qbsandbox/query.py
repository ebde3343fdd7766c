"""The part of the service's query language the sandbox understands.

  select * from Entity [where Active = true|false | where Active in (true,false)]
         [STARTPOSITION n] [MAXRESULTS m]
  select count(*) from Entity [where ...]

Keywords in any case; STARTPOSITION and MAXRESULTS in either order.
Errors are raised as QueryError carrying the service's fault.
"""

import re

from . import responses

MAX_QUERY_LENGTH = 8000
MAX_RESULTS_LIMIT = 1000
DEFAULT_MAX_RESULTS = 100

_TOKEN = re.compile(r"\s*(\*|\(|\)|,|=|'(?:[^']|'')*'|-?\d+(?:\.\d+)?|[A-Za-z_][A-Za-z0-9_.]*|\S)")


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
        field = p.take()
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
