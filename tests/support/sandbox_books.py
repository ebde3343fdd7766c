#!/usr/bin/python3
"""Changes a sandbox company through its data API, as an accountant's edits
in the company would, for the tests that compare backups.

Usage: sandbox_books.py BASE_URL REALM close DATE | reopen | edits
  close DATE  sets the closing date (Preferences AccountingInfoPrefs.BookCloseDate)
  reopen      removes the closing date
  edits       edits the first line's description of the earliest invoice,
              deletes the latest bill, adds a customer, makes the first active
              item inactive and changes the company's address; prints what it
              changed as JSON
"""
import base64
import json
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

# The sandbox's demo keys (sandbox/README.md).
CLIENT_ID = "ABQuillvaultSandboxDemoClientId0000000000000000000"
CLIENT_SECRET = "QuillvaultSandboxDemoClientSecret00000000000"
REDIRECT = "http://localhost:49152/callback"


def http(url, data=None, headers=None):
    req = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


class Company:
    def __init__(self, base, realm):
        self.base, self.realm = base, realm
        q = urllib.parse.urlencode({"redirect_uri": REDIRECT, "state": "s", "realm": realm})
        status, body = http(base + "/_control/consent-oauth2?" + q)
        assert status == 200, body
        code = json.loads(body)["code"]
        basic = base64.b64encode(("%s:%s" % (CLIENT_ID, CLIENT_SECRET)).encode()).decode()
        fields = urllib.parse.urlencode({"grant_type": "authorization_code", "code": code,
                                         "redirect_uri": REDIRECT}).encode()
        status, body = http(base + "/oauth2/v1/tokens/bearer", fields,
                            {"Authorization": "Basic " + basic, "Accept": "application/json",
                             "Content-Type": "application/x-www-form-urlencoded"})
        assert status == 200, body
        self.token = json.loads(body)["access_token"]

    def call(self, path, body=None):
        headers = {"Authorization": "Bearer " + self.token, "Accept": "application/json"}
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        # Throttled right after a backup's requests: wait as a client does.
        for _ in range(80):
            status, raw = http("%s/v3/company/%s/%s" % (self.base, self.realm, path), data, headers)
            if status != 429:
                break
            time.sleep(1.5)
        assert status == 200, (status, raw)
        return json.loads(raw)

    def all(self, entity):
        query = urllib.parse.quote("select * from %s maxresults 1000" % entity, safe="")
        return self.call("query?query=" + query)["QueryResponse"].get(entity, [])

    def write(self, entity, body, operation=None):
        path = entity.lower() + ("?operation=" + operation if operation else "")
        return self.call(path, body)


def set_closing(company, date):
    prefs = company.all("Preferences")[0]
    info = dict(prefs.get("AccountingInfoPrefs") or {})
    info.pop("BookCloseDate", None)
    if date:
        info["BookCloseDate"] = date
    company.write("Preferences", {"Id": prefs["Id"], "SyncToken": prefs["SyncToken"], "sparse": True,
                                  "AccountingInfoPrefs": info})


def edits(company):
    done = {}
    invoice = min(company.all("Invoice"), key=lambda r: r["TxnDate"])
    lines = invoice["Line"]
    lines[0]["Description"] = "Corrected after closing"
    company.write("Invoice", {"Id": invoice["Id"], "SyncToken": invoice["SyncToken"], "sparse": True,
                              "Line": lines})
    done["invoice"] = invoice["Id"]
    bill = max(company.all("Bill"), key=lambda r: r["TxnDate"])
    company.write("Bill", {"Id": bill["Id"], "SyncToken": bill["SyncToken"]}, "delete")
    done["bill"] = bill["Id"]
    customer = company.write("Customer", {"DisplayName": "Brill Ltd"})["Customer"]
    done["customer"] = customer["Id"]
    item = next(r for r in company.all("Item") if r.get("Active", True))
    company.write("Item", {"Id": item["Id"], "SyncToken": item["SyncToken"], "sparse": True, "Active": False})
    done["item"] = item["Id"]
    info = company.call("companyinfo/" + company.realm)["CompanyInfo"]
    address = dict(info.get("CompanyAddr") or {})
    done["oldLine1"] = address.get("Line1")
    address["Line1"] = "9 Harbour Quay"
    company.write("CompanyInfo", {"Id": info["Id"], "SyncToken": info["SyncToken"], "sparse": True,
                                  "CompanyAddr": address})
    print(json.dumps(done))


def main(argv):
    if len(argv) < 4 or argv[3] not in ("close", "reopen", "edits") or (argv[3] == "close" and len(argv) != 5):
        print(__doc__, file=sys.stderr)
        return 2
    company = Company(argv[1], argv[2])
    if argv[3] == "close":
        set_closing(company, argv[4])
    elif argv[3] == "reopen":
        set_closing(company, None)
    else:
        edits(company)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
