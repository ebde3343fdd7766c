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
    """An amount in cents, written as the service writes amounts in XML and JSON alike:
    "0" when zero, else with two decimals ("337.50", "50.00", "123456789.87")."""

    __slots__ = ("cents",)

    def __init__(self, cents):
        self.cents = int(cents)

    @classmethod
    def of(cls, value):
        return cls(round(value * 100))

    def xml(self):
        if self.cents == 0:
            return "0"
        sign = "-" if self.cents < 0 else ""
        c = abs(self.cents)
        return "%s%d.%02d" % (sign, c // 100, c % 100)

    json = xml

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


def _number(v):
    # Quantities, prices and rates: shortest form, no ".0" on whole numbers ("75", "4.5").
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return repr(v)


def _scalar_xml(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, Money):
        return v.xml()
    if isinstance(v, float):
        return _number(v)
    if isinstance(v, int):
        return str(v)
    return xml_text(v)


def _scalar_json(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, Money):
        return v.json()
    if isinstance(v, (int, float)):
        return _number(v)
    return _json_str(v)


INDENT = "  "


def xml_element(tag, value, out, attrs="", depth=0):
    """Append the XML of `value` as element(s) named `tag` to the list `out`, each element on a
    line of its own indented for `depth`, as the service's pages are."""
    if value is None:
        return
    pad = "\n" + INDENT * depth if out else INDENT * depth
    if isinstance(value, list):
        for item in value:
            xml_element(tag, item, out, depth=depth)
        return
    if isinstance(value, Ref):
        a = attrs
        if value.name is not None:
            a += ' name="%s"' % xml_attr(value.name)
        if value.type is not None:
            a += ' type="%s"' % xml_attr(value.type)
        out.append("%s<%s%s>%s</%s>" % (pad, tag, a, xml_text(value.value), tag))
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
                xml_element(k, v, out, depth=depth + 1)
        if len(out) == start + 1:
            out[start] = "%s<%s%s/>" % (pad, tag, a)
        else:
            out[start] = "%s<%s%s>" % (pad, tag, a)
            out.append("\n%s</%s>" % (INDENT * depth, tag))
        return
    out.append("%s<%s%s>%s</%s>" % (pad, tag, attrs, _scalar_xml(value), tag))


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


def record_xml(entity, record, depth):
    out = []
    xml_element(entity, record, out, ' domain="QBO" sparse="false"', depth)
    return "".join(out)


# The service's JSON writes the members of Customer, Vendor, Employee and Attachable in another
# order than its XML: their own members first, then domain, sparse and the entity's common
# members (an Attachable's AttachableRef last), then the name and contact members they share.
_ENTITY_MEMBERS = ("Id", "SyncToken", "MetaData", "CustomField", "AttachableRef")
_NAME_MEMBERS = ("Organization", "Title", "GivenName", "MiddleName", "FamilyName", "Suffix", "FullyQualifiedName",
                 "CompanyName", "DisplayName", "PrintOnCheckName", "UserId", "Active", "PrimaryPhone",
                 "AlternatePhone", "Mobile", "Fax", "PrimaryEmailAddr", "WebAddr", "OtherContactInfo",
                 "DefaultTaxCodeRef")
_NAME_ENTITIES = {"Customer", "Vendor", "Employee", "Attachable"}
_COMMON = set(_ENTITY_MEMBERS) | set(_NAME_MEMBERS)


def record_json(entity, record):
    if entity in _NAME_ENTITIES:
        own = json_value({k: v for k, v in record.items() if k not in _COMMON})
        common = json_value({k: record[k] for k in _ENTITY_MEMBERS + _NAME_MEMBERS if k in record})
        parts = [p for p in (own[1:-1], '"domain":"QBO","sparse":false', common[1:-1]) if p]
        return "{" + ",".join(parts) + "}"
    body = json_value(record)
    if body == "{}":
        return '{"domain":"QBO","sparse":false}'
    return '{"domain":"QBO","sparse":false,' + body[1:]
