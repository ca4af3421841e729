#pragma once

#include "kestrel_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

/**
 * One language bundle: the texts of one module in one language.
 *
 * A bundle file is UTF-8 text named "<module>_<lang>.lang". Its first line is
 * the header "module=<module>;lang=<lang>"; each further line is "Key=text".
 */
class KESTREL_EXPORT LangBundle
{
public:
    /**
     * Reads "dir/module_lang.lang"; dir may be a Qt resource path such as
     * ":resources/lang". Never returns null.
     * Throws Exception when the file cannot be read, when its header line is
     * missing, malformed or names another module or language, or when an
     * entry line has no "=".
     */
    static std::shared_ptr<LangBundle> load(const QString& dir, const QString& module, const QString& lang);

    /** Builds a bundle from memory; used by load() and by tests. */
    LangBundle(const QString& module, const QString& lang, const QHash<QString, QString>& texts);

    QString module() const;
    QString language() const;
    bool contains(const QString& key) const;
    /** The text of key; a null text when the bundle does not hold it. */
    QString text(const QString& key) const;
    QStringList keys() const;

private:
    QString m_module;
    QString m_language;
    QHash<QString, QString> m_texts;
};
