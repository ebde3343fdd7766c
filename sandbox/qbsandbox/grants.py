"""OAuth 2.0 grants: authorisation codes, access and refresh tokens, kept in the data folder.

Tokens are stored by their SHA-256 only, so neither the state file nor the control interface
can give a token away. A grant is one consent (client, company, scope); every code, access
token and refresh token belongs to one grant, and revoking a grant refuses all of them.
"""

import base64
import hashlib
import json
import os
import secrets
import string
import threading
import time

DAY = 86400.0
CODE_LIFETIME = 600.0
ACCESS_LIFETIME = 3600.0
REFRESH_LIFETIME = 100 * DAY
GRANT_LIFETIME = 5 * 365 * DAY
DEFAULT_REFRESH_GRACE = 60.0

_ALNUM = string.ascii_letters + string.digits


def _random(n):
    return "".join(secrets.choice(_ALNUM) for _ in range(n))


def _b64(n):
    return base64.urlsafe_b64encode(secrets.token_bytes(n)).rstrip(b"=").decode()


def digest(token):
    return hashlib.sha256(token.encode("utf-8", "replace")).hexdigest()


def new_code():
    # The service's codes and refresh tokens: "AB11", an epoch, random letters; 50 characters.
    return ("AB11%d" % int(time.time()) + _random(50))[:50]


def new_refresh_token():
    return ("AB11%d" % int(time.time()) + _random(50))[:50]


def new_access_token():
    # Shaped like the service's compact JWE (direct encryption, so the key part is empty);
    # close to 1 KB, as long as the real ones.
    header = base64.urlsafe_b64encode(b'{"enc":"A128CBC-HS256","alg":"dir"}').rstrip(b"=").decode()
    return "%s..%s.%s.%s" % (header, _b64(16), _b64(640), _b64(16))


