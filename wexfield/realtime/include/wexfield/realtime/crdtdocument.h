#pragma once

#include <QByteArray>

namespace wx {

// A replicated document whose updates travel over a realtime session as opaque bytes.
// The kit declares the interface only; products bring their own document types.
class CRDTDocument {
public:
    virtual ~CRDTDocument() = default;

    // Merges an update received from a peer; applying the same update twice changes nothing.
    virtual void applyUpdate(const QByteArray& update) = 0;
    // The whole document as one update, for a peer that starts from nothing.
    virtual QByteArray encodeStateAsUpdate() const = 0;
    // A summary of what this replica has seen, from which a peer can compute what is missing.
    virtual QByteArray encodeStateVector() const = 0;
};

} // namespace wx
