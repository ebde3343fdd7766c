"""The change feed: the records of the asked types changed since a time, deleted ones as
tombstones, within the service's look-back window and object limit."""

import json

from . import responses
from .clock import parse_time
from .company import render_record
from .query import _epoch

LOOK_BACK_DAYS = 30
MAX_OBJECTS = 1000
# The service's change feed leaves these out.
UNSUPPORTED = {"JournalCode", "TaxAgency", "TimeActivity", "TaxCode", "TaxRate"}
_UPDATED = ("MetaData", "LastUpdatedTime")


class CdcError(Exception):
    def __init__(self, fault):
        super().__init__(fault.detail)
        self.fault = fault


def _fault(detail):
    return CdcError(responses.Fault(400, "ValidationFault", "4001", "Invalid query", detail))


def parse(entities_param, since_param, names, now):
    """([entity, ...], since epoch) or CdcError."""
    if not entities_param:
        raise _fault("Required parameter entities is missing in the request")
    if not since_param:
        raise _fault("Required parameter changedSince is missing in the request")
    entities = []
    for name in entities_param.split(","):
        canonical = names.get(name.strip().lower())
        if canonical is None or canonical in UNSUPPORTED:
            raise _fault("Change data capture is not supported for entity %s" % name.strip())
        if canonical not in entities:
            entities.append(canonical)
    try:
        since = parse_time(since_param)
    except ValueError:
        raise _fault("changedSince %s is not an ISO 8601 date or date-time" % since_param)
    if since < now - LOOK_BACK_DAYS * 86400:
        raise _fault("changedSince must be within the last %d days" % LOOK_BACK_DAYS)
    return entities, since


def changes(company, entities, since):
    """[(entity, [(record, deleted)])], oldest change first per type, at most MAX_OBJECTS in all."""
    out = []
    left = MAX_OBJECTS
    for entity in entities:
        found = [(rec, False) for rec in company.records(entity) if (_epoch(rec, _UPDATED) or 0) > since]
        found += [(rec, True) for rec in company.tombstones(entity) if (_epoch(rec, _UPDATED) or 0) > since]
        found.sort(key=lambda item: _epoch(item[0], _UPDATED) or 0)
        out.append((entity, found[:max(0, left)]))
        left -= len(out[-1][1])
    return out


def _tombstone(entity, rec, fmt):
    if fmt == "json":
        return '{"domain":"QBO","status":"Deleted","Id":%s,"MetaData":%s}' % (
            json.dumps(rec["Id"]), json.dumps(rec.get("MetaData") or {}, ensure_ascii=False))
    meta = rec.get("MetaData") or {}
    inner = "".join("\n        <%s>%s</%s>" % (k, v, k) for k, v in meta.items())
    return ('      <%s domain="QBO" status="Deleted">\n        <Id>%s</Id>\n        <MetaData>%s\n        </MetaData>'
            '\n      </%s>' % (entity, rec["Id"], inner.replace("\n        <", "\n          <"), entity))


def answer(found, fmt, with_urls):
    """The body of the change feed's answer; `with_urls(entity, text)` signs attachment links."""
    parts = []
    for entity, items in found:
        frags = [_tombstone(entity, rec, fmt) if deleted else render_record(entity, rec, fmt, 3)
                 for rec, deleted in items]
        text = ",".join(frags) if fmt == "json" else "\n".join(frags)
        text = with_urls(entity, text)
        if fmt == "json":
            parts.append('{"%s":[%s],"startPosition":1,"maxResults":%d}' % (entity, text, len(items))
                         if items else "{}")
        elif items:
            parts.append('    <QueryResponse startPosition="1" maxResults="%d">\n%s\n    </QueryResponse>'
                         % (len(items), text))
        else:
            parts.append("    <QueryResponse/>")
    if fmt == "json":
        return responses.intuit_json("CDCResponse", '[{"QueryResponse":[%s]}]' % ",".join(parts))
    return responses.intuit_xml("  <CDCResponse>\n%s\n  </CDCResponse>" % "\n".join(parts))