class GrantStore:
    """Grants and their tokens; every method is safe to call from any request thread."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.path = os.path.join(folder, "oauth2.json")
        self.lock = threading.RLock()
        self.grants = {}
        self.tokens = {}
        self.refresh_grace = DEFAULT_REFRESH_GRACE
        self.expire_countdown = None
        try:
            with open(self.path, encoding="utf-8") as f:
                data = json.load(f)
            if isinstance(data, dict):
                self.grants = data.get("grants") or {}
                self.tokens = data.get("tokens") or {}
        except (OSError, ValueError):
            pass

    def _save(self):
        tmp = self.path + ".tmp"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"grants": self.grants, "tokens": self.tokens}, f, indent=1)
        os.replace(tmp, self.path)

    def _lookup(self, token, kind):
        rec = self.tokens.get(digest(token or ""))
        return rec if rec is not None and rec["kind"] == kind else None

    # --- codes ----------------------------------------------------------------

    def save_code(self, code, client_id, realm, redirect_uri, scopes):
        with self.lock:
            self.tokens[digest(code)] = {
                "kind": "code", "issued": time.time(), "state": "new", "client": client_id, "realm": realm,
                "redirect_uri": redirect_uri, "scopes": list(scopes), "grant": None}
            self._save()

    def claim_code(self, code, client_id, redirect_uri):
        """The code's record when it may be exchanged now (it is then used up), else None.

        A wrong redirect URI leaves the code as it was: the code was not given away.

        A code presented a second time revokes the grant its first use made, since
        either the client is confused or someone else holds the code.
        """
        with self.lock:
            rec = self._lookup(code, "code")
            if rec is None or rec["client"] != client_id:
                return None
            if rec["state"] != "new":
                if rec.get("grant"):
                    self._revoke_grant(rec["grant"])
                rec["state"] = "reused"
                self._save()
                return None
            if time.time() - rec["issued"] > CODE_LIFETIME or rec["redirect_uri"] != redirect_uri:
                return None
            rec["state"] = "used"
            self._save()
            return dict(rec)

    # --- tokens -----------------------------------------------------------

    def _grant_live(self, grant_id, now):
        g = self.grants.get(grant_id)
        return g is not None and g["state"] == "active" and now - g["created"] < GRANT_LIFETIME

    def refresh_expires_in(self, grant_id, now=None):
        now = now or time.time()
        g = self.grants[grant_id]
        return int(max(0, min(REFRESH_LIFETIME, g["created"] + GRANT_LIFETIME - now)))

    def issue(self, access, refresh, client_id, realm, scopes, code=None, old_refresh=None):
        """Store a new access and refresh token pair: of a new grant (from `code`) or of the
        grant `old_refresh` belongs to (a refresh, which retires every older refresh token)."""
        with self.lock:
            now = time.time()
            if old_refresh is not None:
                grant_id = self._lookup(old_refresh, "refresh")["grant"]
                for rec in self.tokens.values():
                    if rec["grant"] == grant_id and rec["kind"] == "refresh" and rec.get("replaced") is None:
                        rec["replaced"] = now
            else:
                grant_id = "g" + _random(12)
                self.grants[grant_id] = {"client": client_id, "realm": realm, "scopes": list(scopes),
                                         "created": now, "state": "active"}
                if code is not None:
                    self._lookup(code, "code")["grant"] = grant_id
            self.tokens[digest(access)] = {"kind": "access", "grant": grant_id, "issued": now, "state": "active",
                                           "id": ("AB0%d" % int(now) + _random(40))[:50]}
            self.tokens[digest(refresh)] = {"kind": "refresh", "grant": grant_id, "issued": now,
                                            "replaced": None}
            self._save()
            return grant_id

    def refresh_problem(self, token, client_id):
        """None when `token` may be used to refresh now, else why not."""
        with self.lock:
            now = time.time()
            rec = self._lookup(token, "refresh")
            if rec is None:
                return "unknown"
            g = self.grants.get(rec["grant"])
            if g is None or g["client"] != client_id:
                return "unknown"
            if g["state"] != "active":
                return "revoked"
            if not self._grant_live(rec["grant"], now) or now - rec["issued"] >= REFRESH_LIFETIME:
                return "expired"
            if rec.get("replaced") is not None and now - rec["replaced"] > self.refresh_grace:
                return "replaced"
            return None

    def grant_of(self, token, kind):
        with self.lock:
            rec = self._lookup(token, kind)
            if rec is None or rec["grant"] not in self.grants:
                return None
            return dict(self.grants[rec["grant"]], id=rec["grant"])

    def access_check(self, token):
        """(problem, realm, token id): problem None when the access token is good now.

        Each check counts towards an expiry armed by expire_access(after=N).
        """
        with self.lock:
            now = time.time()
            if self.expire_countdown is not None:
                if self.expire_countdown <= 0:
                    self._expire_access_now()
                    self.expire_countdown = None
                else:
                    self.expire_countdown -= 1
            rec = self._lookup(token, "access")
            if rec is None:
                return "invalid", None, None
            g = self.grants.get(rec["grant"])
            if g is None or g["state"] != "active":
                return "revoked", None, rec["id"]
            if rec["state"] == "expired" or now - rec["issued"] >= ACCESS_LIFETIME:
                return "expired", g["realm"], rec["id"]
            return None, g["realm"], rec["id"]

    def _revoke_grant(self, grant_id):
        if grant_id in self.grants:
            self.grants[grant_id]["state"] = "revoked"

    def revoke(self, token, client_id):
        """Revoke the grant of a refresh or access token; False when the token is not the client's,
        or is a refresh token replaced longer ago than the grace period: no token any more, so it
        revokes nothing (and the grant stays live)."""
        with self.lock:
            rec = self._lookup(token, "refresh") or self._lookup(token, "access")
            if rec is None or self.grants.get(rec["grant"], {}).get("client") != client_id:
                return False
            if rec["kind"] == "refresh" and rec.get("replaced") is not None and \
                    time.time() - rec["replaced"] > self.refresh_grace:
                return False
            self._revoke_grant(rec["grant"])
            self._save()
            return True

    # --- test controls ----------------------------------------------------------

    def _expire_access_now(self):
        for rec in self.tokens.values():
            if rec["kind"] == "access":
                rec["state"] = "expired"
        self._save()

    def expire_access(self, after=None):
        with self.lock:
            if after is None or after <= 0:
                self.expire_countdown = None
                self._expire_access_now()
            else:
                self.expire_countdown = after

    def age_all(self, days):
        with self.lock:
            shift = days * DAY
            for g in self.grants.values():
                g["created"] -= shift
            for rec in self.tokens.values():
                rec["issued"] -= shift
                if rec.get("replaced") is not None:
                    rec["replaced"] -= shift
            self._save()

    def describe(self):
        """The grants as the control interface lists them: no token values, nor their digests."""
        with self.lock:
            now = time.time()
            out = []
            for gid, g in self.grants.items():
                mine = [r for r in self.tokens.values() if r.get("grant") == gid]
                refresh = [r for r in mine if r["kind"] == "refresh"]
                current = next((r for r in refresh if r.get("replaced") is None), None)
                access = [r for r in mine if r["kind"] == "access"]
                live = [r for r in access if r["state"] == "active" and now - r["issued"] < ACCESS_LIFETIME]
                state = g["state"]
                if state == "active" and (not self._grant_live(gid, now) or current is None
                                          or now - current["issued"] >= REFRESH_LIFETIME):
                    state = "expired"
                out.append({
                    "kind": "oauth2", "grant": gid, "state": state, "realmId": g["realm"],
                    "age_days": round((now - g["created"]) / DAY, 4),
                    "refresh_last_use_days": round((now - current["issued"]) / DAY, 4) if current else None,
                    "refresh_tokens": len(refresh),
                    "access_tokens": len(access), "access_tokens_live": len(live),
                    "newest_access_age_seconds": round(now - max(r["issued"] for r in access), 1) if access else None,
                })
            return out
