#pragma once

#include "FullEmailAddress.h"
#include "MimePart.h"
#include "plico_export.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

/**
 * One parsed message: subject, message ID, date, sender and address lists,
 * and the root of its MimePart tree.
 *
 * Created by EmlParser with new and no QObject parent; the caller owns it and
 * deletes it. Deleting it releases the part tree, except parts that a caller
 * still holds. Getters return copies; setters store what they are given.
 */
class PLICO_EXPORT MimeMessage : public QObject
{
    Q_OBJECT

public:
    explicit MimeMessage(QObject* parent = nullptr);
    ~MimeMessage() override;

    QString subject();
    void setSubject(const QString& subject);
    QString messageID();
    void setMessageID(const QString& messageID);
    /** Null (invalid) until set. */
    QDateTime date();
    void setDate(const QDateTime& date);

    FullEmailAddress sender() const;
    /** Copies sender; the argument is not changed. */
    void setSender(FullEmailAddress& sender);
    QList<FullEmailAddress> from();
    void setFrom(QList<FullEmailAddress> from);
    QList<FullEmailAddress> replyTo();
    void setReplyTo(QList<FullEmailAddress> replyTo);
    QList<FullEmailAddress> to();
    void setTo(QList<FullEmailAddress> to);
    QList<FullEmailAddress> cc();
    void setCc(QList<FullEmailAddress> cc);
    QList<FullEmailAddress> bcc();
    void setBcc(QList<FullEmailAddress> bcc);

    /** Always empty: nothing in the library writes message-level headers. */
    QMap<QString, QString> headers();

    /** May be null for a message that no parser filled. */
    std::shared_ptr<MimePart> rootPart();
    void setRootPart(std::shared_ptr<MimePart> part);

    /** The first non-empty text/plain content in pre-order, decoded as UTF-8; null when none. */
    QString plainTextBody() const;
    /** The first non-empty text/html content in pre-order, decoded as UTF-8; null when none. */
    QString htmlBody() const;
    /**
     * Depth-first search from part for a content type that begins with
     * mimeType (case-sensitive). part itself answers even with empty content;
     * below it, parts with empty content are passed over. Null when none.
     */
    static QByteArray findFirstMimePart(std::shared_ptr<MimePart> part, const QString& mimeType);
    /** findFirstMimePart, decoded as UTF-8 whatever the part's charset. */
    static QString findFirstTextPart(std::shared_ptr<MimePart> part, const QString& mimeType);

    /**
     * The MIME structure as text: each part's metadata() block, indented by
     * eight spaces per level and closed by a line holding only its indentation,
     * in depth-first pre-order. Empty for a message without a root part.
     */
    QString partsStructure();
    /** Appends to out the block of part, then those of its descendants. */
    void buildBranchForPart(QString& out, std::shared_ptr<MimePart> part, QString prefix);
    /** text with prefix before every line, including an empty last piece. */
    QString indentation(const QString& text, QString& prefix);

private:
    void initFullEmailList(QList<FullEmailAddress>& target, QList<FullEmailAddress> source);

    QString m_subject;
    QString m_messageID;
    QDateTime m_date;
    FullEmailAddress m_sender;
    QList<FullEmailAddress> m_from;
    QList<FullEmailAddress> m_to;
    QList<FullEmailAddress> m_cc;
    QList<FullEmailAddress> m_bcc;
    QList<FullEmailAddress> m_replyTo;
    QMap<QString, QString> m_headers;
    std::shared_ptr<MimePart> m_rootPart;
};
