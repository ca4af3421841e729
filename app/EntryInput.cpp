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

QString noMessageReason(const QByteArray& data)
{
    return data.isEmpty() ? QStringLiteral("fichier vide")
                          : QStringLiteral("aucun message n'a pu être lu dans ce fichier");
}

} // namespace EntryInput
