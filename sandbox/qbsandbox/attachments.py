"""The attachment files of the sample companies: which files there are, and their bytes.

Nothing is stored: every file is generated from the seed, the realm and the Attachable's Id, a
block at a time, so a file of any size can be served, hashed or read from an offset without
holding it in memory. The bytes start and end like a file of their type (PDF, JPEG, PNG, zip);
XML and plain-text files are whole, readable documents.
"""

import hashlib
import random
import threading
import urllib.parse
import uuid

BLOCK = 64 * 1024
DEFAULT_LARGE_SIZE = 5 * 1024 * 1024 + 12345

PDF, JPEG, PNG, XML, TEXT = "application/pdf", "image/jpeg", "image/png", "text/xml", "text/plain"
XLSX = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document"

# The first Attachables of a company, in this order: every kind a backup has to cope with.
# None is an Attachable that is a note only, with no file.
LARGE = "large"
SPECIAL = [
    ("Invoice 1001.pdf", PDF),
    ("receipt.jpg", JPEG),
    ("no_detail.xml", XML),
    ("Lieferschein Müller – 王记茶楼 🥐.pdf", PDF),
    ("../../etc/passwd", TEXT),
    ("a/b:c?.pdf", PDF),
    ("scan archive 2023.pdf", LARGE),
    None,
]
# Then these, numbered, over and over.
REGULAR = [("delivery-note.pdf", PDF), ("receipt.jpg", JPEG), ("order – Müller.xlsx", XLSX),
           ("photo of cake.png", PNG), ("contract.docx", DOCX), ("packing list.xml", XML)]

