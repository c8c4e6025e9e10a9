#pragma once
#include <QString>
#include <stdexcept>

// Every failure of the store surfaces as a StoreError; the windows decide what
// to show for it.
class StoreError : public std::runtime_error
{
public:
    enum class Kind {
        Missing,       // the diary file does not exist
        WrongPassword, // the password does not open the file (or one is needed)
        Damaged,       // not a diary: damaged, cut short, another format
        IndexDamaged,  // the text index does not read; it can be made again from the entries
        Locked,        // another open forbids this one
        Conversion,    // a value does not convert to its field's type
        NoCurrentRow,  // the operation needs a current row and there is none
        ChangedElsewhere, // the row was saved by another program since it was read
        ReadOnly,      // a write through a read-only view
        Io,            // the file system refused (disk full, permissions, ...)
        Sql,           // any other engine failure
    };

    StoreError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};
