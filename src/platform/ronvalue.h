// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

#include <utility>

// A value in RON, the text format of COSMIC's settings files, read as far as its background
// settings need: strings, lists, maps, tuples, structs and enum variants, and the bare text of
// anything else (numbers, booleans, unit variants). Each value keeps where it lies in its
// source, so that one field can be replaced while the rest of a file, as the user left it,
// stays as it was.
class RonValue
{
public:
    enum class Kind { Invalid, Atom, String, List, Map, Tuple, Struct };

    Kind kind = Kind::Invalid;
    QString name;                               // of a struct or variant (Path in Path("/x"))
    QString text;                               // a string's content, or an atom as written
    QList<RonValue> items;                      // of a list or tuple; a map's keys and values
    QList<std::pair<QString, RonValue>> fields; // of a struct
    qsizetype begin = 0;                        // [begin, end) in the source
    qsizetype end = 0;

    bool isValid() const { return kind != Kind::Invalid; }

    // The one value a file holds; Invalid when it is no RON.
    static RonValue parse(const QString &source);

    // `text` as a RON string literal.
    static QString quoted(const QString &text);

    // The field of a struct, or null.
    const RonValue *field(const QString &fieldName) const;

    // The string held by a string, or by a one-item variant such as Path("..."); null otherwise.
    QString stringValue(const QString &variant = {}) const;
};
