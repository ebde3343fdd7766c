#!/usr/bin/python3
"""Times of the sandbox's demo company before and after writes: a page of 1000 invoices, a
query by time, and a write with the ledger's balances refreshed after it.

    /usr/bin/python3 bench/sandbox_writes.py [writes]

In process (no HTTP), on a store in a temporary folder; medians of five runs per figure.
"""

import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sandbox"))

from qbsandbox import company, query, responses  # noqa: E402
from qbsandbox.clock import Clock  # noqa: E402
from qbsandbox.store import Store  # noqa: E402
from qbsandbox.writes import Writer  # noqa: E402

PAGE = "select * from Invoice startposition 1 maxresults 1000"
BY_TIME = ("select * from Invoice where MetaData.LastUpdatedTime > '2023-06-01T00:00:00-07:00' "
           "orderby MetaData.LastUpdatedTime maxresults 1000")


def page(demo, text, fmt):
    q = query.parse(text, company.canonical_names())
    chosen = query.narrow(demo.records(q.entity), demo.selected(q.entity, q.active), q)
    frags = [demo.fragment(q.entity, i, fmt) for i in chosen[:q.max]]
    return (responses.query_page_json if fmt == "json" else responses.query_page_xml)(q.entity, frags, 1)


def median(fn, runs=5):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1000


def figures(demo):
    out = {}
    for fmt in ("json", "xml"):
        out["1000 invoices, %s, first" % fmt] = median(lambda: page(demo, PAGE, fmt), runs=1)
        out["1000 invoices, %s, again" % fmt] = median(lambda: page(demo, PAGE, fmt))
    out["query by time, json"] = median(lambda: page(demo, BY_TIME, "json"))
    return out


def main():
    writes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    with tempfile.TemporaryDirectory() as tmp:
        store = Store(tmp)
        demo = company.build_companies("demo", 1, {}, store, Clock(store))[company.DEFAULT_REALM]
        demo.records("Account")
        before = figures(demo)
        customer = demo.records("Customer")[0]["Id"]
        item = demo.records("Item")[0]["Id"]
        invoices = [r["Id"] for r in demo.records("Invoice")[:writes]]
        t = time.perf_counter()
        for i in range(writes):
            w = Writer(demo, "bench")
            if i % 2:
                old = demo.find("Invoice", invoices[i])
                w.write("Invoice", {"Id": old["Id"], "SyncToken": old["SyncToken"], "sparse": True,
                                    "PrivateNote": "bench %d" % i})
            else:
                w.write("Invoice", {"CustomerRef": {"value": customer}, "Line": [
                    {"Amount": 12.5, "DetailType": "SalesItemLineDetail",
                     "SalesItemLineDetail": {"ItemRef": {"value": item}, "Qty": 1, "UnitPrice": 12.5}}]})
        per_write = (time.perf_counter() - t) * 1000 / writes
        after = figures(demo)
    print("%-32s %12s %12s" % ("figure (ms)", "before", "after %d" % writes))
    for name in before:
        print("%-32s %12.1f %12.1f" % (name, before[name], after[name]))
    print("%-32s %12s %12.1f" % ("a write, balances refreshed", "", per_write))


if __name__ == "__main__":
    main()
