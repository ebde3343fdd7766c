"""The sandbox's clock: real time plus an offset the tests can move forward (kept in the store)."""

import datetime
import threading
import time

_PACIFIC_STD = datetime.timedelta(hours=-8)


def pacific(epoch):
    """The service's form of a record time: Pacific time with its offset, whole seconds."""
    utc = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    # Daylight saving time in the US: second Sunday of March to first Sunday of November, 2 a.m.
    year = utc.year
    march = datetime.datetime(year, 3, 8 + (6 - datetime.date(year, 3, 8).weekday()) % 7, 10,
                              tzinfo=datetime.timezone.utc)
    november = datetime.datetime(year, 11, 1 + (6 - datetime.date(year, 11, 1).weekday()) % 7, 9,
                                 tzinfo=datetime.timezone.utc)
    offset = _PACIFIC_STD + (datetime.timedelta(hours=1) if march <= utc < november else datetime.timedelta())
    local = utc.astimezone(datetime.timezone(offset))
    return local.isoformat()


def parse_time(text):
    """Epoch seconds of an ISO 8601 date or date-time (a date alone is midnight Pacific); ValueError."""
    text = text.strip()
    if len(text) == 10:
        text += "T00:00:00-08:00"
    if text.endswith("Z"):
        text = text[:-1] + "+00:00"
    t = datetime.datetime.fromisoformat(text)
    if t.tzinfo is None:
        t = t.replace(tzinfo=datetime.timezone(_PACIFIC_STD))
    return t.timestamp()


class Clock:
    def __init__(self, store=None):
        self.store = store
        self.lock = threading.Lock()
        self.offset = float(store.setting("clock_offset", "0")) if store else 0.0

    def now(self):
        return time.time() + self.offset

    def advance(self, seconds):
        with self.lock:
            self.offset += seconds
            if self.store:
                self.store.set_setting("clock_offset", self.offset)
        return self.now()

    def reset(self):
        with self.lock:
            self.offset = 0.0
            if self.store:
                self.store.set_setting("clock_offset", 0)
