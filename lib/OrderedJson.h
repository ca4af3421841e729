#pragma once

#include "plico_export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <vector>

namespace plico {

/**
 * A JSON value whose objects keep their keys in insertion order (QJsonObject
 * sorts them). A value type: scalar (null, bool, number, string), object or
 * array. Scalars and keys are escaped by Qt's JSON writer when serialized.
 *
 * Callers extend what the library produced before serializing it: insert a
 * key after an existing one, or replace a value in place. Nothing throws.
 */
class PLICO_EXPORT OrderedJson
{
public:
    enum class Kind { Scalar, Object, Array };

    /** JSON null. */
    OrderedJson();
    OrderedJson(std::nullptr_t);
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(double value);
    /** A null QString gives JSON null, any other one a string. */
    OrderedJson(const QString& value);
    /** Refused: a string literal would otherwise become a bool. */
    OrderedJson(const char*) = delete;
    /** A scalar as Qt holds it; a QJsonObject or QJsonArray inside is written as Qt orders it. */
    OrderedJson(const QJsonValue& value);

    static OrderedJson object();
    static OrderedJson array();

    Kind kind() const;
    bool isNull() const;

    /** Object: replaces the value of key in place, or appends key at the end. Ignored for other kinds. */
    void insert(const QString& key, const OrderedJson& value);
    /**
     * Object: puts key right after anchor (replacing an existing key of that
     * name, which moves). Returns false, changing nothing, when anchor is absent.
     */
    bool insertAfter(const QString& anchor, const QString& key, const OrderedJson& value);
    /** Object: the value of key, or null when absent. The pointer lives until the next change of this object. */
    OrderedJson* value(const QString& key);
    const OrderedJson* value(const QString& key) const;
    /** Object: the keys in order. */
    QStringList keys() const;

    /** Array: appends value. Ignored for other kinds. */
    void append(const OrderedJson& value);
    /** Array: element i (0 <= i < size()). */
    OrderedJson& at(qsizetype i);
    const OrderedJson& at(qsizetype i) const;
    /** Elements of an array or members of an object; 0 for a scalar. */
    qsizetype size() const;

    /** The scalar value; null for an object or array. */
    QJsonValue scalar() const;
    /** The same value in Qt's types (key order lost in objects). */
    QJsonValue toJsonValue() const;
    /** Compact JSON on one line, keys in order, no trailing line feed. */
    QByteArray toJson() const;

private:
    void write(QByteArray& out) const;

    Kind m_kind = Kind::Scalar;
    QJsonValue m_scalar;
    std::vector<QString> m_keys;
    std::vector<OrderedJson> m_values;
};

} // namespace plico
