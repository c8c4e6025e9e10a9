#include "connection.h"
#include "sqlite.h"
#include "storeerror.h"

#include <QStringDecoder>
#include <QStringEncoder>

Query::Query(Connection &connection, const char *sql)
    : m_connection(connection), m_statement(connection.cached(sql))
{
}

Query::Query(Connection &connection, const QString &sql) : m_connection(connection), m_owned(true)
{
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.toUtf8().constData(), -1, &m_statement, nullptr);
    if (rc != SQLITE_OK)
        connection.fail(rc);
}

Query &Query::reset()
{
    sqlite3_reset(m_statement);
    return *this;
}

Query::~Query()
{
    if (m_owned) {
        sqlite3_finalize(m_statement);
    } else {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

Query &Query::bind(int index, const QVariant &value)
{
    int rc;
    if (value.isNull()) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        rc = sqlite3_bind_int64(m_statement, index, value.toLongLong());
    } else if (value.typeId() == QMetaType::QByteArray) { // text bytes, bound as they are
        const QByteArray bytes = value.toByteArray();
        rc = sqlite3_bind_text(m_statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    } else {
        // Encoded straight into the engine's own buffer, which it frees: a
        // long text is not held as UTF-8 twice.
        const QString text = value.toString();
        QStringEncoder encoder(QStringEncoder::Utf8);
        char *buffer = static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(std::max<qsizetype>(encoder.requiredSpace(text.size()), 1))));
        if (!buffer)
            m_connection.fail(SQLITE_NOMEM);
        const char *end = encoder.appendToBuffer(buffer, text);
        rc = sqlite3_bind_text64(m_statement, index, buffer, sqlite3_uint64(end - buffer), sqlite3_free, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        m_connection.fail(rc);
    return *this;
}

Query &Query::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
    return *this;
}

bool Query::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection.fail(rc);
}

void Query::run()
{
    while (next()) {
    }
}

qint64 Query::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString textFromEngine(QByteArrayView utf8)
{
    // A text may begin with U+FEFF; a plain UTF-8 conversion would take it for
    // a byte-order mark and drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(utf8);
}

QString Query::text(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    return textFromEngine(QByteArrayView(data, sqlite3_column_bytes(m_statement, column)));
}

bool Query::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QVariant Query::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    default: return QVariant(text(column));
    }
}
