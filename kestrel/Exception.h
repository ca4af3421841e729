#pragma once

#include <QException>
#include <QString>

#include <memory>

/**
 * The one error type of the system: a complete, translated detail text and
 * an optional parent, the exception that caused this one.
 *
 * Defined wholly inline and shared by libkestrel, libplico and the program.
 * Its type information is exported (default visibility, even in libraries
 * built with hidden visibility) so that a handler in one binary catches what
 * another throws. Thrown by value, caught by
 * reference; read the text through detail(), not what().
 */
class Q_DECL_EXPORT Exception : public QException
{
public:
    /** Copies the detail text and shares the parent, which may be empty. */
    Exception(QString const& detail, std::shared_ptr<Exception> const& parent)
        : m_detail(detail)
        , m_parent(parent) // NOLINT(bugprone-throw-keyword-missing): the cause is held, not thrown
    {
    }

    ~Exception() override = default;

    /** A copy of the detail text. */
    virtual QString detail() { return m_detail; }

    /** The cause, shared; empty when there is none. */
    virtual std::shared_ptr<Exception> parent() { return m_parent; }

private:
    QString m_detail;
    std::shared_ptr<Exception> m_parent;
};
