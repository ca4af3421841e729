#pragma once

// Written with Qt's keywords on purpose: a program that uses the library
// keeps signals, slots and emit, since the installed headers never bring
// GLib's (whose "signals" member would clash with the keyword).

#include <QObject>

class Tally : public QObject
{
    Q_OBJECT

public:
    void record(bool analysed)
    {
        if (analysed)
            ++m_analysed;
        else
            ++m_failed;
        emit changed(m_analysed, m_failed);
    }

public slots:
    void reset()
    {
        m_analysed = 0;
        m_failed = 0;
        emit changed(m_analysed, m_failed);
    }

signals:
    void changed(int analysed, int failed);

private:
    int m_analysed = 0;
    int m_failed = 0;
};
