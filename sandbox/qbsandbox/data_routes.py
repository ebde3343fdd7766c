"""The data API's requests beyond reads: create, update, delete and void of one record (the
service's paths and bodies) with the `requestid` the service uses to answer a repeated request
once, batches, attachment uploads and the change feed."""

import email.parser
import email.policy

from . import batch, cdc, faults, responses
from .bodies import parse_body, record_answer
from .company import render_record
from .writes import Writer

JSON_TYPE = "application/json;charset=utf-8"
XML_TYPE = "application/xml;charset=utf-8"


class DataHandlers:
    """Mixed into the request handler."""

    def operation(self):
        op = (self.first_param("operation") or "").lower()
        if self.first_param("include") == "void" or op == "void":
            return "void"
        return op or None

    def once(self, company, fmt, produce):
        """Answer `produce()` -> (status, text, fmt); with a `requestid` seen before, the answer kept
        for it instead, without running anything again."""
        request_id = self.first_param("requestid")
        if request_id:
            kept = self.app.db.reply(company.realm, request_id)
            if kept is not None:
                status, text, kept_fmt = kept
                return self.respond(status, text, JSON_TYPE if kept_fmt == "json" else XML_TYPE)
        try:
            status, text, fmt = produce()
        except faults.WriteError as e:
            status, text = e.fault.status, e.fault.json() if fmt == "json" else e.fault.xml()
        if request_id:
            self.app.db.keep_reply(company.realm, request_id, status, text, fmt)
        self.respond(status, text, JSON_TYPE if fmt == "json" else XML_TYPE)

    def write(self, company, entity, fmt):
        def produce():
            self.app.usage.count(company.realm, "writes")
            body = parse_body(self.body, self.headers.get("Content-Type"), entity)
            rec, deleted = Writer(company, self.app_name).write(entity, body, self.operation())
            inner = self.with_urls(company, entity, record_answer(entity, rec, deleted, fmt), fmt)
            return 200, responses.intuit_json(entity, inner) if fmt == "json" else responses.intuit_xml(inner), fmt
        self.once(company, fmt, produce)

    def answer_fault(self, fault, fmt):
        self.respond(fault.status, fault.json() if fmt == "json" else fault.xml(),
                     JSON_TYPE if fmt == "json" else XML_TYPE)

    def batch(self, company, fmt):
        if not self.app.batch_limiter.allow(company.realm):
            return self.send_fault(responses.throttle_fault(), force_xml=not self.app.throttle_json)

        def produce():
            body = parse_body(self.body, "application/json")
            # Batches are answered in JSON: the XML form is not imitated.
            return 200, batch.run(company, body, self.app.entities, self.app_name, self.app.usage,
                                  lambda entity, t: self.with_urls(company, entity, t, "json")), "json"
        self.once(company, fmt, produce)

    def change_feed(self, company, fmt):
        self.app.usage.count(company.realm, "reads")
        try:
            entities, since = cdc.parse(self.first_param("entities"), self.first_param("changedSince"),
                                        self.app.entities, self.app.clock.now())
        except cdc.CdcError as e:
            return self.answer_fault(e.fault, fmt)
        found = cdc.changes(company, entities, since)
        text = cdc.answer(found, fmt, lambda entity, t: self.with_urls(company, entity, t, fmt))
        self.respond(200, text, JSON_TYPE if fmt == "json" else XML_TYPE)

    def upload(self, company, fmt):
        """Attachables with their files: multipart parts file_metadata_N (JSON) and file_content_N."""
        self.app.usage.count(company.realm, "writes")
        ctype = self.headers.get("Content-Type", "")
        if "multipart/form-data" not in ctype.lower():
            return self.answer_fault(faults.bad_body("Content-Type must be multipart/form-data").fault, fmt)
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode("latin-1", "replace") + b"\r\n\r\n" + self.raw_body)
        parts = {}
        for part in message.iter_parts() if message.is_multipart() else []:
            name = part.get_param("name", header="content-disposition")
            if name:
                parts[name] = part
        results = []
        try:
            index = 0
            while "file_content_%d" % index in parts:
                results.append(self.upload_one(company, parts, index))
                index += 1
            if not results:
                raise faults.missing("file_content_0")
        except faults.WriteError as e:
            return self.answer_fault(e.fault, fmt)
        if fmt == "json":
            inner = ",".join('{"Attachable":%s}' % self.with_urls(company, "Attachable",
                                                                  record_answer("Attachable", r, False, "json"),
                                                                  "json") for r in results)
            return self.respond(200, responses.intuit_json("AttachableResponse", "[" + inner + "]"), JSON_TYPE)
        inner = "\n".join("  <AttachableResponse>\n%s\n  </AttachableResponse>" % self.with_urls(
            company, "Attachable", render_record("Attachable", r, "xml", 2), "xml") for r in results)
        self.respond(200, responses.intuit_xml(inner), XML_TYPE)

    def upload_one(self, company, parts, index):
        content = parts["file_content_%d" % index]
        data = content.get_payload(decode=True) or b""
        meta = parts.get("file_metadata_%d" % index)
        body = parse_body(meta.get_payload(decode=True).decode("utf-8", "replace"),
                          meta.get_content_type()) if meta is not None else {}
        if "Attachable" in body and isinstance(body["Attachable"], dict):
            body = body["Attachable"]
        body = dict(body)
        body.setdefault("FileName", content.get_filename() or "file_%d" % index)
        file_type = body.get("ContentType") or content.get_content_type() or "application/octet-stream"
        with company.lock:
            rid = company.next_id("Attachable")
            system = {"FileAccessUri": "/v3/company/%s/download/%s" % (company.realm, rid),
                      "TempDownloadUri": "{{temp-url:file:%s}}" % rid, "Size": len(data),
                      "ContentType": file_type}
            if company.store is not None:
                company.store.put_file(company.realm, rid, file_type, data)
            return Writer(company, self.app_name).create("Attachable", body, system)
