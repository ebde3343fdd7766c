#!/usr/bin/python3
"""Times of the sandbox's reports of the demo company, beside the one-second budget.

    /usr/bin/python3 bench/sandbox_reports.py [repetitions]

Each report is computed from the company's records (the ledger built afresh, as every request
does) and written in both forms; the median of the repetitions is printed per report and range.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sandbox"))

from qbsandbox import company, reports  # noqa: E402

BUDGET = 1.0
RANGES = [("this fiscal year to date", {}),
          ("2024, cash basis", {"start_date": "2024-01-01", "end_date": "2024-12-31", "accounting_method": "Cash"}),
          ("all three years", {"start_date": "2022-01-01", "end_date": "2024-12-31"})]


def main():
    repetitions = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    demo = company.build_companies("demo", 1, {})[company.DEFAULT_REALM]
    t0 = time.perf_counter()
    demo.records("Account")
    print("demo company generated and settled in %.3f s" % (time.perf_counter() - t0))
    print("%-16s %-26s %10s %10s %10s %8s" % ("report", "range", "JSON s", "XML s", "XML MB", "budget"))
    for name in reports.REPORTS:
        for label, params in RANGES:
            times = {"json": [], "xml": []}
            size = 0
            for _ in range(repetitions):
                for form, write in (("json", reports.to_json), ("xml", reports.to_xml)):
                    t = time.perf_counter()
                    text = write(reports.run(demo, name, params))
                    times[form].append(time.perf_counter() - t)
                    if form == "xml":
                        size = len(text.encode("utf-8"))
            j, x = statistics.median(times["json"]), statistics.median(times["xml"])
            print("%-16s %-26s %10.3f %10.3f %10.2f %7.1fs" % (name, label, j, x, size / 1e6, BUDGET))


if __name__ == "__main__":
    main()
