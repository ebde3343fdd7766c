"""Request bodies of writes (JSON or XML) and the record part of a write's answer."""

import json

from . import faults, model
from .company import render_record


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
