"""What each company was asked for, counted as the service meters it: data reads (queries,
reads by Id, reports, change feed, downloads) apart from writes."""

import threading

KINDS = ("reads", "writes")


class Usage:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def count(self, realm, kind, n=1):
        with self.lock:
            per = self.counts.setdefault(realm, dict.fromkeys(KINDS, 0))
            per[kind] += n

    def of(self, realm):
        with self.lock:
            return dict(self.counts.get(realm) or dict.fromkeys(KINDS, 0))

    def reset(self, realm=None):
        with self.lock:
            if realm is None:
                self.counts.clear()
            else:
                self.counts.pop(realm, None)
