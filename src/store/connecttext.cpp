/*
 * Takes the password from a connect text: whatever follows its first "pwd=".
 */
#include "connection.h"

QString passwordFromConnect(const QString &connect)
{
    const int at = connect.indexOf(QStringLiteral("pwd="), 0, Qt::CaseInsensitive);
    // The rest of the text is taken whole: "a;PWD=x;b" gives "x;b"; without "pwd=", an empty
    // string.
    return at < 0 ? QString() : connect.mid(at + 4);
}
