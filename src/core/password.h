#pragma once
#include <QByteArray>
#include <QString>
#include <cstring>

// A password as the program holds it: a buffer of its own, wiped when the
// value goes or is replaced. It is no text: nothing turns it into one by
// accident, and its characters are read only where a key is made from them
// or they are handed on (to the report program, or to compare).
class Password
{
public:
    Password() = default;
    // Takes a copy of its own; the text given is still the caller's to wipe.
    explicit Password(const QString &characters) : m_text(characters) { m_text.detach(); }
    // Takes the text's own buffer: no copy of it is left behind to wipe.
    static Password taking(QString &&characters)
    {
        Password password;
        password.m_text = std::move(characters);
        password.m_text.detach();
        return password;
    }
    Password(const Password &other) : m_text(other.m_text) { m_text.detach(); }
    Password(Password &&other) noexcept : m_text(std::move(other.m_text)) {}
    Password &operator=(const Password &other)
    {
        if (this != &other) {
            wipe();
            m_text = other.m_text;
            m_text.detach();
        }
        return *this;
    }
    Password &operator=(Password &&other) noexcept
    {
        if (this != &other) {
            wipe();
            m_text = std::move(other.m_text);
        }
        return *this;
    }
    ~Password() { wipe(); }

    bool isEmpty() const { return m_text.isEmpty(); }
    void clear() { wipe(); }
    // The characters themselves. A copy made of them is the caller's to wipe.
    const QString &characters() const { return m_text; }
    // As UTF-8, the form keys are made from; the caller wipes it.
    QByteArray utf8() const { return m_text.toUtf8(); }

    friend bool operator==(const Password &a, const Password &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const Password &a, const Password &b) { return !(a == b); }

private:
    void wipe()
    {
        if (!m_text.isEmpty())
            explicit_bzero(m_text.data(), size_t(m_text.size()) * sizeof(QChar));
        m_text.clear();
    }

    QString m_text;
};
