"""Rendering of records into the service's XML and JSON forms.

A record is an ordered dict. Values are str, bool, int, float, Money, Ref,
nested dicts and lists (a list becomes repeated elements in XML and an array
in JSON). None values are left out. Keys starting with "@" are XML-only
attributes of the element that holds them (JSON has no counterpart).
"""

import json
from json.encoder import encode_basestring as _json_str  # C speed-up, UTF-8 kept as is

FINANCE_NS = "http://schema.intuit.com/finance/v3"
XML_PROLOG = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


class Money:
    """An amount in cents: "50.00" in XML, 50.0 in JSON, as the service writes them."""

    __slots__ = ("cents",)

    def __init__(self, cents):
        self.cents = int(cents)

    @classmethod
    def of(cls, value):
        return cls(round(value * 100))

    def xml(self):
        sign = "-" if self.cents < 0 else ""
        c = abs(self.cents)
        return "%s%d.%02d" % (sign, c // 100, c % 100)

    def json(self):
        # Shortest text that reads back to the same double, like the service's
        # JSON writer (639.0, 337.5, 123456789.87).
        return repr(self.cents / 100)

    def __add__(self, other):
        return Money(self.cents + other.cents)

    def __sub__(self, other):
        return Money(self.cents - other.cents)


class Ref:
    """A reference: <CustomerRef name="Amy">12</CustomerRef> / {"value":"12","name":"Amy"}."""

    __slots__ = ("value", "name", "type")

    def __init__(self, value, name=None, type=None):
        self.value = str(value)
        self.name = name
        self.type = type


_XML_TEXT = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "&#xD;"})
_XML_ATTR = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;",
                           "\r": "&#xD;", "\n": "&#xA;", "\t": "&#x9;"})


def xml_text(s):
    # A carriage return is written as a character reference so that CR LF in
    # stored text survives an XML parser's line-end normalisation.
    return s.translate(_XML_TEXT)


def xml_attr(s):
    return s.translate(_XML_ATTR)


def _scalar_xml(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, Money):
        return v.xml()
    if isinstance(v, float):
        return repr(v)
    if isinstance(v, int):
        return str(v)
    return xml_text(v)


def _scalar_json(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, Money):
        return v.json()
    if isinstance(v, (int, float)):
        return repr(v)
    return _json_str(v)


def xml_element(tag, value, out, attrs=""):
    """Append the XML of `value` as element(s) named `tag` to the list `out`."""
    if value is None:
        return
    if isinstance(value, list):
        for item in value:
            xml_element(tag, item, out)
        return
    if isinstance(value, Ref):
        a = attrs
        if value.name is not None:
            a += ' name="%s"' % xml_attr(value.name)
        if value.type is not None:
            a += ' type="%s"' % xml_attr(value.type)
        out.append("<%s%s>%s</%s>" % (tag, a, xml_text(value.value), tag))
        return
    if isinstance(value, dict):
        a = attrs
        for k, v in value.items():
            if k.startswith("@"):
                a += ' %s="%s"' % (k[1:], xml_attr(str(v)))
        start = len(out)
        out.append(None)  # placeholder for the start tag
        for k, v in value.items():
            if not k.startswith("@"):
                xml_element(k, v, out)
        if len(out) == start + 1:
            out[start] = "<%s%s/>" % (tag, a)
        else:
            out[start] = "<%s%s>" % (tag, a)
            out.append("</%s>" % tag)
        return
    out.append("<%s%s>%s</%s>" % (tag, attrs, _scalar_xml(value), tag))


def json_value(value):
    if isinstance(value, dict):
        parts = []
        for k, v in value.items():
            if v is None or k.startswith("@"):
                continue
            parts.append('"%s":%s' % (k, json_value(v)))
        return "{" + ",".join(parts) + "}"
    if isinstance(value, list):
        return "[" + ",".join(json_value(v) for v in value if v is not None) + "]"
    if isinstance(value, Ref):
        parts = ['"value":' + _json_str(value.value)]
        if value.name is not None:
            parts.append('"name":' + _json_str(value.name))
        if value.type is not None:
            parts.append('"type":' + _json_str(value.type))
        return "{" + ",".join(parts) + "}"
    return _scalar_json(value)


def record_xml(entity, record):
    out = []
    xml_element(entity, record, out, ' domain="QBO" sparse="false"')
    return "".join(out)


def record_json(record):
    body = json_value(record)
    if body == "{}":
        return '{"domain":"QBO","sparse":false}'
    return '{"domain":"QBO","sparse":false,' + body[1:]
