#pragma once
#include <QDataStream>
#include <QString>

// What sonikki-jetread writes and the program reads.
namespace JetStream {
inline const QString kName = QStringLiteral("sonikki-jet 1");
constexpr QDataStream::Version kVersion = QDataStream::Qt_6_0;
} // namespace JetStream
