// The references one record holds to others (every *Ref, LinkedTxn.TxnId,
// AttachableRef.EntityRef, a ParentRef to its own kind), and the map from a
// backup's Ids to the Ids that records restored afresh were given.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "archive/RecordValue.h"

namespace restore {

// Told each reference's target type and Id; answers true with
// `replacement` set to make the reference name another Id.
using RefVisitor = std::function<bool(const std::string& entity, const std::string& id, std::string& replacement)>;

// Calls `each` for every reference of `record` (of type `entity`) whose
// target type is known; references to what is no record (CurrencyRef) and
// to types a backup does not hold are passed by.
void ForEachRef(const std::string& entity, archive::Value& record, const RefVisitor& each);

class IdMap {
public:
    void Add(const std::string& entity, const std::string& oldId, const std::string& newId);
    // The new Id, or null when the record kept its Id (or is unknown).
    const std::string* Find(const std::string& entity, const std::string& oldId) const;
    size_t Size() const { return ids.size(); }
    const std::map<std::pair<std::string, std::string>, std::string>& All() const { return ids; }

private:
    std::map<std::pair<std::string, std::string>, std::string> ids;
};

// Rewrites every reference of `record` that the map knows.
void RewriteRefs(const std::string& entity, archive::Value& record, const IdMap& map);

} // namespace restore
