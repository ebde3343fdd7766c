"""Changes a sandbox company through its write side, as its users would, and prints what was
changed as JSON: {"changed": [[entity, Id], ...], "deleted": [...], "inactive": [...],
"created": [...]}.

    sandbox_writes.py BASE_URL mixed          30 changed, 5 estimates deleted, 3 vendors made
                                              inactive, 10 customers created
    sandbox_writes.py BASE_URL many N         N customers created
    sandbox_writes.py BASE_URL invoices N     N invoices changed
    sandbox_writes.py BASE_URL recreate       an estimate deleted and made again, one created and
                                              deleted again
    sandbox_writes.py BASE_URL time-change    one time activity changed (a type outside the
                     time-delete, time-create change feed), deleted or created
    sandbox_writes.py BASE_URL agency-create  a tax agency created
    sandbox_writes.py BASE_URL none           nothing written
"""

import json
import os
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sandbox"))

from tests.test_writes import Api  # noqa: E402


class Service:
    def __init__(self, base):
        self.base = base

    def control(self, path):
        with urllib.request.urlopen(self.base + "/_control/" + path, timeout=30) as r:
            return json.loads(r.read())


def records(api, entity):
    return api.all(entity, "where Active in (true,false)" if entity in ("Customer", "Vendor") else "")


def sparse(api, entity, rec, **members):
    return api.ok(entity, dict(members, Id=rec["Id"], SyncToken=rec["SyncToken"], sparse=True))


def delete(api, entity, rec):
    status, answer = api.post(entity, {"Id": rec["Id"], "SyncToken": rec["SyncToken"]}, operation="delete")
    assert status == 200, answer


def mixed(api, done):
    for rec in records(api, "Invoice")[:20]:
        sparse(api, "Invoice", rec, PrivateNote="Checked " + rec["Id"])
        done["changed"].append(["Invoice", rec["Id"]])
    for rec in records(api, "Customer")[:10]:
        sparse(api, "Customer", rec, Notes="Called " + rec["Id"])
        done["changed"].append(["Customer", rec["Id"]])
    for rec in records(api, "Estimate")[:5]:
        delete(api, "Estimate", rec)
        done["deleted"].append(["Estimate", rec["Id"]])
    for rec in records(api, "Vendor")[:3]:
        sparse(api, "Vendor", rec, Active=False)
        done["inactive"].append(["Vendor", rec["Id"]])
    for n in range(10):
        rec = api.ok("Customer", {"DisplayName": "Walk-in customer %d" % n})
        done["created"].append(["Customer", rec["Id"]])


def many(api, done, n):
    for i in range(n):
        rec = api.ok("Customer", {"DisplayName": "Market stall %d" % i})
        done["created"].append(["Customer", rec["Id"]])


def invoices(api, done, n):
    for rec in records(api, "Invoice")[:n]:
        sparse(api, "Invoice", rec, PrivateNote="Checked " + rec["Id"])
        done["changed"].append(["Invoice", rec["Id"]])


def recreate(api, done):
    old = records(api, "Estimate")[0]
    delete(api, "Estimate", old)
    done["deleted"].append(["Estimate", old["Id"]])
    body = {k: v for k, v in old.items() if k not in ("Id", "SyncToken", "MetaData", "domain", "sparse")}
    rec = api.ok("Estimate", body)
    done["created"].append(["Estimate", rec["Id"]])
    brief = api.ok("Estimate", body)
    delete(api, "Estimate", brief)
    done["deleted"].append(["Estimate", brief["Id"]])


def time_activity(api, done, how):
    rec = records(api, "TimeActivity")[0]
    if how == "change":
        sparse(api, "TimeActivity", rec, Description="Checked " + rec["Id"])
        done["changed"].append(["TimeActivity", rec["Id"]])
    elif how == "delete":
        delete(api, "TimeActivity", rec)
        done["deleted"].append(["TimeActivity", rec["Id"]])
    else:
        body = {k: v for k, v in rec.items() if k not in ("Id", "SyncToken", "MetaData", "domain", "sparse")}
        made = api.ok("TimeActivity", body)
        done["created"].append(["TimeActivity", made["Id"]])


def main():
    service = Service(sys.argv[1])
    # The writes are the test's setting, not what it measures: no rate limits for them.
    limits = service.control("rate-limit")
    service.control("rate-limit?per_minute=0&per_second=0&concurrent=0")
    api = Api(service)
    done = {"changed": [], "deleted": [], "inactive": [], "created": []}
    what = sys.argv[2]
    if what == "mixed":
        mixed(api, done)
    elif what == "many":
        many(api, done, int(sys.argv[3]))
    elif what == "invoices":
        invoices(api, done, int(sys.argv[3]))
    elif what == "recreate":
        recreate(api, done)
    elif what.startswith("time-"):
        time_activity(api, done, what[len("time-"):])
    elif what == "agency-create":
        rec = api.ok("TaxAgency", {"DisplayName": "County tax office"})
        done["created"].append(["TaxAgency", rec["Id"]])
    service.control("rate-limit?per_minute=%d&per_second=%d&concurrent=%d&reset=1"
                    % (limits["per_minute"], limits["per_second"], limits["concurrent"]))
    print(json.dumps(done))


if __name__ == "__main__":
    main()
