"""Checks of OAuth 1.0a signed requests, done by oauthlib against the issued tokens.

Each check returns (ok, problem, token key): `problem` is the name the OAuth
problem-reporting convention gives the failure (signature_invalid,
token_rejected, nonce_used, timestamp_refused, ...).
"""

import hmac
import string

from oauthlib.oauth1 import RequestValidator
from oauthlib.oauth1.rfc5849 import errors
from oauthlib.oauth1.rfc5849.endpoints import (AccessTokenEndpoint, RequestTokenEndpoint,
                                               ResourceEndpoint)

TIMESTAMP_LIFETIME = 300


def _note(request, problem):
    if request is not None and not getattr(request, "sandbox_problem", None):
        request.sandbox_problem = problem


class Validator(RequestValidator):
    # The service speaks plain HTTP here (127.0.0.1 only) and accepts only HMAC-SHA1.
    enforce_ssl = False
    allowed_signature_methods = ("HMAC-SHA1",)
    safe_characters = set(string.ascii_letters + string.digits + "-._~")
    client_key_length = (8, 128)
    request_token_length = (8, 128)
    access_token_length = (8, 128)
    nonce_length = (4, 128)
    verifier_length = (4, 64)
    timestamp_lifetime = TIMESTAMP_LIFETIME
    realms = []
    dummy_client = "dummyClientKeyThatIsNeverIssued0000"
    dummy_request_token = "dummyRequestTokenThatIsNeverIssued0000"
    dummy_access_token = "dummyAccessTokenThatIsNeverIssued00000"

    def __init__(self, store, nonces, consumers):
        super().__init__()
        self.store = store
        self.nonces = nonces
        self.consumers = consumers  # key -> secret

    def get_client_secret(self, client_key, request):
        return self.consumers.get(client_key, "dummy-secret-never-valid")

    def validate_client_key(self, client_key, request):
        ok = any(hmac.compare_digest(client_key.encode(), k.encode()) for k in self.consumers)
        if not ok:
            _note(request, "consumer_key_unknown")
        return ok

    def get_request_token_secret(self, client_key, token, request):
        rec = self.store.get(token)
        return rec["secret"] if rec and rec["kind"] == "request" else "dummy-secret-never-valid"

    def get_access_token_secret(self, client_key, token, request):
        rec = self.store.get(token)
        return rec["secret"] if rec and rec["kind"] == "access" else "dummy-secret-never-valid"

    def get_default_realms(self, client_key, request):
        return []

    def validate_requested_realms(self, client_key, realms, request):
        return True

    def validate_realms(self, client_key, token, request, uri=None, realms=None):
        return True

    def validate_redirect_uri(self, client_key, redirect_uri, request):
        return True

    def validate_request_token(self, client_key, token, request):
        problem = self.store.request_token_problem(token)
        if problem:
            _note(request, problem)
            return False
        rec = self.store.get(token)
        if rec["consumer"] != client_key:
            _note(request, "token_rejected")
            return False
        return True

    def validate_verifier(self, client_key, token, verifier, request):
        ok = self.store.verifier_matches(token, verifier)
        if not ok:
            _note(request, "permission_denied")
        return ok

    def validate_access_token(self, client_key, token, request):
        problem = self.store.access_token_problem(token)
        if problem:
            _note(request, problem)
            return False
        rec = self.store.get(token)
        if rec["consumer"] != client_key:
            _note(request, "token_rejected")
            return False
        return True

    def validate_timestamp_and_nonce(self, client_key, timestamp, nonce, request, request_token=None,
                                     access_token=None):
        ok = self.nonces.add((client_key, request_token or access_token or "", timestamp, nonce))
        if not ok:
            _note(request, "nonce_used")
        return ok


def _problem_of_error(e):
    d = (getattr(e, "description", "") or "").lower()
    if "signature" in d and "not in" in d:
        return "signature_method_rejected"
    if "timestamp" in d:
        return "timestamp_refused"
    if "version" in d:
        return "version_rejected"
    if "missing" in d:
        return "parameter_absent"
    if "client key" in d:
        return "consumer_key_rejected"
    return "parameter_rejected"


_ORDER = (("client", "consumer_key_unknown"), ("resource_owner", "token_rejected"),
          ("verifier", "permission_denied"), ("callback", "parameter_rejected"),
          ("signature", "signature_invalid"))


def _result(valid, request):
    if valid:
        return True, None, request.resource_owner_key
    problem = getattr(request, "sandbox_problem", None) if request is not None else None
    if not problem and request is not None:
        for name, p in _ORDER:
            if request.validator_log.get(name) is False:
                problem = p
                break
    return False, problem or "signature_invalid", None


class Verifier:
    def __init__(self, validator):
        self.validator = validator
        self.request_ep = RequestTokenEndpoint(validator)
        self.access_ep = AccessTokenEndpoint(validator)
        self.resource_ep = ResourceEndpoint(validator)

    def _prepare(self, endpoint, uri, method, body, headers):
        request = endpoint._create_request(uri, method, body, headers)
        endpoint._check_mandatory_parameters(request)
        return request

    def check(self, kind, uri, method, headers, body=""):
        """kind: "request" (request token), "access" (access token) or "resource"."""
        try:
            if kind == "request":
                request = self._prepare(self.request_ep, uri, method, body, headers)
                if not request.redirect_uri:
                    return False, "parameter_absent", None
                valid, request = self.request_ep.validate_request_token_request(request)
                return _result(valid, request)
            if kind == "access":
                request = self._prepare(self.access_ep, uri, method, body, headers)
                if not request.resource_owner_key or not request.verifier:
                    return False, "parameter_absent", None
                valid, request = self.access_ep.validate_access_token_request(request)
                return _result(valid, request)
            request = self._prepare(self.resource_ep, uri, method, body, headers)
            if not request.resource_owner_key:
                return False, "parameter_absent", None
            valid, request = self.resource_ep.validate_protected_resource_request(uri, method, body, headers)
            return _result(valid, request)
        except errors.OAuth1Error as e:
            return False, _problem_of_error(e), None
        except (ValueError, TypeError, KeyError, AttributeError, UnicodeError):
            # Parameters that are not even well-formed form encoding.
            return False, "parameter_rejected", None
