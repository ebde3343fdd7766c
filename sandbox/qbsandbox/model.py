"""Records as the client sends them (JSON) turned into the sandbox's record form and back.

The generated records hold amounts as Money and references as Ref; a written record is kept
in the same form, so readers of Company.records() see one kind of record whatever its origin.
"""


from .render import Money, Ref

# Members that hold an amount of money (the generated records write them as Money).
MONEY_MEMBERS = {"Amount", "Balance", "TotalAmt", "TotalTax", "NetAmountTaxable", "UnappliedAmt",
                 "HomeBalance", "HomeTotalAmt", "TaxableAmount", "OpenBalance", "CurrentBalance",
                 "CurrentBalanceWithSubAccounts", "OpeningBalance", "BalanceWithJobs",
                 "RemainingCredit", "PaymentAmount"}
# Members the service adds to its answers and ignores in a request.
ENVELOPE = {"domain", "sparse", "status"}


# Members written like references though they point to no record.
_REF_LIKE = {"HomeCurrency", "CustomerMemo"}


def _is_ref(key, value):
    return isinstance(value, dict) and "value" in value and set(value) <= {"value", "name", "type"} \
        and (key.endswith("Ref") or key in _REF_LIKE)


def _convert(key, value):
    if isinstance(value, dict):
        if _is_ref(key, value):
            v = value.get("value")
            return Ref("" if v is None else v, value.get("name"), value.get("type"))
        return {k: _convert(k, v) for k, v in value.items() if k not in ENVELOPE and v is not None}
    if isinstance(value, list):
        return [_convert(key, v) for v in value if v is not None]
    if key in MONEY_MEMBERS and isinstance(value, (int, float)) and not isinstance(value, bool):
        return Money.of(value)
    if key in MONEY_MEMBERS and isinstance(value, str):
        try:
            return Money.of(float(value))
        except ValueError:
            return value
    return value


def from_json(obj):
    """The sandbox's form of a record given as a parsed JSON object."""
    return {k: _convert(k, v) for k, v in obj.items() if k not in ENVELOPE and v is not None}


def _plain(value):
    if isinstance(value, dict):
        return {k: _plain(v) for k, v in value.items() if v is not None}
    if isinstance(value, list):
        return [_plain(v) for v in value if v is not None]
    if isinstance(value, Ref):
        out = {"value": value.value}
        if value.name is not None:
            out["name"] = value.name
        if value.type is not None:
            out["type"] = value.type
        return out
    if isinstance(value, Money):
        return value.cents / 100
    return value


def to_plain(entity, rec):
    """The record as JSON values, members in their order and XML attributes ("@...") kept:
    what the store keeps, from_json() gives the same record back."""
    return _plain(rec)


def record_id(rec):
    """The key of a record: its Id; a recurring template's is its transaction's, an exchange rate's
    (which has none) its currency and date."""
    rid = rec.get("Id")
    if rid is not None:
        return rid
    if "SourceCurrencyCode" in rec:
        return "%s:%s" % (rec["SourceCurrencyCode"], rec.get("AsOfDate", ""))
    if len(rec) == 1:
        inner = next(iter(rec.values()))
        if isinstance(inner, dict):
            return inner.get("Id", "")
    return ""


def cents(value):
    """An amount of a record (Money, number, numeric text or None) in cents."""
    if isinstance(value, Money):
        return value.cents
    if value is None or value == "":
        return 0
    return round(float(value) * 100)


def walk_refs(value, key=""):
    """(member name, Ref) of every reference in a record, nested ones too."""
    if isinstance(value, Ref):
        yield key, value
    elif isinstance(value, dict):
        for k, v in value.items():
            yield from walk_refs(v, k)
    elif isinstance(value, list):
        for v in value:
            yield from walk_refs(v, key)


def walk_linked(value):
    """Every LinkedTxn entry ({TxnId, TxnType}) in a record."""
    if isinstance(value, dict):
        for k, v in value.items():
            if k == "LinkedTxn":
                for item in v if isinstance(v, list) else [v]:
                    if isinstance(item, dict):
                        yield item
            else:
                yield from walk_linked(v)
    elif isinstance(value, list):
        for v in value:
            yield from walk_linked(v)


# XML bodies: members that are lists even when one is sent, and numbers among the leaves.
_LIST_MEMBERS = {"Line", "LinkedTxn", "CustomField", "AttachableRef", "TaxLine", "NameValue", "BatchItemRequest"}
_NUMBER_MEMBERS = {"Qty", "UnitPrice", "TaxPercent", "Hours", "Minutes", "Rate", "LineNum", "DueDays",
                   "DiscountPercent", "DiscountDays", "Level"} | MONEY_MEMBERS


def _local(tag):
    return tag.rsplit("}", 1)[-1]


def _xml_value(el):
    children = list(el)
    name = _local(el.tag)
    if not children:
        text = (el.text or "").strip()
        if name.endswith("Ref") or name in _REF_LIKE:
            ref = {"value": text}
            ref.update({k: v for k, v in el.attrib.items() if k in ("name", "type")})
            return ref
        if text in ("true", "false"):
            return text == "true"
        if name in _NUMBER_MEMBERS:
            try:
                return int(text) if text.lstrip("-").isdigit() else float(text)
            except ValueError:
                return text
        return text
    out = {}
    for child in children:
        key = _local(child.tag)
        value = _xml_value(child)
        if key in out or key in _LIST_MEMBERS:
            if not isinstance(out.get(key), list):
                out[key] = [] if key not in out else [out[key]]
            out[key].append(value)
        else:
            out[key] = value
    return out


def from_xml(text):
    """(root element name, parsed object) of an XML request body; ValueError when it is not XML."""
    import xml.etree.ElementTree as ET
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        raise ValueError(str(e))
    obj = _xml_value(root)
    if not isinstance(obj, dict):
        obj = {}
    if root.attrib.get("sparse") == "true":
        obj["sparse"] = True
    return _local(root.tag), obj
