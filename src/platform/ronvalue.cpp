// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ronvalue.h"

#include <algorithm>

namespace {
// Deeper nesting than any settings file has: a broken or hostile file must not exhaust the
// stack.
constexpr int maxDepth = 64;

class Parser
{
public:
    explicit Parser(const QString &source)
        : s(source)
    {}

    RonValue document()
    {
        skipSpace();
        // #![enable(...)] headers switch on extensions; they hold no value.
        while (s.mid(i, 2) == QLatin1String("#!")) {
            i += 2;
            skipSpace();
            if (!skipBracketed())
                return {};
            skipSpace();
        }
        RonValue value = parseValue(0);
        skipSpace();
        if (!value.isValid() || i != s.size())
            return {};
        return value;
    }

private:
    const QString &s;
    qsizetype i = 0;

    QChar at(qsizetype k) const { return k < s.size() ? s.at(k) : QChar(); }

    void skipSpace()
    {
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c.isSpace() || c == QChar(0x200e) || c == QChar(0x200f)) {
                ++i;
            } else if (c == u'/' && at(i + 1) == u'/') {
                while (i < s.size() && s.at(i) != u'\n')
                    ++i;
            } else if (c == u'/' && at(i + 1) == u'*') {
                int depth = 0;
                do {
                    if (s.mid(i, 2) == QLatin1String("/*")) {
                        ++depth;
                        i += 2;
                    } else if (s.mid(i, 2) == QLatin1String("*/")) {
                        --depth;
                        i += 2;
                    } else {
                        ++i;
                    }
                } while (depth > 0 && i < s.size());
            } else {
                return;
            }
        }
    }

    // A [...] group as a whole, strings inside it included.
    bool skipBracketed()
    {
        if (at(i) != u'[')
            return false;
        return parseValue(0).isValid();
    }

    // "...", r"...", r#"..."#, and their byte-string forms b"..." and br"...".
    bool startsString() const
    {
        qsizetype k = i;
        if (at(k) == u'b')
            ++k;
        if (at(k) == u'r') {
            ++k;
            while (at(k) == u'#')
                ++k;
        }
        return at(k) == u'"';
    }

    static bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // The end of an atom: a number, a boolean, a unit variant, whatever a value may be.
    static bool endsAtom(QChar c)
    {
        return c.isNull() || c.isSpace() || c == u',' || c == u')' || c == u']' || c == u'}' ||
               c == u':' || c == u'(' || c == u'[' || c == u'{' || c == u'"' || c == u'/';
    }

    RonValue parseValue(int depth)
    {
        if (depth > maxDepth)
            return {};
        skipSpace();
        const qsizetype begin = i;
        RonValue value;
        const QChar c = at(i);
        if (startsString()) {
            if (!parseString(&value.text))
                return {};
            value.kind = RonValue::Kind::String;
        } else if (c == u'[') {
            ++i;
            value.kind = RonValue::Kind::List;
            if (!parseItems(u']', depth, &value.items))
                return {};
        } else if (c == u'{') {
            ++i;
            value.kind = RonValue::Kind::Map;
            if (!parseMap(depth, &value.items))
                return {};
        } else if (c == u'(') {
            if (!parseParenthesised(depth, &value))
                return {};
        } else if (isIdentStart(c) || (c == u'r' && at(i + 1) == u'#')) {
            const qsizetype start = i;
            if (c == u'r' && at(i + 1) == u'#')
                i += 2;
            while (i < s.size() &&
                   (isIdentPart(s.at(i)) || s.at(i) == u'.' || s.at(i) == u'-' || s.at(i) == u'+'))
                ++i;
            const QString ident = s.mid(start, i - start);
            const qsizetype afterIdent = i;
            skipSpace();
            if (at(i) == u'(') {
                if (!parseParenthesised(depth, &value))
                    return {};
                value.name = ident;
            } else {
                i = afterIdent;
                value.kind = RonValue::Kind::Atom;
                value.text = ident;
            }
        } else if (c == u'\'') {
            // A char: '\'' and '\\' are its only escapes that matter for finding its end.
            ++i;
            if (at(i) == u'\\')
                ++i;
            i += 1;
            if (at(i) != u'\'')
                return {};
            ++i;
            value.kind = RonValue::Kind::Atom;
            value.text = s.mid(begin, i - begin);
        } else {
            while (!endsAtom(at(i)))
                ++i;
            if (i == begin)
                return {};
            value.kind = RonValue::Kind::Atom;
            value.text = s.mid(begin, i - begin);
        }
        value.begin = begin;
        value.end = i;
        return value;
    }

    bool parseItems(QChar close, int depth, QList<RonValue> *items)
    {
        for (;;) {
            skipSpace();
            if (at(i) == close) {
                ++i;
                return true;
            }
            RonValue item = parseValue(depth + 1);
            if (!item.isValid())
                return false;
            items->append(item);
            skipSpace();
            if (at(i) == u',') {
                ++i;
            } else if (at(i) != close) {
                return false;
            }
        }
    }

    bool parseMap(int depth, QList<RonValue> *items)
    {
        for (;;) {
            skipSpace();
            if (at(i) == u'}') {
                ++i;
                return true;
            }
            RonValue key = parseValue(depth + 1);
            skipSpace();
            if (!key.isValid() || at(i) != u':')
                return false;
            ++i;
            RonValue value = parseValue(depth + 1);
            if (!value.isValid())
                return false;
            items->append(key);
            items->append(value);
            skipSpace();
            if (at(i) == u',') {
                ++i;
            } else if (at(i) != u'}') {
                return false;
            }
        }
    }

    // "(" starts a struct when a field name and ":" follow, else a tuple.
    bool parseParenthesised(int depth, RonValue *value)
    {
        ++i; // (
        skipSpace();
        const qsizetype start = i;
        if (isIdentStart(at(i)) || (at(i) == u'r' && at(i + 1) == u'#')) {
            qsizetype k = i;
            if (at(k) == u'r' && at(k + 1) == u'#')
                k += 2;
            while (k < s.size() && isIdentPart(s.at(k)))
                ++k;
            i = k;
            skipSpace();
            const bool isStruct = at(i) == u':';
            i = start;
            if (isStruct)
                return parseFields(depth, value);
        }
        value->kind = RonValue::Kind::Tuple;
        return parseItems(u')', depth, &value->items);
    }

    bool parseFields(int depth, RonValue *value)
    {
        value->kind = RonValue::Kind::Struct;
        for (;;) {
            skipSpace();
            if (at(i) == u')') {
                ++i;
                return true;
            }
            const qsizetype start = i;
            if (at(i) == u'r' && at(i + 1) == u'#')
                i += 2;
            while (i < s.size() && isIdentPart(s.at(i)))
                ++i;
            QString fieldName = s.mid(start, i - start);
            if (fieldName.startsWith(QLatin1String("r#")))
                fieldName = fieldName.mid(2);
            skipSpace();
            if (fieldName.isEmpty() || at(i) != u':')
                return false;
            ++i;
            RonValue field = parseValue(depth + 1);
            if (!field.isValid())
                return false;
            value->fields.append({fieldName, field});
            skipSpace();
            if (at(i) == u',') {
                ++i;
            } else if (at(i) != u')') {
                return false;
            }
        }
    }

    bool parseString(QString *out)
    {
        if (at(i) == u'b')
            ++i;
        if (at(i) == u'r') {
            ++i;
            int hashes = 0;
            while (at(i) == u'#') {
                ++hashes;
                ++i;
            }
            if (at(i) != u'"')
                return false;
            ++i;
            const QString closing = QLatin1Char('"') + QString(hashes, QLatin1Char('#'));
            const qsizetype endAt = s.indexOf(closing, i);
            if (endAt < 0)
                return false;
            *out = s.mid(i, endAt - i);
            i = endAt + closing.size();
            return true;
        }
        ++i; // "
        out->clear();
        while (i < s.size()) {
            const QChar c = s.at(i++);
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out->append(c);
                continue;
            }
            const QChar e = at(i++);
            switch (e.unicode()) {
            case 'n':
                out->append(QLatin1Char('\n'));
                break;
            case 'r':
                out->append(QLatin1Char('\r'));
                break;
            case 't':
                out->append(QLatin1Char('\t'));
                break;
            case '0':
                out->append(QChar(0));
                break;
            case '\\':
            case '"':
            case '\'':
            case '/':
                out->append(e);
                break;
            case 'x': {
                bool ok = false;
                const uint code = s.mid(i, 2).toUInt(&ok, 16);
                if (!ok || code > 0x7f)
                    return false;
                out->append(QChar(code));
                i += 2;
                break;
            }
            case 'u': {
                // \u{1F600}, or the older \u00e9.
                qsizetype digitsBegin = i, digitsEnd;
                if (at(i) == u'{') {
                    digitsBegin = i + 1;
                    digitsEnd = s.indexOf(QLatin1Char('}'), digitsBegin);
                    if (digitsEnd < 0)
                        return false;
                    i = digitsEnd + 1;
                } else {
                    digitsEnd = i + 4;
                    i = digitsEnd;
                }
                const QString digits = s.mid(digitsBegin, digitsEnd - digitsBegin);
                bool ok = !digits.isEmpty() && digits.size() <= 6 &&
                          std::all_of(digits.begin(), digits.end(), [](QChar d) {
                              return (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f') ||
                                     (d >= u'A' && d <= u'F');
                          });
                const char32_t code = ok ? digits.toUInt(&ok, 16) : 0;
                if (!ok || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                    return false;
                out->append(QString::fromUcs4(&code, 1));
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
};
} // namespace

RonValue RonValue::parse(const QString &source)
{
    return Parser(source).document();
}

QString RonValue::quoted(const QString &text)
{
    // Any character may stand in a string as itself but the quote and the backslash.
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            literal += QLatin1Char('\\');
        literal += c;
    }
    literal += QLatin1Char('"');
    return literal;
}

const RonValue *RonValue::field(const QString &fieldName) const
{
    for (const auto &[key, value] : fields) {
        if (key == fieldName)
            return &value;
    }
    return nullptr;
}

QString RonValue::stringValue(const QString &variant) const
{
    if (variant.isEmpty())
        return kind == Kind::String ? text : QString();
    if (kind != Kind::Tuple || name != variant || items.size() != 1 ||
        items.first().kind != Kind::String)
        return {};
    return items.first().text;
}
