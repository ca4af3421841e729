/*
 * Holds a JSON tree whose object members stay in insertion order, and serializes it to compact
 * UTF-8 text. An object keeps two parallel vectors, m_keys and m_values, that share one index; an
 * array uses only m_values, and a scalar uses only m_scalar. write() walks the tree recursively
 * and writes the brackets, commas and colons itself, sending keys and scalars through writeString
 * and writeScalar. Strings that need no escaping are copied straight as UTF-8. Other strings, and
 * all numbers, go through Qt's JSON writer, and Qt's string output then passes through
 * appendTerminalSafe.
 */
#include "OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace plico {

namespace {

// Qt escapes only what JSON requires (U+0000 to U+001F). DEL, the C1
// controls and the bidirectional overrides and isolates are valid raw, but
// a line of this output printed on a terminal must not act on it; they are
// written as \u escapes, which every reader decodes to the same text.
void appendTerminalSafe(QByteArray& out, const char* data, qsizetype size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        unsigned code = 0;
        qsizetype length = 0;
        if (c == 0x7F) {
            code = 0x7F;
            length = 1;
        } else if (c == 0xC2 && i + 1 < size && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
            code = bytes[i + 1];
            length = 2;
        } else if (c == 0xE2 && i + 2 < size
                   && ((bytes[i + 1] == 0x80 && bytes[i + 2] >= 0xAA && bytes[i + 2] <= 0xAE)
                       || (bytes[i + 1] == 0x81 && bytes[i + 2] >= 0xA6 && bytes[i + 2] <= 0xA9))) {
            // Decodes the three-byte sequence: 0xE2 0x80 0xAA gives 0x2000 + (0x00 << 6) + 0x2A =
            // 0x202A, and 0xE2 0x81 0xA6 gives 0x2000 + (0x01 << 6) + 0x26 = 0x2066.
            code = 0x2000 + ((bytes[i + 1] & 0x3F) << 6) + (bytes[i + 2] & 0x3F);
            length = 3;
        }
        if (length == 0) {
            // Copies everything up to the next byte that could start an escaped sequence in a
            // single append. 0x7F, 0xC2 and 0xE2 are never UTF-8 continuation bytes, so a run
            // never splits a character.
            qsizetype run = i + 1;
            while (run < size && bytes[run] != 0x7F && bytes[run] != 0xC2 && bytes[run] != 0xE2)
                ++run;
            out.append(data + i, run - i);
            // Setting i to run - 1 lets the loop's increment resume at the byte that stopped the
            // run.
            i = run - 1;
            continue;
        }
        // Holds six characters plus the NUL that snprintf writes; only the six are appended.
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04x", code);
        out.append(escape, 6);
        // Skips the remaining bytes of the escaped sequence.
        i += length - 1;
    }
}

// Qt writes the scalar inside a one-element array; the brackets come off.
// Escaping, numbers and UTF-8 stay Qt's.
void writeWithQt(QByteArray& out, const QJsonValue& value)
{
    // QJsonDocument serializes only arrays and objects, so the scalar is wrapped. Compact output
    // is '[' + value + ']', and the slices below drop the first and last byte.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // A string keeps its quotes and goes through appendTerminalSafe; other values are copied as Qt
    // wrote them.
    if (!value.isString()) {
        out.append(text.constData() + 1, text.size() - 2);
        return;
    }
    appendTerminalSafe(out, text.constData() + 1, text.size() - 2);
}

// True when text goes out as its own UTF-8 between quotes: nothing that JSON
// escapes (controls, '"', '\\', a lone surrogate) and nothing written as an
// escape above. Most names and values are like this, and building a JSON
// document for each of them would cost more than the rest of the work.
bool isPlain(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // These ranges match the ones appendTerminalSafe escapes, plus what JSON itself escapes;
        // any match sends the text to Qt's writer.
        if (c < 0x20 || c == u'"' || c == u'\\' || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069))
            return false;
        // A valid surrogate pair is skipped as one character. A high surrogate at the end or
        // before a non-low unit, and a lone low surrogate, are left to Qt.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

void writeString(QByteArray& out, const QString& text)
{
    // The fast path writes a quote, the text's UTF-8 and a quote, without building a JSON
    // document.
    if (!isPlain(text)) {
        writeWithQt(out, QJsonValue(text));
        return;
    }
    out.append('"');
    out.append(text.toUtf8());
    out.append('"');
}

void writeScalar(QByteArray& out, const QJsonValue& value)
{
    // Null and bools are written directly, and strings are checked for the fast path. Numbers and
    // any other type are formatted by Qt.
    switch (value.type()) {
    case QJsonValue::Null:
        out.append("null");
        return;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::String:
        writeString(out, value.toString());
        return;
    default:
        writeWithQt(out, value);
        return;
    }
}

} // namespace

OrderedJson::OrderedJson() = default;
// Leaves every member at its default, giving the same null scalar as the default constructor.
OrderedJson::OrderedJson(std::nullptr_t) {}
OrderedJson::OrderedJson(bool value)
    : m_scalar(value)
{
}
OrderedJson::OrderedJson(int value)
    : m_scalar(value)
{
}
OrderedJson::OrderedJson(qint64 value)
    : m_scalar(value)
{
}
OrderedJson::OrderedJson(double value)
    : m_scalar(value)
{
}
// A null QString becomes JSON null, while an empty but non-null one becomes "".
OrderedJson::OrderedJson(const QString& value)
    : m_scalar(value.isNull() ? QJsonValue() : QJsonValue(value))
{
}
OrderedJson::OrderedJson(const QJsonValue& value)
    : m_scalar(value)
{
}

