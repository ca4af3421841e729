#pragma once

#include "plico_export.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

/**
 * One MIME entity of a message: its description, its headers, its
 * transfer-decoded content and its sub-parts.
 *
 * Always created with std::make_shared and held through
 * std::shared_ptr<MimePart>; a part owns its children through its children
 * list, never through QObject parenthood. Setters store what they are given.
 */
class PLICO_EXPORT MimePart : public QObject
{
    Q_OBJECT

public:
    explicit MimePart(QObject* parent = nullptr);
    ~MimePart() override;

    QString contentType() const;
    void setContentType(const QString& contentType);
    QString charset() const;
    void setCharset(const QString& charset);
    QString disposition() const;
    void setDisposition(const QString& disposition);
    QString filename() const;
    void setFilename(const QString& filename);
    QString contentID() const;
    void setContentID(const QString& contentID);

    QByteArray content();
    void setContent(const QByteArray& content);

    /** A copy of the header map: one value per name, ordered by name, case-sensitive. */
    QMap<QString, QString> headesr();
    /** Stores name -> value; a name already present gets the new value. */
    void insertHeader(const QString& name, const QString& value);
    /** Same as insertHeader. */
    void appendHeader(const QString& name, const QString& value);

    /** A copy of the children list; the parts themselves are shared. */
    QList<std::shared_ptr<MimePart>> children();
    /** Appends part (shared, not copied); a null pointer is ignored. */
    void appendSubpart(std::shared_ptr<MimePart> part);

    /** True when the part has children, whatever its content type. */
    bool isMultipart() const;
    /** The disposition is "inline", ignoring case. */
    bool isInline() const;
    /** The content type begins with "text/" (case-sensitive). */
    bool isText() const;
    /** A leaf meant to be shown as a separate file; see the rules in the .cpp. */
    bool isAttachment() const;
    /** Inline, and the content type begins with "image/" (case-sensitive). */
    bool isInlineImage() const;

    /** Six localised lines describing the part, each ended by "\n". */
    QString metadata();

private:
    QString m_contentType;
    QString m_charset;
    QString m_disposition;
    QString m_filename;
    QString m_contentID;
    QMap<QString, QString> m_headers;
    QByteArray m_content;
    QList<std::shared_ptr<MimePart>> m_children;
};
