#pragma once
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

// What sonikki-jetread writes and the program reads: QDataStream blocks (byte
// arrays), each one message; an empty block ends them.
namespace JetStream {
inline const QString kName = QStringLiteral("sonikki-jet 1");
constexpr QDataStream::Version kVersion = QDataStream::Qt_6_0;

class Writer
{
public:
    explicit Writer(QIODevice *out) : m_stream(out) { m_stream.setVersion(kVersion); }

    // One block holding these values; false when it could not be written.
    template <typename... Values>
    bool send(const Values &...values)
    {
        QByteArray block;
        QDataStream message(&block, QIODevice::WriteOnly);
        message.setVersion(kVersion);
        (message << ... << values);
        m_stream << block;
        return m_stream.status() == QDataStream::Ok;
    }
    void end() { m_stream << QByteArray(""); }

private:
    QDataStream m_stream;
};
} // namespace JetStream