_HEAD = {
    PDF: (b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", b"\n%%EOF\n"),
    JPEG: (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", b"\xff\xd9"),
    PNG: (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", b"\x00\x00\x00\x00IEND\xaeB`\x82"),
    XLSX: (b"PK\x03\x04\x14\x00\x06\x00", b"PK\x05\x06" + b"\x00" * 18),
    DOCX: (b"PK\x03\x04\x14\x00\x06\x00", b"PK\x05\x06" + b"\x00" * 18),
}


def file_kind(index):
    """(file name, content type) of the index-th Attachable, or None for a note only."""
    if index < len(SPECIAL):
        return SPECIAL[index]
    name, ctype = REGULAR[(index - len(SPECIAL)) % len(REGULAR)]
    return "%d-%s" % (index + 1, name), ctype


def _text(seed_key, ctype):
    r = random.Random(seed_key + ":text")
    if ctype == XML:
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<DeliveryNote>",
                 "  <Supplier>Brûlerie Nord &amp; Söhne</Supplier>"]
        for i in range(r.randrange(5, 40)):
            lines.append('  <Line n="%d"><Item>Flour, type %d – 25 kg</Item><Qty>%d</Qty></Line>'
                         % (i + 1, r.choice((45, 55, 65, 550)), r.randrange(1, 30)))
        lines.append("</DeliveryNote>")
        return ("\n".join(lines) + "\n").encode("utf-8")
    lines = ["Not a password file: a note scanned at the counter.",
             "Its name came from a careless upload; a backup must not follow it."]
    lines += ["%d. Übergabe an Zoë, Kiste %d" % (i + 1, r.randrange(100, 999)) for i in range(r.randrange(3, 12))]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


class File:
    """The bytes of one stored file: `size` bytes generated from `seed_key`."""

    def __init__(self, seed_key, size, ctype):
        self.seed_key, self.ctype = seed_key, ctype
        self.text = _text(seed_key, ctype) if ctype in (XML, TEXT) else None
        self.size = len(self.text) if self.text is not None else size
        self.head, self.tail = _HEAD.get(ctype, (b"", b""))
        self._digests = None
        self._lock = threading.Lock()

    def _block(self, k):
        start = k * BLOCK
        end = min(self.size, start + BLOCK)
        if self.text is not None:
            return self.text[start:end]
        data = bytearray(random.Random("%s:%d" % (self.seed_key, k)).randbytes(end - start))
        for offset, piece in ((0, self.head), (self.size - len(self.tail), self.tail)):
            lo, hi = max(offset, start), min(offset + len(piece), end)
            if lo < hi:
                data[lo - start:hi - start] = piece[lo - offset:hi - offset]
        return bytes(data)

    def read(self, start=0, end=None):
        """The bytes [start, end) in pieces of at most one block."""
        end = self.size if end is None else min(end, self.size)
        pos = start
        while pos < end:
            k = pos // BLOCK
            block = self._block(k)
            piece = block[pos - k * BLOCK:min(end - k * BLOCK, len(block))]
            yield piece
            pos += len(piece)

    def digests(self):
        """(SHA-256 hex, MD5 hex), worked out once."""
        with self._lock:
            if self._digests is None:
                sha, md5 = hashlib.sha256(), hashlib.md5()
                for piece in self.read():
                    sha.update(piece)
                    md5.update(piece)
                self._digests = (sha.hexdigest(), md5.hexdigest())
            return self._digests


class UploadedFile(File):
    """The bytes of a file uploaded through the data API (kept in the company's store)."""

    def __init__(self, data, ctype):
        self.seed_key, self.ctype, self.text = None, ctype, bytes(data)
        self.size = len(self.text)
        self.head, self.tail = b"", b""
        self._digests = None
        self._lock = threading.Lock()


def seed_key(company, attachable_id):
    return "%s:%s:attachment:%s" % (company.seed, company.realm, attachable_id)


def text_size(company, attachable_id, ctype):
    """The size of a text file, which its content decides; None for other kinds."""
    if ctype not in (XML, TEXT):
        return None
    return len(_text(seed_key(company, attachable_id), ctype))


def thumbnail_size(company, attachable_id):
    return random.Random(seed_key(company, attachable_id) + ":tn").randrange(2000, 9000)


class Stored:
    """One object in the storage: an attachment's file or its thumbnail."""

    def __init__(self, company, record, thumbnail):
        aid = record["Id"]
        self.realm, self.attachable_id, self.thumbnail = company.realm, aid, thumbnail
        self.file_name = record["FileName"]
        prefix = str(uuid.UUID(bytes=hashlib.sha256(seed_key(company, aid).encode()).digest()[:16], version=4))
        if thumbnail:
            self.folder, self.name = company.realm + "/attachmentthumbnails", prefix + "tn_" + self.file_name
            self.file = File(seed_key(company, aid) + ":tn", thumbnail_size(company, aid), JPEG)
        else:
            self.folder, self.name = company.realm + "/attachments", prefix + self.file_name
            uploaded = company.store.file(company.realm, aid) if getattr(company, "store", None) else None
            self.file = UploadedFile(uploaded[1], uploaded[0]) if uploaded else File(
                seed_key(company, aid), record["Size"], record["ContentType"])
        self.key = self.folder + "/" + self.name
        self.last_modified = record["MetaData"]["LastUpdatedTime"]

    def url_path(self):
        """The key as a URL path: the file name part encoded whole, so a "/" or ".." in it stays inside it."""
        return "/" + self.folder + "/" + urllib.parse.quote(self.name, safe="")


class Catalog:
    """A company's stored objects, by key and by Attachable Id; rebuilt when its records are."""

    def __init__(self, company):
        self.by_key, self.by_id = {}, {}
        for rec in company.records("Attachable"):
            if rec.get("FileName") is None:
                continue
            objs = {"file": Stored(company, rec, False)}
            if rec.get("ThumbnailFileAccessUri"):
                objs["thumbnail"] = Stored(company, rec, True)
            self.by_id[rec["Id"]] = objs
            for obj in objs.values():
                self.by_key[obj.key] = obj


_catalog_lock = threading.Lock()


def catalog(company):
    recs = company.records("Attachable")
    with _catalog_lock:
        cached = getattr(company, "_attachment_catalog", None)
        if cached is None or cached[0] is not recs:
            cached = (recs, Catalog(company))
            company._attachment_catalog = cached
        return cached[1]
