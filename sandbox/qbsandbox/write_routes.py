"""The data API's write requests: create, update, delete and void of one record (the service's
paths and bodies), with the `requestid` the service uses to answer a repeated request once."""

import json

from . import faults, model, responses
from .company import render_record
from .writes import Writer

JSON_TYPE = "application/json;charset=utf-8"
XML_TYPE = "application/xml;charset=utf-8"


def parse_body(text, ctype, entity=None):
    """The object a write request carries; WriteError when it is neither JSON nor XML."""
    if "xml" in (ctype or "").lower():
        try:
            root, obj = model.from_xml(text)
        except ValueError as e:
            raise faults.bad_body("Property Name:%s specified is unsupported or invalid" % e)
        if entity is not None and root != entity and root != "IntuitBatchRequest":
            raise faults.bad_body("Property Name:%s specified is unsupported or invalid" % root)
        return obj
    try:
        obj = json.loads(text)
    except ValueError as e:
        raise faults.bad_body("Property Name:%s specified is unsupported or invalid" % e)
    if not isinstance(obj, dict):
        raise faults.bad_body("Property Name:%s specified is unsupported or invalid" % type(obj).__name__)
    return obj


def record_answer(entity, rec, deleted, fmt):
    """The inner part of a write's answer: the record, or the service's note of a deletion."""
    if deleted:
        if fmt == "json":
            return '{"status":"Deleted","domain":"QBO","Id":%s}' % json.dumps(rec["Id"])
        return '  <%s domain="QBO" status="Deleted">\n    <Id>%s</Id>\n  </%s>' % (entity, rec["Id"], entity)
    return render_record(entity, rec, fmt, 1)


class WriteHandlers:
    """Mixed into the request handler."""

    def operation(self):
        op = (self.first_param("operation") or "").lower()
        if self.first_param("include") == "void" or op == "void":
            return "void"
        return op or None

    def write(self, company, entity, fmt):
        request_id = self.first_param("requestid")
        if request_id:
            kept = self.app.db.reply(company.realm, request_id)
            if kept is not None:
                status, body, kept_fmt = kept
                return self.respond(status, body, JSON_TYPE if kept_fmt == "json" else XML_TYPE)
        self.app.usage.count(company.realm, "writes")
        try:
            body = parse_body(self.body, self.headers.get("Content-Type"), entity)
            rec, deleted = Writer(company, self.app_name).write(entity, body, self.operation())
            inner = self.with_urls(company, entity, record_answer(entity, rec, deleted, fmt), fmt)
            status = 200
            text = responses.intuit_json(entity, inner) if fmt == "json" else responses.intuit_xml(inner)
        except faults.WriteError as e:
            status = e.fault.status
            text = e.fault.json() if fmt == "json" else e.fault.xml()
        if request_id:
            self.app.db.keep_reply(company.realm, request_id, status, text, fmt)
        self.respond(status, text, JSON_TYPE if fmt == "json" else XML_TYPE)
