"""Batch requests: up to the service's number of items, run one after the other, each answered
on its own (a record, a query page or a fault) under its bId."""

import json
import threading
import time

from . import faults, responses
from .company import ACTIVE_FILTERED, SINGLE_RECORD
from .query import QueryError, narrow, parse
from .bodies import record_answer
from .writes import Writer

MAX_ITEMS = 30
PER_MINUTE = 40  # batch requests a minute per company


class BatchLimiter:
    def __init__(self):
        self.lock = threading.Lock()
        self.times = {}

    def allow(self, realm, now=None):
        now = time.time() if now is None else now
        with self.lock:
            recent = [t for t in self.times.get(realm, []) if t > now - 60]
            if len(recent) >= PER_MINUTE:
                self.times[realm] = recent
                return False
            recent.append(now)
            self.times[realm] = recent
            return True


def _fault_json(fault):
    return {"Fault": {"Error": [{"Message": fault.message, "Detail": fault.detail, "code": fault.code}],
                      "type": fault.type}}


def _query_item(company, text, names):
    q = parse(text, names)
    if q.active is not None and q.entity not in ACTIVE_FILTERED:
        raise QueryError(responses.validation_fault("property 'Active' is not queryable"))
    selected = narrow(company.records(q.entity), company.selected(q.entity, q.active), q)
    if q.count:
        return '{"totalCount":%d}' % len(selected)
    page = selected[q.start - 1: q.start - 1 + q.max]
    if not page:
        return "{}"
    frags = [company.fragment(q.entity, i, "json") for i in page]
    tail = ',"startPosition":%d' % q.start if q.entity not in SINGLE_RECORD else ""
    return '{"%s":[%s]%s,"maxResults":%d}' % (q.entity, ",".join(frags), tail, len(frags))


def run(company, body, names, app_name, usage, with_urls):
    """The answer's JSON text, or raises WriteError for a request refused whole."""
    items = body.get("BatchItemRequest")
    if not isinstance(items, list) or not items:
        raise faults.missing("BatchItemRequest")
    if len(items) > MAX_ITEMS:
        raise faults.batch_limit(MAX_ITEMS)
    # An item does not see what an earlier item of the same batch created.
    writer = Writer(company, app_name, invisible=set())
    out = []
    for item in items:
        if not isinstance(item, dict):
            raise faults.bad_body("Property Name:BatchItemRequest specified is unsupported or invalid")
        bid = json.dumps(str(item.get("bId", "")))
        try:
            if "Query" in item:
                usage.count(company.realm, "reads")
                out.append('{"QueryResponse":%s,"bId":%s}' % (_query_item(company, str(item["Query"]), names), bid))
                continue
            usage.count(company.realm, "writes")
            members = [k for k in item if k not in ("bId", "operation", "optionsData")]
            entity = names.get(members[0].lower()) if len(members) == 1 else None
            if entity is None:
                raise faults.bad_body("Property Name:%s specified is unsupported or invalid"
                                      % (",".join(members) or "(no record)"))
            op = str(item.get("operation") or "create").lower()
            if item.get("optionsData") == "void":
                op = "void"
            if op not in ("create", "update", "delete", "void"):
                raise faults.unsupported(op, entity)
            rec, deleted = writer.write(entity, item[members[0]], None if op in ("create", "update") else op)
            writer.invisible.update(writer.created)
            inner = with_urls(entity, record_answer(entity, rec, deleted, "json"))
            out.append('{"%s":%s,"bId":%s}' % (entity, inner, bid))
        except faults.WriteError as e:
            out.append('{"Fault":%s,"bId":%s}' % (json.dumps(_fault_json(e.fault)["Fault"], ensure_ascii=False), bid))
        except QueryError as e:
            out.append('{"Fault":%s,"bId":%s}' % (json.dumps(_fault_json(e.fault)["Fault"], ensure_ascii=False), bid))
    return responses.intuit_json("BatchItemResponse", "[" + ",".join(out) + "]")
