// The one door for requests that change a company: create, sparse update,
// delete, deactivate and reactivate, and the upload of an attachment with its
// file. Every write carries a `requestid`, so that the service answers a
// repeated request with the first one's result instead of acting twice; an
// update reads the record's SyncToken again just before it is sent; requests
// are paced and throttling waited out as a backup's reads are; and each
// request is told to a WriteLog before it is sent and after its answer.
#pragma once

#include <functional>
#include <string>

#include "archive/RecordValue.h"

class QBOnline;

struct WriteRequest {
    enum class Kind { Read, Create, Update, Delete, Upload };
    Kind kind = Kind::Read;
    std::string entity; // "Invoice"
    std::string id;     // the record's Id in the company (empty for a create)
    std::string requestId;
};

struct WriteResult {
    enum class Outcome {
        Done,     // the service did it; `record` is its answer
        Conflict, // the record changed since it was planned: nothing sent
        Gone,     // the record is not in the company (fault 610)
        Fault,    // the service refused: `fault` says why
        NoAnswer, // the request failed or was cancelled; it may have arrived
    };
    Outcome outcome = Outcome::NoAnswer;
    archive::Value record;
    std::string fault; // one line: the service's code, message and detail
};

// Where each write request is recorded, durably, before it is sent and once
// its answer is in.
class WriteLog {
public:
    virtual ~WriteLog() = default;
    virtual void Sending(const WriteRequest& request) = 0;
    virtual void Answered(const WriteRequest& request, const WriteResult& result) = 0;
};

class QBWriter {
public:
    // `cancelled` is asked between requests and while a throttle is waited
    // out; `log` may be null (reads are never logged).
    QBWriter(QBOnline& online, WriteLog* log, std::function<bool()> cancelled);

    // The longest a throttled request is tried again, as for a backup.
    void SetThrottleLimitSeconds(int seconds) { throttleLimitSeconds = seconds; }

    // The record as the company has it now.
    WriteResult Read(const std::string& entity, const std::string& id);
    // `body` without Id, SyncToken or other read-only members.
    WriteResult Create(const std::string& entity, const archive::Value& body, const std::string& requestId);
    // A sparse update of `members` (an object) of record `id`, sent only when
    // the company's SyncToken is still `plannedSyncToken` (else Conflict).
    // Not `sparse`: `members` are the whole record, and what they leave out
    // is cleared. An empty `plannedSyncToken` takes the record as it is now
    // (for a record the caller has just created).
    WriteResult Update(const std::string& entity, const std::string& id, const std::string& plannedSyncToken,
                       const archive::Value& members, const std::string& requestId, bool sparse = true);
    // Deletes a transaction, under the same SyncToken check.
    WriteResult Delete(const std::string& entity, const std::string& id, const std::string& plannedSyncToken,
                       const std::string& requestId);
    // Creates an Attachable with its file.
    WriteResult Upload(const archive::Value& attachable, const std::string& fileName, const std::string& contentType,
                       const std::string& fileBytes, const std::string& requestId);

    // A requestid (at most 50 characters, as the service allows) that is the
    // same for the same write of the same record from the same backup into
    // the same company, and differs otherwise.
    static std::string RequestId(const std::string& backup, const std::string& entity, const std::string& id,
                                 const std::string& target, const std::string& action);
    // The multipart body of an upload, with `boundary` between its parts.
    static std::string UploadBody(const archive::Value& attachable, const std::string& fileName,
                                  const std::string& contentType, const std::string& fileBytes,
                                  const std::string& boundary);

private:
    // Sends one request, paced, again while throttled; reads the answer.
    WriteResult Send(const WriteRequest& request, const std::string& path, const std::string& query,
                     const std::string* contentType, const std::string* body);
    WriteResult Write(const WriteRequest& request, const std::string& path, const std::string& query,
                      const std::string& contentType, const std::string& body);
    // The answer in the response file as a result for `entity`.
    WriteResult ReadAnswer(const WriteRequest& request);

    QBOnline& online;
    WriteLog* log;
    std::function<bool()> cancelled;
    int throttleLimitSeconds = 600;
};
