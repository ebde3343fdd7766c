#!/usr/bin/python3
"""Checks the HMAC-SHA1 signature of a signed GET URL with oauthlib, an OAuth
implementation independent of ours.

Usage: oauth_check.py URL CONSUMER_SECRET TOKEN_SECRET
Exit status 0 when the signature is valid, 1 when it is not (the reason and
the base string oauthlib computed go to stderr), 2 on a usage error.
"""
import sys
from urllib.parse import unquote, urlsplit

from oauthlib.common import Request
from oauthlib.oauth1.rfc5849 import signature


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    url, consumer_secret, token_secret = argv[1:]
    query = urlsplit(url).query

    # Decoded exactly once here: a signature that was percent-encoded twice
    # must fail, and oauthlib's own parameter collection would hide that.
    signatures = [unquote(pair.partition("=")[2]) for pair in query.split("&")
                  if pair.partition("=")[0] == "oauth_signature"]
    if len(signatures) != 1:
        print("expected one oauth_signature, found %d" % len(signatures), file=sys.stderr)
        return 1

    # oauthlib's parser rejects characters that a query may not hold unencoded.
    try:
        params = signature.collect_parameters(uri_query=query)
    except ValueError as error:
        print("query not properly encoded: %s" % error, file=sys.stderr)
        return 1
    methods = [v for k, v in params if k == "oauth_signature_method"]
    if methods != ["HMAC-SHA1"]:
        print("oauth_signature_method is %r" % methods, file=sys.stderr)
        return 1

    request = Request(url, http_method="GET")
    request.params = params
    request.signature = signatures[0]
    if signature.verify_hmac_sha1(request, consumer_secret, token_secret):
        return 0
    base = signature.signature_base_string(
        "GET", signature.base_string_uri(url), signature.normalize_parameters(params))
    print("signature mismatch; oauthlib's base string:\n%s" % base, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
