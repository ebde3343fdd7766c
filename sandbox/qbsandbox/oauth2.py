"""OAuth 2.0 authorisation-code grant on python3-oauthlib's server parts, with the service's rules.

The demo client's redirect URIs: the maker's code page on the sandbox itself, matched exactly,
and loopback `http://localhost:<any port>/callback`: the service takes localhost without TLS
for development keys and refuses IP addresses; it matches the one registered port, where the
sandbox takes any so that tests may run side by side. Everything else is refused without a
redirect.
"""

import base64
import binascii
import hmac
import json
import urllib.parse

from oauthlib.oauth2 import RequestValidator, WebApplicationServer
from oauthlib.oauth2.rfc6749 import errors

from .grants import ACCESS_LIFETIME, new_access_token, new_code, new_refresh_token

CLIENT_ID = "ABQuillvaultSandboxDemoClientId0000000000000000000"
CLIENT_SECRET = "QuillvaultSandboxDemoClientSecret00000000000"
SCOPE = "com.intuit.quickbooks.accounting"
CODE_PAGE = "/soft/Quillvault/authorised.html"
LOOPBACK_PATH = "/callback"


class _Client:
    def __init__(self, client_id):
        self.client_id = client_id


def basic_credentials(header):
    """(client id, secret) of an HTTP Basic Authorization header, or None."""
    scheme, _, value = (header or "").strip().partition(" ")
    if scheme.lower() != "basic":
        return None
    try:
        text = base64.b64decode(value.strip(), validate=True).decode("utf-8")
    except (binascii.Error, ValueError):
        return None
    user, sep, password = text.partition(":")
    if not sep:
        return None
    return urllib.parse.unquote_plus(user), urllib.parse.unquote_plus(password)


def client_authenticated(header, clients):
    creds = basic_credentials(header)
    if creds is None:
        return None
    secret = clients.get(creds[0])
    if secret is None or not hmac.compare_digest(secret.encode(), creds[1].encode()):
        return None
    return creds[0]


class Validator(RequestValidator):
    def __init__(self, store, clients, own_origins):
        super().__init__()
        self.store = store
        self.clients = clients  # client id -> secret
        self.own_origins = own_origins  # callable: the sandbox's own scheme://host:port values

    # --- authorisation request ----------------------------------------------

    def validate_client_id(self, client_id, request, *args, **kwargs):
        return client_id in self.clients

    def validate_redirect_uri(self, client_id, redirect_uri, request, *args, **kwargs):
        return redirect_allowed(redirect_uri, self.own_origins())

    def get_default_redirect_uri(self, client_id, request, *args, **kwargs):
        return None  # the service insists on redirect_uri

    def validate_response_type(self, client_id, response_type, client, request, *args, **kwargs):
        return response_type == "code"

    def get_default_scopes(self, client_id, request, *args, **kwargs):
        return []

    def validate_scopes(self, client_id, scopes, client, request, *args, **kwargs):
        return bool(scopes) and all(s == SCOPE for s in scopes)

    def is_pkce_required(self, client_id, request):
        return False

    def get_code_challenge(self, code, request):
        return None

    def save_authorization_code(self, client_id, code, request, *args, **kwargs):
        self.store.save_code(code["code"], client_id, request.qb_realm, request.redirect_uri, request.scopes)

    # --- token request ----------------------------------------------------------

    def client_authentication_required(self, request, *args, **kwargs):
        return True

    def authenticate_client(self, request, *args, **kwargs):
        client_id = client_authenticated(request.headers.get("Authorization"), self.clients)
        if client_id is None:
            return False
        request.client = _Client(client_id)
        request.client_id = client_id
        return True

    def authenticate_client_id(self, client_id, request, *args, **kwargs):
        return False

    def validate_grant_type(self, client_id, grant_type, client, request, *args, **kwargs):
        return grant_type in ("authorization_code", "refresh_token")

    def validate_code(self, client_id, code, client, request, *args, **kwargs):
        rec = self.store.claim_code(code, client_id, request.redirect_uri)
        if rec is None:
            return False
        request.scopes = rec["scopes"]
        request.user = rec["realm"]
        request.qb_realm = rec["realm"]
        return True

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *args, **kwargs):
        return True  # compared when the code was claimed, before it was used up

    def invalidate_authorization_code(self, client_id, code, request, *args, **kwargs):
        pass  # claimed (used up) in validate_code already, so two racing exchanges cannot both win

    def validate_refresh_token(self, refresh_token, client, request, *args, **kwargs):
        if self.store.refresh_problem(refresh_token, client.client_id) is not None:
            return False
        grant = self.store.grant_of(refresh_token, "refresh")
        request.qb_realm = grant["realm"]
        request.user = grant["realm"]
        return True

    def get_original_scopes(self, refresh_token, request, *args, **kwargs):
        grant = self.store.grant_of(refresh_token, "refresh")
        return grant["scopes"] if grant else []

    def rotate_refresh_token(self, request):
        return True

    def save_bearer_token(self, token, request, *args, **kwargs):
        old = request.refresh_token if request.grant_type == "refresh_token" else None
        grant_id = self.store.issue(token["access_token"], token["refresh_token"], request.client_id,
                                    request.qb_realm, request.scopes, code=request.code, old_refresh=old)
        request.qb_grant = grant_id

    # --- resource requests --------------------------------------------------------

    def validate_bearer_token(self, token, scopes, request):
        problem, realm, token_id = self.store.access_check(token)
        request.qb_problem, request.qb_realm, request.qb_token_id = problem, realm, token_id
        return problem is None


