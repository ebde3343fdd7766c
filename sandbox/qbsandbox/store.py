"""The companies' changes on disk: one sqlite file under --data, so changes survive a restart.

Only what differs from the generated starting point is kept: the current form of every record
that was created or changed (or its tombstone once deleted), the answers kept for `requestid`,
and the sandbox's own settings (the clock).
"""

import json
import os
import sqlite3
import threading

FILE_NAME = "companies.sqlite3"

_SCHEMA = """
create table if not exists records (
  realm text not null, entity text not null, id text not null,
  body text not null,           -- the record as JSON (a deleted one: Id and MetaData)
  deleted integer not null default 0,
  primary key (realm, entity, id));
create table if not exists replies (
  realm text not null, request_id text not null,
  status integer not null, body text not null, fmt text not null,
  primary key (realm, request_id));
create table if not exists files (
  realm text not null, id text not null, content_type text not null, data blob not null,
  primary key (realm, id));
create table if not exists settings (key text primary key, value text not null);
"""


class Store:
    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.path = os.path.join(folder, FILE_NAME)
        self.lock = threading.Lock()
        self.db = sqlite3.connect(self.path, check_same_thread=False, isolation_level=None)
        self.db.execute("pragma journal_mode=wal")
        self.db.execute("pragma synchronous=normal")
        self.db.executescript(_SCHEMA)

    # --- records ---------------------------------------------------------------

    def changes(self, realm):
        """{entity: {Id: (record dict, deleted)}} of one company."""
        out = {}
        with self.lock:
            rows = self.db.execute("select entity, id, body, deleted from records where realm = ?",
                                   (realm,)).fetchall()
        for entity, rid, body, deleted in rows:
            out.setdefault(entity, {})[rid] = (json.loads(body), bool(deleted))
        return out

    def put(self, realm, items):
        """Write [(entity, Id, record dict, deleted)] in one transaction."""
        with self.lock:
            self.db.execute("begin")
            try:
                self.db.executemany(
                    "insert or replace into records (realm, entity, id, body, deleted) values (?, ?, ?, ?, ?)",
                    [(realm, e, i, json.dumps(b, ensure_ascii=False), int(d)) for e, i, b, d in items])
                self.db.execute("commit")
            except BaseException:
                self.db.execute("rollback")
                raise

    def clear(self, realm):
        with self.lock:
            self.db.execute("delete from records where realm = ?", (realm,))
            self.db.execute("delete from replies where realm = ?", (realm,))
            self.db.execute("delete from files where realm = ?", (realm,))

    # --- answers kept for requestid --------------------------------------------

    def reply(self, realm, request_id):
        with self.lock:
            row = self.db.execute("select status, body, fmt from replies where realm = ? and request_id = ?",
                                  (realm, request_id)).fetchone()
        return row

    def keep_reply(self, realm, request_id, status, body, fmt):
        with self.lock:
            self.db.execute("insert or replace into replies values (?, ?, ?, ?, ?)",
                            (realm, request_id, status, body, fmt))

    # --- uploaded attachment files ------------------------------------------------

    def put_file(self, realm, rid, content_type, data):
        with self.lock:
            self.db.execute("insert or replace into files values (?, ?, ?, ?)", (realm, rid, content_type, data))

    def file(self, realm, rid):
        with self.lock:
            return self.db.execute("select content_type, data from files where realm = ? and id = ?",
                                   (realm, rid)).fetchone()

    def file_ids(self, realm):
        with self.lock:
            return [r[0] for r in self.db.execute("select id from files where realm = ?", (realm,))]

    # --- settings ------------------------------------------------------------------

    def setting(self, key, default=None):
        with self.lock:
            row = self.db.execute("select value from settings where key = ?", (key,)).fetchone()
        return row[0] if row else default

    def set_setting(self, key, value):
        with self.lock:
            self.db.execute("insert or replace into settings values (?, ?)", (key, str(value)))
