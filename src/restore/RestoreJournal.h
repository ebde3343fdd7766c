// The restore journal: a file next to the backup that holds the plan and
// every step taken for it, each line synced to disk before the program goes
// on. A write is entered before it is sent and again with its answer, so a
// restore that was cancelled, killed or cut off can be resumed from it
// without writing anything twice: a create that was sent but not answered
// is sent again with the same requestid, which the service answers with the
// record it made the first time.
#pragma once

#include <map>
#include <string>

#include <wx/file.h>
#include <wx/string.h>

#include "QBCommon/QBWriter.h"
#include "restore/RestorePlan.h"

namespace restore {

// Where an item of the plan stands.
struct ItemState {
    enum class Step { Planned, Sent, Done, Failed, Conflict, Unanswered };
    Step step = Step::Planned;
    std::string newId;  // for a create that was done
    std::string detail; // the service's fault, or why it conflicted
};

class RestoreJournal : public WriteLog {
public:
    // A new journal for `plan` at `path` (which must not exist yet).
    bool Create(const wxString& path, const RestorePlan& plan, std::string& error);
    // An existing journal: its plan and the state of each item. The last
    // line may have been cut short by a kill; it is passed by. Unwritable:
    // it was read but cannot take more steps.
    enum class OpenResult { Opened, NotAJournal, Unwritable };
    OpenResult Open(const wxString& path, RestorePlan& plan, std::string& error);

    const wxString& Path() const { return path; }
    const std::map<size_t, ItemState>& States() const { return states; }
    ItemState State(size_t item) const;

    // The item of the plan the next writes belong to.
    void SetItem(size_t item) { current = item; }
    // Nothing was written: the record changed since the plan was made.
    void Conflict(const std::string& why);

    void Sending(const WriteRequest& request) override;
    void Answered(const WriteRequest& request, const WriteResult& result) override;

    // False once a line could not be written and synced: the restore must
    // stop, as it could no longer be resumed safely.
    bool Healthy() const { return healthy; }

    // "<manifest>-restore-<stamp>.journal" beside the backup's manifest.
    static wxString PathFor(const wxString& manifest, const wxString& stamp);

private:
    void Append(const std::string& line);
    void Apply(const std::string& line);

    wxString path;
    wxFile file;
    size_t current = 0;
    std::map<size_t, ItemState> states;
    bool healthy = true;
};

} // namespace restore
