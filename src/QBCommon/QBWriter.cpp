#include "QBCommon/QBWriter.h"

#include <cctype>
#include <chrono>

#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/FileBytes.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/QBOnline.h"
#include "backup/RequestPacer.h"

namespace {

const int kThrottlePauseMs = 1500;
const char* const kJson = "application/json";

std::string PathOf(const std::string& entity)
{
    std::string path;
    for (char c : entity)
        path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

const archive::Value* Member(const archive::Value& value, std::string_view name)
{
    return value.IsObject() ? value.Find(name) : nullptr;
}

std::string Text(const archive::Value* value)
{
    return value ? value->text() : std::string();
}

// "6240 Duplicate Name Exists Error: The name supplied already exists." from
// the service's JSON fault, with each error of it.
std::string FaultLine(const archive::Value& answer)
{
    const archive::Value* fault = Member(answer, "Fault");
    if (!fault)
        fault = Member(answer, "fault");
    if (!fault)
        return std::string();
    std::string line;
    const archive::Value* errors = Member(*fault, "Error");
    if (!errors)
        errors = Member(*fault, "error");
    if (errors && errors->IsArray()) {
        for (const archive::Value& error : errors->items()) {
            if (!line.empty())
                line += "; ";
            std::string code = Text(Member(error, "code"));
            std::string message = Text(Member(error, "Message"));
            std::string detail = Text(Member(error, "Detail"));
            line += code.empty() ? message : code + " " + message;
            if (!detail.empty() && detail != message)
                line += ": " + detail;
        }
    }
    if (line.empty())
        line = Text(Member(*fault, "type"));
    return line.empty() ? "an unexplained fault" : line;
}

bool FaultCode(const archive::Value& answer, const std::string& code)
{
    const archive::Value* fault = Member(answer, "Fault");
    const archive::Value* errors = fault ? Member(*fault, "Error") : nullptr;
    if (!errors || !errors->IsArray())
        return false;
    for (const archive::Value& error : errors->items())
        if (Text(Member(error, "code")) == code)
            return true;
    return false;
}

std::string JsonBody(const archive::Value& value)
{
    return archive::ToJson(value);
}

// An update's body: Id and SyncToken first, as the service shows them.
archive::Value UpdateBody(const std::string& id, const std::string& syncToken, const archive::Value& members,
                          bool sparse)
{
    archive::Value body = archive::Value::Object();
    body.Add("Id", archive::Value::String(id));
    body.Add("SyncToken", archive::Value::String(syncToken));
    body.Add("sparse", archive::Value::Bool(sparse));
    for (const archive::Value::Member& member : members.members())
        if (member.first != "Id" && member.first != "SyncToken" && member.first != "sparse")
            body.Add(member.first, member.second);
    return body;
}

} // namespace

QBWriter::QBWriter(QBOnline& online, WriteLog* log, std::function<bool()> cancelled)
    : online(online), log(log), cancelled(std::move(cancelled))
{
}

std::string QBWriter::RequestId(const std::string& backup, const std::string& entity, const std::string& id,
                                const std::string& target, const std::string& action)
{
    // The parts are length-prefixed so that no two lists of parts read alike.
    std::string key;
    for (const std::string* part : {&backup, &entity, &id, &target, &action})
        key += std::to_string(part->size()) + ":" + *part + ";";
    CryptoPP::SHA256 hash;
    unsigned char digest[CryptoPP::SHA256::DIGESTSIZE];
    hash.CalculateDigest(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::string hex;
    CryptoPP::HexEncoder encoder(new CryptoPP::StringSink(hex), false);
    encoder.Put(digest, 20);
    encoder.MessageEnd();
    return "qv-" + hex.substr(0, 40);
}

std::string QBWriter::UploadBody(const archive::Value& attachable, const std::string& fileName,
                                 const std::string& contentType, const std::string& fileBytes,
                                 const std::string& boundary)
{
    std::string quoted;
    for (char c : fileName)
        quoted += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
    std::string body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file_metadata_0\"; filename=\"attachment.json\"\r\n";
    body += "Content-Type: application/json\r\n\r\n";
    body += archive::ToJson(attachable) + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file_content_0\"; filename=\"" + quoted + "\"\r\n";
    body +=
        "Content-Type: " + (contentType.empty() ? std::string("application/octet-stream") : contentType) + "\r\n\r\n";
    body += fileBytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

WriteResult QBWriter::Read(const std::string& entity, const std::string& id)
{
    WriteRequest request;
    request.kind = WriteRequest::Kind::Read;
    request.entity = entity;
    request.id = id;
    return Send(request, PathOf(entity) + "/" + OAuth::URLEncode(id), std::string(), nullptr, nullptr);
}

WriteResult QBWriter::Create(const std::string& entity, const archive::Value& body, const std::string& requestId)
{
    WriteRequest request{WriteRequest::Kind::Create, entity, std::string(), requestId};
    return Write(request, PathOf(entity), std::string(), kJson, JsonBody(body));
}

WriteResult QBWriter::Update(const std::string& entity, const std::string& id, const std::string& plannedSyncToken,
                             const archive::Value& members, const std::string& requestId, bool sparse)
{
    WriteResult now = Read(entity, id);
    if (now.outcome != WriteResult::Outcome::Done)
        return now;
    const std::string current = Text(Member(now.record, "SyncToken"));
    if (!plannedSyncToken.empty() && current != plannedSyncToken) {
        now.outcome = WriteResult::Outcome::Conflict;
        return now;
    }
    WriteRequest request{WriteRequest::Kind::Update, entity, id, requestId};
    return Write(request, PathOf(entity), std::string(), kJson, JsonBody(UpdateBody(id, current, members, sparse)));
}

WriteResult QBWriter::Delete(const std::string& entity, const std::string& id, const std::string& plannedSyncToken,
                             const std::string& requestId)
{
    WriteResult now = Read(entity, id);
    if (now.outcome != WriteResult::Outcome::Done)
        return now;
    const std::string current = Text(Member(now.record, "SyncToken"));
    if (current != plannedSyncToken) {
        now.outcome = WriteResult::Outcome::Conflict;
        return now;
    }
    archive::Value body = archive::Value::Object();
    body.Add("Id", archive::Value::String(id));
    body.Add("SyncToken", archive::Value::String(current));
    WriteRequest request{WriteRequest::Kind::Delete, entity, id, requestId};
    return Write(request, PathOf(entity), "operation=delete", kJson, JsonBody(body));
}

WriteResult QBWriter::Upload(const archive::Value& attachable, const std::string& fileName,
                             const std::string& contentType, const std::string& fileBytes, const std::string& requestId)
{
    // A boundary that the file cannot hold by chance: derived from the
    // requestid, and checked.
    std::string boundary = "qv-boundary-" + requestId;
    while (fileBytes.find(boundary) != std::string::npos)
        boundary += "-x";
    WriteRequest request{WriteRequest::Kind::Upload, "Attachable", std::string(), requestId};
    return Write(request, "upload", std::string(), "multipart/form-data; boundary=" + boundary,
                 UploadBody(attachable, fileName, contentType, fileBytes, boundary));
}

WriteResult QBWriter::Write(const WriteRequest& request, const std::string& path, const std::string& query,
                            const std::string& contentType, const std::string& body)
{
    std::string fullQuery = "requestid=" + OAuth::URLEncode(request.requestId);
    if (!query.empty())
        fullQuery = query + "&" + fullQuery;
    if (log)
        log->Sending(request);
    WriteResult result = Send(request, path, fullQuery, &contentType, &body);
    if (log)
        log->Answered(request, result);
    return result;
}

WriteResult QBWriter::Send(const WriteRequest& request, const std::string& path, const std::string& query,
                           const std::string* contentType, const std::string* body)
{
    QBOnline::RequestBody post;
    if (body) {
        post.contentType = *contentType;
        post.bytes = *body;
    }
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        WriteResult result;
        if (cancelled && cancelled()) {
            result.fault = "cancelled";
            return result;
        }
        RequestPacer::WaitTurn(online.GetRealmID());
        if (!online.SendDataRequest(path, query, body ? &post : nullptr)) {
            result.fault = "no answer from QuickBooks Online";
            return result;
        }
        if (!online.IsThrottled())
            return ReadAnswer(request);
        // A throttled request was not carried out: sending it again is safe.
        if (std::chrono::steady_clock::now() - since >= std::chrono::seconds(throttleLimitSeconds)) {
            result.fault = "QuickBooks Online refused the requests as too many; try again later";
            return result;
        }
        wxMilliSleep(kThrottlePauseMs);
    }
}

WriteResult QBWriter::ReadAnswer(const WriteRequest& request)
{
    const std::string& entity = request.entity;
    const bool upload = request.kind == WriteRequest::Kind::Upload;
    WriteResult result;
    std::string bytes;
    archive::Value answer;
    std::string error;
    const long status = online.GetTransfer().GetResponseCode();
    if (!ReadFileBytes(online.GetResponseFilePath(), bytes) || !archive::FromJson(bytes, answer, error)) {
        result.outcome = WriteResult::Outcome::Fault;
        result.fault = "an answer that is no JSON (HTTP status " + std::to_string(status) + ")";
        return result;
    }
    const std::string fault = FaultLine(answer);
    if (!fault.empty()) {
        // 610 on a read: the record is not there. On a write it names a
        // reference the service could not follow.
        const bool gone = request.kind == WriteRequest::Kind::Read && FaultCode(answer, "610");
        result.outcome = gone ? WriteResult::Outcome::Gone : WriteResult::Outcome::Fault;
        result.fault = fault;
        return result;
    }
    const archive::Value* record = Member(answer, entity);
    if (upload) {
        // {"AttachableResponse": [{"Attachable": {...}} or {"Fault": {...}}]}
        const archive::Value* list = Member(answer, "AttachableResponse");
        const archive::Value* first = list && list->IsArray() && !list->items().empty() ? &list->items()[0] : nullptr;
        const std::string itemFault = first ? FaultLine(*first) : std::string();
        if (!itemFault.empty()) {
            result.outcome = WriteResult::Outcome::Fault;
            result.fault = itemFault;
            return result;
        }
        record = first ? Member(*first, "Attachable") : nullptr;
    }
    if (!record || !record->IsObject() || status != 200) {
        result.outcome = WriteResult::Outcome::Fault;
        result.fault = "an answer without the " + entity + " record (HTTP status " + std::to_string(status) + ")";
        return result;
    }
    result.outcome = WriteResult::Outcome::Done;
    result.record = *record;
    return result;
}