OrderedJson OrderedJson::object()
{
    // The kind is fixed here; no mutator changes it.
    OrderedJson value;
    value.m_kind = Kind::Object;
    return value;
}

OrderedJson OrderedJson::array()
{
    OrderedJson value;
    value.m_kind = Kind::Array;
    return value;
}

OrderedJson::Kind OrderedJson::kind() const
{
    return m_kind;
}

bool OrderedJson::isNull() const
{
    // Only a scalar can be null; an empty object or array is not.
    return m_kind == Kind::Scalar && m_scalar.isNull();
}

void OrderedJson::insert(const QString& key, const OrderedJson& value)
{
    if (m_kind != Kind::Object)
        return;
    // Linear search. The index found in m_keys is also the index into m_values.
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    if (it != m_keys.end()) {
        m_values[static_cast<size_t>(it - m_keys.begin())] = value;
        return;
    }
    m_keys.push_back(key);
    m_values.push_back(value);
}

bool OrderedJson::insertAfter(const QString& anchor, const QString& key, const OrderedJson& value)
{
    // The anchor is checked before anything changes, so a missing anchor leaves the object
    // untouched.
    if (m_kind != Kind::Object || std::find(m_keys.begin(), m_keys.end(), anchor) == m_keys.end())
        return false;
    if (key != anchor) {
        // An existing entry for key is removed from both vectors at the same index, which keeps
        // names unique.
        const auto old = std::find(m_keys.begin(), m_keys.end(), key);
        if (old != m_keys.end()) {
            const auto index = old - m_keys.begin();
            m_keys.erase(old);
            m_values.erase(m_values.begin() + index);
        }
    }
    // The anchor is looked up again because the erase may have shifted it. With keys a, b, c,
    // insertAfter("c", "a", v) erases a, finds c at 1 and inserts at 2, giving b, c, a.
    const auto at = std::find(m_keys.begin(), m_keys.end(), anchor) - m_keys.begin();
    // When key equals anchor, the anchor's own value is replaced and nothing moves.
    if (key == anchor) {
        m_values[static_cast<size_t>(at)] = value;
        return true;
    }
    m_keys.insert(m_keys.begin() + at + 1, key);
    m_values.insert(m_values.begin() + at + 1, value);
    return true;
}

OrderedJson* OrderedJson::value(const QString& key)
{
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    // Points into m_values, so a later push_back, insert or erase can leave the pointer dangling.
    // A scalar or array has no keys and always gets null.
    return it == m_keys.end() ? nullptr : &m_values[static_cast<size_t>(it - m_keys.begin())];
}

const OrderedJson* OrderedJson::value(const QString& key) const
{
    // Reuses the non-const lookup, which modifies nothing.
    return const_cast<OrderedJson*>(this)->value(key);
}

QStringList OrderedJson::keys() const
{
    return QStringList(m_keys.begin(), m_keys.end());
}

void OrderedJson::append(const OrderedJson& value)
{
    if (m_kind == Kind::Array)
        m_values.push_back(value);
}

OrderedJson& OrderedJson::at(qsizetype i)
{
    // Also reaches object members by position, since m_values holds them in key order.
    return m_values.at(static_cast<size_t>(i));
}
const OrderedJson& OrderedJson::at(qsizetype i) const
{
    return m_values.at(static_cast<size_t>(i));
}
qsizetype OrderedJson::size() const
{
    // Counts m_values, which stays empty for a scalar.
    return static_cast<qsizetype>(m_values.size());
}

QJsonValue OrderedJson::scalar() const
{
    return m_kind == Kind::Scalar ? m_scalar : QJsonValue();
}

QJsonValue OrderedJson::toJsonValue() const
{
    switch (m_kind) {
    case Kind::Object: {
        QJsonObject object;
        // QJsonObject sorts its keys, so this conversion loses the stored order.
        for (size_t i = 0; i < m_keys.size(); ++i)
            object.insert(m_keys[i], m_values[i].toJsonValue());
        return object;
    }
    case Kind::Array: {
        QJsonArray array;
        for (const OrderedJson& element : m_values)
            array.append(element.toJsonValue());
        return array;
    }
    case Kind::Scalar:
        break;
    }
    return m_scalar;
}

QByteArray OrderedJson::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

void OrderedJson::write(QByteArray& out) const
{
    switch (m_kind) {
    case Kind::Object:
        out.append('{');
        // A comma goes before every member but the first, and no spaces are written, so the output
        // stays compact.
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (i > 0)
                out.append(',');
            // Keys take the same string path as values.
            writeString(out, m_keys[i]);
            out.append(':');
            m_values[i].write(out);
        }
        out.append('}');
        return;
    case Kind::Array:
        out.append('[');
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (i > 0)
                out.append(',');
            m_values[i].write(out);
        }
        out.append(']');
        return;
    case Kind::Scalar:
        writeScalar(out, m_scalar);
        return;
    }
}

} // namespace plico
