"""Issued OAuth tokens, kept in the data folder so that a restarted sandbox keeps them."""

import hmac
import json
import os
import secrets
import string
import threading
import time

DAY = 86400.0
ACCESS_LIFETIME_DAYS = 180
RENEWAL_WINDOW_DAYS = 30
REQUEST_TOKEN_LIFETIME = 3600.0

_ALNUM = string.ascii_letters + string.digits


def _random(n, alphabet=_ALNUM):
    return "".join(secrets.choice(alphabet) for _ in range(n))


class TokenStore:
    """Request and access tokens with their secrets, state, realm and issue time."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.path = os.path.join(folder, "tokens.json")
        self.lock = threading.RLock()
        self.tokens = {}
        try:
            with open(self.path, encoding="utf-8") as f:
                data = json.load(f)
            if isinstance(data, dict) and isinstance(data.get("tokens"), dict):
                self.tokens = data["tokens"]
        except (OSError, ValueError):
            pass

    def _save(self):
        tmp = self.path + ".tmp"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"tokens": self.tokens}, f, indent=1)
        os.replace(tmp, self.path)

    def get(self, key):
        with self.lock:
            rec = self.tokens.get(key) if isinstance(key, str) else None
            return dict(rec) if rec else None

    @staticmethod
    def age_days(rec, now=None):
        return ((now or time.time()) - rec["issued"]) / DAY

    # --- request tokens ---------------------------------------------------

    def new_request_token(self, consumer, callback):
        with self.lock:
            key = "qyprd" + _random(43)
            rec = {"kind": "request", "secret": _random(40), "consumer": consumer, "issued": time.time(),
                   "state": "new", "callback": callback, "verifier": None, "realm": None}
            self.tokens[key] = rec
            self._save()
            return key, dict(rec)

    def request_token_problem(self, key):
        """None when `key` is a live request token, else the OAuth problem name."""
        rec = self.get(key)
        if not rec or rec["kind"] != "request":
            return "token_rejected"
        if rec["state"] == "used":
            return "token_used"
        if time.time() - rec["issued"] > REQUEST_TOKEN_LIFETIME:
            return "token_expired"
        return None

    def authorise(self, key, realm):
        """The user's consent: bind the request token to `realm`; returns the verifier."""
        with self.lock:
            if self.request_token_problem(key):
                return None
            rec = self.tokens[key]
            rec["state"] = "authorised"
            rec["realm"] = realm
            rec["verifier"] = _random(7, string.ascii_lowercase + string.digits)
            self._save()
            return rec["verifier"]

    def verifier_matches(self, key, verifier):
        rec = self.get(key)
        return bool(rec and rec["kind"] == "request" and rec["state"] == "authorised" and rec["verifier"]
                    and hmac.compare_digest(rec["verifier"].encode(), (verifier or "").encode()))

    # --- access tokens ----------------------------------------------------

    def _new_access(self, consumer, realm):
        key = "qyprd" + _random(43)
        rec = {"kind": "access", "secret": _random(40), "consumer": consumer, "issued": time.time(),
               "state": "active", "realm": realm}
        self.tokens[key] = rec
        return key, dict(rec)

    def exchange(self, request_key):
        """Turn an authorised request token into an access token (once)."""
        with self.lock:
            req = self.tokens[request_key]
            req["state"] = "used"
            key, rec = self._new_access(req["consumer"], req["realm"])
            self._save()
            return key, rec

    def access_token_problem(self, key):
        rec = self.get(key)
        if not rec or rec["kind"] != "access":
            return "token_rejected"
        if rec["state"] == "revoked":
            return "token_revoked"
        if self.age_days(rec) >= ACCESS_LIFETIME_DAYS:
            return "token_expired"
        return None

    def renew(self, key):
        """New access token for the same realm; the old one is revoked."""
        with self.lock:
            old = self.tokens[key]
            old["state"] = "revoked"
            new_key, rec = self._new_access(old["consumer"], old["realm"])
            self._save()
            return new_key, rec

    def revoke(self, key):
        with self.lock:
            if key in self.tokens:
                self.tokens[key]["state"] = "revoked"
                self._save()

    def age_all(self, days):
        with self.lock:
            for rec in self.tokens.values():
                rec["issued"] -= days * DAY
            self._save()


class NonceCache:
    """Nonces seen within the timestamp window; a repeat is a replay."""

    def __init__(self, window):
        self.window = window
        self.lock = threading.Lock()
        self.seen = {}

    def add(self, key):
        now = time.time()
        with self.lock:
            if len(self.seen) > 10000:
                self.seen = {k: t for k, t in self.seen.items() if now - t < 2 * self.window}
            if key in self.seen:
                return False
            self.seen[key] = now
            return True
