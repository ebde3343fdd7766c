#include "backup/PageFetcher.h"

#include "QBCommon/QBOnline.h"
#include "backup/RequestPacer.h"

namespace {

// The log records of one thread, kept to be told on another.
class CollectedLog : public wxLog {
public:
    void Replay()
    {
        for (const Record& record : records)
            wxLog::OnLog(record.level, record.text, record.info);
        records.clear();
    }
    void Clear() { records.clear(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override
    {
        records.push_back({level, text, info});
    }

private:
    struct Record {
        wxLogLevel level;
        wxString text;
        wxLogRecordInfo info;
    };
    std::vector<Record> records;
};

} // namespace

struct PageFetcher::Lane {
    std::unique_ptr<QBOnline> client;
    std::thread thread;
    CollectedLog log;
    // Guarded by the fetcher's lock.
    enum class State { Free, Asked, Running, Finished } state = State::Free;
    Job job;
    Answer answer;
};

PageFetcher::PageFetcher(QBOnline& company, int count) : client(company)
{
    for (int i = 0; i < std::max(1, count); ++i) {
        auto lane = std::make_unique<Lane>();
        lane->client = client.MakeLane();
        lane->client->GetTransfer().SetCancelCheck([this] { return stopping.load(); });
        lanes.push_back(std::move(lane));
    }
    for (auto& lane : lanes)
        lane->thread = std::thread([this, &lane = *lane] { Work(lane); });
}

PageFetcher::~PageFetcher()
{
    StopAll();
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    changed.notify_all();
    for (auto& lane : lanes)
        lane->thread.join();
}

int PageFetcher::FreeLane() const
{
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i]->state == Lane::State::Free)
            return static_cast<int>(i);
    return -1;
}

bool PageFetcher::AnyBusy() const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& lane : lanes)
        if (lane->state != Lane::State::Free)
            return true;
    return false;
}

void PageFetcher::Send(int index, const Job& job)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        Lane& lane = *lanes[index];
        lane.job = job;
        lane.answer = Answer();
        lane.state = Lane::State::Asked;
    }
    changed.notify_all();
}

void PageFetcher::SendBatch(int lane, const std::string& body)
{
    Job job;
    job.kind = Job::Kind::Batch;
    job.json = true;
    job.body = body;
    Send(lane, job);
}

int PageFetcher::WaitFinished(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> guard(lock);
    int found = -1;
    changed.wait_for(guard, wait, [&] {
        for (size_t i = 0; i < lanes.size(); ++i)
            if (lanes[i]->state == Lane::State::Finished) {
                found = static_cast<int>(i);
                return true;
            }
        return false;
    });
    return found;
}

PageFetcher::Answer PageFetcher::Take(int index)
{
    Lane& lane = *lanes[index];
    std::lock_guard<std::mutex> guard(lock);
    // A finished lane's thread has let go of its log.
    if (stopping)
        lane.log.Clear();
    else
        lane.log.Replay();
    return lane.answer;
}

void PageFetcher::Release(int index)
{
    std::lock_guard<std::mutex> guard(lock);
    lanes[index]->state = Lane::State::Free;
}

void PageFetcher::StopAll()
{
    stopping = true;
    changed.notify_all();
}

void PageFetcher::Work(Lane& lane)
{
    wxLog::SetThreadActiveTarget(&lane.log);
    const wxString company = client.GetRealmID();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return closing || lane.state == Lane::State::Asked; });
            if (closing)
                break;
            lane.state = Lane::State::Running;
            job = lane.job;
        }
        Answer answer;
        answer.responsePath = lane.client->GetResponseFilePath();
        const bool paced = job.kind != Job::Kind::File;
        if (!stopping && (!paced || RequestPacer::WaitTurn(company, [this] { return stopping.load(); }))) {
            answer.sent = true;
            Perform(*lane.client, job, answer);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            lane.answer = answer;
            lane.state = Lane::State::Finished;
        }
        changed.notify_all();
    }
    wxLog::SetThreadActiveTarget(nullptr);
}

void PageFetcher::Perform(QBOnline& lane, const Job& job, Answer& answer)
{
    switch (job.kind) {
    case Job::Kind::Query:
        answer.ok = lane.GetQueryToFile(job.text, job.json);
        break;
    case Job::Kind::Batch:
        answer.ok = lane.GetBatchToFile(job.body);
        break;
    case Job::Kind::CompanyInfo:
        answer.ok = lane.GetCompanyInfo(answer.received, true, job.json);
        break;
    case Job::Kind::DownloadURL: {
        std::string url;
        answer.ok = lane.GetDownloadURL(job.text, url);
        answer.received = wxString::FromUTF8(url);
        break;
    }
    case Job::Kind::File: {
        // The address's own query is its authorisation: no credential of
        // ours goes to the storage host.
        EasyCurl& transfer = lane.GetTransfer();
        answer.code = transfer.GetURLToFile(job.text, job.filePath, wxString(), std::string(), job.size);
        answer.ok = answer.code == 0;
        answer.status = transfer.GetResponseCode();
        answer.cancelled = transfer.WasCancelled();
        answer.fileError = transfer.GetFileError();
        if (answer.code != 0)
            answer.errorText = transfer.GetErrorText(answer.code);
        return;
    }
    }
    answer.throttled = lane.IsThrottled();
    if (answer.throttled)
        answer.retryAfterSeconds = lane.GetTransfer().GetRetryAfterSeconds();
}
