/*
 * Gives an entry's message bytes: cut from the mbox file, otherwise taken from its data field.
 */
#include "EntryInput.h"

#include "MboxSource.h"

namespace EntryInput {

bool messageBytes(const Entry& entry, QByteArray* message, QString* reason)
{
    if (entry.kind == Entry::Kind::MboxMessage)
        return MboxSource::read(entry, message, reason);
    *message = entry.data;
    return true;
}

} // namespace EntryInput
