"""HTTP side of OAuth 2.0: the consent page, token and revoke endpoints, Bearer checks on data
requests and the OAuth 2.0 controls. Mixed into the server's request handler."""

import urllib.parse

from . import pages, responses
from .company import DEFAULT_REALM
from .oauth2 import CLIENT_ID, SCOPE

HTML_TYPE = "text/html; charset=utf-8"
TOKEN_TYPE = "application/json;charset=UTF-8"
CONSENT_FIELDS = ("client_id", "response_type", "scope", "redirect_uri", "state")


def _first(params, name, default=None):
    for k, v in params:
        if k == name:
            return v
    return default


def bearer_token_of(headers):
    scheme, _, value = (headers.get("Authorization") or "").strip().partition(" ")
    return value.strip() if scheme.lower() == "bearer" else None


class OAuth2Handlers:
    def consent_uri(self, params):
        return "http://sandbox.invalid/connect/oauth2?" + urllib.parse.urlencode(params)

    def redirect_to(self, location):
        self.respond(302, pages.page("Redirecting", '<a href="%s">Continue</a>' % location.replace('"', "%22")),
                     HTML_TYPE, {"Location": location})

    def oauth2_consent(self):
        oauth = self.app.oauth2
        if self.command == "POST":
            form = urllib.parse.parse_qsl(self.form_body(), keep_blank_values=True)
            params = [(k, v) for k, v in form if k in CONSENT_FIELDS]
            realm = _first(form, "realm")
            allow = _first(form, "decision") == "authorise"
            if allow and realm not in self.app.companies:
                return self.respond(400, pages.error(400, "Bad Request", "Unknown company ID %s." % realm),
                                    HTML_TYPE)
            kind, value = oauth.consent(self.consent_uri(params), realm, allow)
        else:
            kind, value = oauth.check_consent_request(self.consent_uri(self.params))
            if kind == "ok":
                return self.respond(200, pages.consent_oauth2(self.app_name, value,
                                                              list(self.app.companies.values())), HTML_TYPE)
        if kind == "fatal":
            return self.respond(400, pages.error(400, "Bad Request", value), HTML_TYPE)
        return self.redirect_to(value)

    def oauth2_token(self):
        status, headers, body = self.app.oauth2.token("http://sandbox.invalid/oauth2/v1/tokens/bearer",
                                                      self.form_body(), self.headers.items())
        self.respond(status, body, TOKEN_TYPE, headers)

    def oauth2_revoke(self):
        status, headers, body = self.app.oauth2.revoke(self.headers.get("Authorization"),
                                                       self.headers.get("Content-Type"), self.body)
        self.respond(status, body, TOKEN_TYPE, headers)

    def bearer_refusal(self):
        """None when the request's Bearer token is good, else sends the 401 and returns True;
        the realm the token is bound to is left in self.bearer_realm."""
        problem, realm, token_id = self.app.oauth2.bearer_check(self.full_uri(), self.command,
                                                                self.headers.items())
        self.bearer_realm = realm
        if problem is None:
            return None
        # The service names the token by an identifier of its own, never by its value.
        detail = {"expired": "Token expired: ", "revoked": "Token revoked: "}.get(problem)
        detail = detail + token_id if detail and token_id else "Token invalid"
        self.send_fault(responses.bearer_fault(detail),
                        headers={"WWW-Authenticate": 'Bearer realm="Intuit", error="invalid_token"'})
        return True

    # --- control interface ----------------------------------------------------

    def control_consent_oauth2(self, app, params):
        realm = params.get("realm") or DEFAULT_REALM
        if realm not in app.companies:
            raise ValueError("unknown realm %s" % realm)
        query = [("client_id", params.get("client_id") or CLIENT_ID), ("response_type", "code"),
                 ("scope", params.get("scope") or SCOPE), ("redirect_uri", params.get("redirect_uri", ""))]
        if params.get("state") is not None:
            query.append(("state", params["state"]))
        deny = params.get("deny") in ("1", "true", "yes")
        kind, location = app.oauth2.consent(self.consent_uri(query), realm, not deny)
        if kind == "fatal":
            raise ValueError(location)
        got = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(location).query))
        return {"code": got.get("code"), "realmId": got.get("realmId"), "state": got.get("state"),
                "error": got.get("error"), "location": location}

    def control_expire_access(self, app, params):
        after = params.get("after")
        if after is not None and not after.isdigit():
            raise ValueError("after must be a whole number >= 0")
        app.grants.expire_access(int(after) if after else None)
        return {"expire_after_requests": app.grants.expire_countdown}

    def control_oauth2(self, app, params):
        if "refresh_grace" in params:
            try:
                grace = float(params["refresh_grace"])
            except ValueError:
                raise ValueError("refresh_grace must be a number of seconds")
            if grace < 0:
                raise ValueError("refresh_grace must be a number of seconds")
            app.grants.refresh_grace = grace
        return {"refresh_grace": app.grants.refresh_grace}