def redirect_allowed(uri, own_origins):
    try:
        parts = urllib.parse.urlsplit(uri)
        port = parts.port
    except ValueError:
        return False
    if parts.query or parts.fragment or parts.username or parts.password:
        return False
    # As the service: localhost without TLS, never an IP address.
    if parts.scheme == "http" and parts.hostname == "localhost" and port \
            and parts.path == LOOPBACK_PATH and parts.netloc.lower() == "localhost:%d" % port:
        return True
    return any(uri == origin + CODE_PAGE for origin in own_origins)


class OAuth2:
    """The authorisation server: consent, token and revoke answers as (status, headers, body)."""

    def __init__(self, store, own_origins):
        self.store = store
        self.clients = {CLIENT_ID: CLIENT_SECRET}
        self.validator = Validator(store, self.clients, own_origins)
        self.server = WebApplicationServer(self.validator, token_expires_in=int(ACCESS_LIFETIME),
                                           token_generator=lambda request: new_access_token(),
                                           refresh_token_generator=lambda request: new_refresh_token())
        # The service's codes look like its refresh tokens.
        self.server._response_types["code"].create_authorization_code = \
            lambda request: {"code": new_code(), **({"state": request.state} if request.state else {})}

    def check_consent_request(self, uri):
        """Validate a consent request.

        Returns ("ok", params) with the request's client_id, redirect_uri, scope and state;
        ("redirect", location) for an error the client hears of at its redirect URI;
        ("fatal", text) when the redirect URI or client cannot be trusted (an error page).
        """
        try:
            scopes, info = self.server.validate_authorization_request(uri, "GET")
        except errors.FatalClientError as e:
            return "fatal", _fatal_text(e)
        except errors.OAuth2Error as e:
            return "redirect", e.in_uri(e.redirect_uri)
        return "ok", {"client_id": info["client_id"], "redirect_uri": info["redirect_uri"],
                      "scope": " ".join(scopes), "state": info["state"], "response_type": "code"}

    def consent(self, uri, realm, allow):
        """The user's answer: ("redirect", location) or ("fatal", text) as check_consent_request."""
        kind, value = self.check_consent_request(uri)
        if kind != "ok":
            return kind, value
        if not allow:
            query = [("error", "access_denied")] + ([("state", value["state"])] if value["state"] else [])
            return "redirect", _add_query(value["redirect_uri"], query)
        headers, _, status = self.server.create_authorization_response(
            uri, "GET", scopes=value["scope"].split(), credentials={"qb_realm": realm})
        return "redirect", _add_query(headers["Location"], [("realmId", realm)])

    def token(self, uri, body, headers):
        headers = dict(headers)
        out_headers, body, status = self.server.create_token_response(uri, "POST", body, headers)
        answer = json.loads(body) if body else {}
        if status != 200:
            return _token_error(answer.get("error") or "invalid_request", status)
        grant = self.store.grant_of(answer["access_token"], "access")
        # Member order as the service writes it.
        result = {"token_type": "bearer", "expires_in": int(ACCESS_LIFETIME),
                  "refresh_token": answer["refresh_token"],
                  "x_refresh_token_expires_in": self.store.refresh_expires_in(grant["id"]),
                  "access_token": answer["access_token"]}
        return 200, {"Cache-Control": "no-store", "Pragma": "no-cache"}, json.dumps(result)

    def revoke(self, authorization, content_type, body):
        client_id = client_authenticated(authorization, self.clients)
        if client_id is None:
            return _token_error("invalid_client", 401)
        token = None
        if "json" in (content_type or "").lower():
            try:
                value = json.loads(body or "")
                token = value.get("token") if isinstance(value, dict) else None
            except ValueError:
                token = None
        if not isinstance(token, str) or not token:
            return _token_error("invalid_request", 400)
        # As RFC 7009 asks, a token that is unknown (or already revoked) is no error.
        self.store.revoke(token, client_id)
        return 200, {"Cache-Control": "no-store"}, ""

    def bearer_check(self, uri, method, headers):
        """(problem, realm, token id) of a request with a Bearer token; problem None when good."""
        valid, request = self.server.verify_request(uri, method, None, dict(headers), scopes=[SCOPE])
        problem = getattr(request, "qb_problem", None) or (None if valid else "invalid")
        return problem, getattr(request, "qb_realm", None), getattr(request, "qb_token_id", None)


_TOKEN_ERRORS = {"invalid_request", "invalid_client", "invalid_grant", "unauthorized_client",
                 "unsupported_grant_type", "invalid_scope"}


def _token_error(error, status):
    if error == "invalid_client":
        status = 401
    elif error not in _TOKEN_ERRORS:
        error, status = "invalid_request", 400
    headers = {"Cache-Control": "no-store", "Pragma": "no-cache"}
    if status == 401:
        headers["WWW-Authenticate"] = 'Basic realm="Intuit"'
    return status, headers, json.dumps({"error": error})


def _fatal_text(e):
    if isinstance(e, (errors.MissingClientIdError, errors.InvalidClientIdError)):
        return "The client ID is missing or unknown. The application that sent you here is not registered."
    if isinstance(e, (errors.MissingRedirectURIError, errors.InvalidRedirectURIError,
                      errors.MismatchingRedirectURIError)):
        return "The redirect URI is missing or not registered for this application."
    return "The authorisation request is not valid: %s" % (e.description or e.error)


def _add_query(uri, pairs):
    return uri + ("&" if "?" in uri else "?") + urllib.parse.urlencode(pairs)
