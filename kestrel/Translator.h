#pragma once

#include "kestrel_export.h"

#include <QList>
#include <QString>

#include <memory>

class LangBundle;

/**
 * The process-wide translator: answers texts by key from the bundles that
 * were inserted into it. Not thread-safe; the system uses it from one thread.
 */
class KESTREL_EXPORT Translator
{
public:
    /** The one instance; never null, lives until the process exits. */
    static Translator* getInstance();

    /**
     * Adds a bundle. A bundle inserted later answers before the earlier ones
     * for the keys they share. Throws Exception for a null bundle.
     */
    void insertBundle(std::shared_ptr<LangBundle> bundle);

    /** The text of key; the key itself when no bundle holds it, so that a missing text shows. */
    QString string(const QString& key);

    /** Forgets every bundle (for tests). */
    void clear();

    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

private:
    Translator() = default;

    QList<std::shared_ptr<LangBundle>> m_bundles;
};
