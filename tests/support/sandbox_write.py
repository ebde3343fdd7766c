#!/usr/bin/python3
"""Changes an amount of one transaction of the sandbox's default company as another program
would, through the service's write API: an OAuth 2.0 authorisation by the control interface's
consent, then a full update of the record as read, its first line and total moved by DELTA.

Usage: sandbox_write.py BASE_URL ENTITY ID DELTA   (prints the service's answer)
"""
import base64
import json
import sys
import urllib.parse
import urllib.request

CLIENT_ID = "ABQuillvaultSandboxDemoClientId0000000000000000000"
CLIENT_SECRET = "QuillvaultSandboxDemoClientSecret00000000000"
CALLBACK = "http://localhost:8765/callback"


def get(url, headers=None):
    with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {})) as answer:
        return json.loads(answer.read())


def main(base, entity, record_id, delta):
    consent = get(base + "/_control/consent-oauth2?" + urllib.parse.urlencode(
        {"redirect_uri": CALLBACK, "state": "write"}))
    realm = consent["realmId"]
    basic = base64.b64encode((CLIENT_ID + ":" + CLIENT_SECRET).encode()).decode()
    body = urllib.parse.urlencode({"grant_type": "authorization_code", "code": consent["code"],
                                   "redirect_uri": CALLBACK}).encode()
    request = urllib.request.Request(base + "/oauth2/v1/tokens/bearer", data=body, headers={
        "Authorization": "Basic " + basic, "Accept": "application/json"})
    with urllib.request.urlopen(request) as answer:
        token = json.loads(answer.read())["access_token"]

    records = get(base + "/_control/records?" + urllib.parse.urlencode({"realm": realm, "entity": entity}))
    record = next(r for r in records["records"] if r["Id"] == record_id)
    line = record["Line"][0]
    line["Amount"] = round(float(line["Amount"]) + delta, 2)
    record["TotalAmt"] = round(float(record["TotalAmt"]) + delta, 2)
    request = urllib.request.Request(
        base + "/v3/company/%s/%s?minorversion=75" % (realm, entity.lower()),
        data=json.dumps(record).encode(), method="POST",
        headers={"Authorization": "Bearer " + token, "Accept": "application/json",
                 "Content-Type": "application/json"})
    with urllib.request.urlopen(request) as answer:
        print(answer.read().decode())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]))
