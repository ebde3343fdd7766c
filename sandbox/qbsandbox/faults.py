"""The faults the service answers to writes (all HTTP 400, type ValidationFault unless noted).

Codes and messages as the service's error documentation lists them; the detail texts where it
shows them, else in the same style.
"""

from .responses import Fault


class WriteError(Exception):
    def __init__(self, fault):
        super().__init__(fault.detail)
        self.fault = fault


def _v(code, message, detail):
    return WriteError(Fault(400, "ValidationFault", code, message, detail))


def stale(app_name):
    return _v("5010", "Stale Object Error",
              "Stale Object Error : You and %s were working on this at the same time. %s finished before you "
              "did, so your work was not saved." % (app_name, app_name))


def deleted_txn():
    return _v("610", "Object Not Found", "Object Not Found : Another user has deleted this transaction.")


def not_found():
    return _v("610", "Object Not Found",
              "Object Not Found : Something you're trying to use has been made inactive. Check the fields with "
              "accounts, customers, items, vendors or employees.")


def inactive_ref(member, value):
    return _v("610", "Object Not Found",
              "Object Not Found : Something you're trying to use has been made inactive. Check the fields with "
              "accounts, customers, items, vendors or employees. (%s %s)" % (member, value))


def invalid_ref(member, value):
    return _v("2500", "Invalid Reference Id",
              "Invalid Reference Id : Something you're trying to use has been made inactive. Check the fields "
              "with accounts, customers, items, vendors or employees. (%s %s)" % (member, value))


def invalid_link(txn_type, txn_id, why="it does not exist or was deleted"):
    return _v("620", "TxnID Cannot Be Linked",
              "TxnID Cannot Be Linked : Cannot validate linked transactions: %s %s: %s." % (txn_type, txn_id, why))


def missing(member):
    return _v("2020", "Required param missing, need to supply the required value for the API",
              "Required parameter %s is missing in the request" % member)


def duplicate_name(entity):
    who = "customer, vendor or employee" if entity in ("Customer", "Vendor", "Employee") else entity.lower()
    return _v("6240", "Duplicate Name Exists Error",
              "The name supplied already exists. : Another %s is already using this name. Please use a "
              "different name." % who)


def period_closed():
    return _v("6210", "Account Period Closed, Cannot Update Through Services API",
              "The account period has closed and the account books cannot be updated through through the QBO "
              "Services API. Please use the QBO website to make these changes.")


def business(detail):
    return _v("6000", "A business validation error has occurred while processing your request",
              "Business Validation Error: " + detail)


def bad_body(detail):
    return _v("2010", "Request has invalid or unsupported property", detail)


def unsupported(operation, entity):
    return _v("500", "Unsupported Operation", "Operation %s is not supported for %s." % (operation, entity))


def batch_limit(limit):
    return _v("6000", "A business validation error has occurred while processing your request",
              "Business Validation Error: The number of batch items exceeds the limit of %d." % limit)
