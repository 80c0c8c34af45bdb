/*
 * Rewrites Oracle statement texts for PostgreSQL by text matching, without a parser. Each rewrite
 * finds its keywords in a masked copy where literals and comments cannot match, often only at
 * parenthesis depth 0, and splices the original text at the same positions, which is why masking
 * keeps every index. translate turns a single-call anonymous block into CALL, or else applies the
 * outer-join, ROWNUM, SYSDATE and package-function rewrites in that order, and numbers the :name
 * placeholders last.
 */
#include "dialect.h"

#include <QList>
#include <QRegularExpression>

namespace Dialect {
namespace {

// Fills literal contents in the masked copy: a control character that no keyword, name,
// parenthesis or placeholder pattern can match.
constexpr char16_t Hidden = u'\x01';

// A copy of the text in which string literals, quoted identifiers and comments cannot be
// mistaken for SQL: their contents become a neutral character (comments become blanks).
// Positions in the copy are positions in the text.
QString masked(const QString &sql) {
    QString m = sql;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // A doubled quote inside a literal is an escaped quote and keeps it open, so 'it''s' stays
        // one literal. The quotes themselves stay visible; an unterminated literal hides
        // everything to the end.
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        m[j] = Hidden;
                        m[j + 1] = Hidden;
                        j += 2;
                        continue;
                    }
                    break;
                }
                m[j] = Hidden;
                ++j;
            }
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // A line comment is blanked up to, but not including, the newline, so the line break
            // still separates what follows.
            while (i < n && sql.at(i) != u'\n')
                m[i++] = u' ';
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            while (i < stop)
                m[i++] = u' ';
        } else {
            ++i;
        }
    }
    return m;
}

// Parenthesis depth before each character of a masked text.
QList<int> depths(const QString &m) {
    // One entry more than characters, so the position just past the end can be looked up too. An
    // unbalanced ')' makes later depths negative, and such positions never count as top level.
    QList<int> d(m.size() + 1, 0);
    int depth = 0;
    for (qsizetype i = 0; i < m.size(); ++i) {
        d[i] = depth;
        if (m.at(i) == u'(')
            ++depth;
        else if (m.at(i) == u')')
            --depth;
    }
    d[m.size()] = depth;
    return d;
}

QRegularExpression caseless(const QString &pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
}

// First match of pattern at parenthesis depth 0, at or after from; its start, or -1.
QRegularExpressionMatch findTopLevel(const QString &m, const QString &pattern, qsizetype from = 0) {
    // Only a match's start is checked, so a keyword inside a subquery or function call is skipped
    // and the next match tried.
    const QList<int> d = depths(m);
    auto it = caseless(pattern).globalMatch(m, from);
    while (it.hasNext()) {
        QRegularExpressionMatch match = it.next();
        if (d[match.capturedStart()] == 0)
            return match;
    }
    return {};
}

// Splits a part of the text at top-level separators found in its masked copy.
QStringList splitTopLevel(const QString &text, const QString &m, const QString &separator) {
    QStringList parts;
    const QList<int> d = depths(m);
    // text and m must be slices of the same range, since separator positions found in m cut text;
    // without a separator the whole text is one part.
    qsizetype start = 0;
    auto it = caseless(separator).globalMatch(m);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (d[match.capturedStart()] != 0)
            continue;
        parts << text.mid(start, match.capturedStart() - start).trimmed();
        start = match.capturedEnd();
    }
    parts << text.mid(start).trimmed();
    return parts;
}

// The last word of a FROM item: "orders o" gives "o", a bare "orders" gives "orders"; a "(+)"
// condition must name the item by that word.
QString aliasOf(const QString &fromItem) {
    const QStringList words = fromItem.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

// "FROM a, b WHERE x = b.y(+)" -> "FROM a LEFT JOIN b ON x = b.y": every table named beside
// a "(+)" column joins the others outwardly, on the conditions that carry its "(+)".
QString rewriteOuterJoins(const QString &sql) {
    const QString m = masked(sql);
    if (!m.contains(QStringLiteral("(+)")))
        return sql;
    // Only the first top-level FROM and the WHERE after it are rewritten; without either the text
    // is returned unchanged. The WHERE part stops at the next top-level clause, which is appended
    // unchanged with all that follows.
    const auto from = findTopLevel(m, QStringLiteral("\\bFROM\\b"));
    if (!from.hasMatch())
        return sql;
    const auto where = findTopLevel(m, QStringLiteral("\\bWHERE\\b"), from.capturedEnd());
    if (!where.hasMatch())
        return sql;
    const auto tail = findTopLevel(
        m, QStringLiteral("\\b(GROUP\\s+BY|ORDER\\s+BY|HAVING|UNION|CONNECT\\s+BY)\\b"), where.capturedEnd());
    const qsizetype end = tail.hasMatch() ? tail.capturedStart() : sql.size();

    const qsizetype fromStart = from.capturedEnd();
    const QStringList items =
        splitTopLevel(sql.mid(fromStart, where.capturedStart() - fromStart),
                      m.mid(fromStart, where.capturedStart() - fromStart), QStringLiteral(","));
    const qsizetype whereStart = where.capturedEnd();
    const QStringList conditions =
        splitTopLevel(sql.mid(whereStart, end - whereStart), m.mid(whereStart, end - whereStart),
                      QStringLiteral("\\bAND\\b"));

    const QRegularExpression outerColumn(
        QStringLiteral("([A-Za-z_][\\w$#]*)\\s*\\.\\s*[A-Za-z_][\\w$#]*\\s*\\(\\+\\)"));
    QList<QPair<QString, QStringList>> joinConditions; // outer alias (upper case) -> its ON terms
    QStringList remaining;
    for (const QString &condition : conditions) {
        // Matched on a masked copy, so a "(+)" inside a literal does not make a condition outer;
        // the qualifier of the first outer column, in upper case, names the joined item.
        const QRegularExpressionMatch match = outerColumn.match(masked(condition));
        if (!match.hasMatch()) {
            remaining << condition;
            continue;
        }
        const QString alias = match.captured(1).toUpper();
        QString term = condition;
        term.remove(QStringLiteral("(+)"));
        auto it = std::find_if(joinConditions.begin(), joinConditions.end(),
                               [&](const auto &entry) { return entry.first == alias; });
        if (it == joinConditions.end())
            joinConditions.append({alias, {term.trimmed()}});
        else
            it->second << term.trimmed();
    }

    // For "FROM a, b WHERE a.id = b.id(+) AND a.k = 1 ORDER BY a.x", a stays inner and b becomes
    // "LEFT JOIN b ON a.id = b.id", giving "FROM a LEFT JOIN b ON a.id = b.id", then "WHERE a.k =
    // 1", then "ORDER BY a.x", each on its own line.
    QStringList inner;
    QStringList outer;
    for (const QString &item : items) {
        const QString alias = aliasOf(item).toUpper();
        auto it = std::find_if(joinConditions.cbegin(), joinConditions.cend(),
                               [&](const auto &entry) { return entry.first == alias; });
        if (it == joinConditions.cend())
            inner << item;
        else
            outer << QStringLiteral("LEFT JOIN %1 ON %2").arg(item, it->second.join(QStringLiteral(" AND ")));
    }
    QString result =
        sql.left(from.capturedStart()) + QStringLiteral("FROM ") + inner.join(QStringLiteral(" CROSS JOIN "));
    for (const QString &join : outer)
        result += u' ' + join;
    result += u'\n';
    if (!remaining.isEmpty())
        result += QStringLiteral("WHERE ") + remaining.join(QStringLiteral(" AND ")) + u'\n';
    return result + sql.mid(end);
}

// "... WHERE x AND ROWNUM < n ORDER BY c" takes its first n-1 rows before sorting them,
// so the limit goes into a derived table and the ordering stays outside it.
QString rewriteRownum(const QString &sql) {
    const QString m = masked(sql);
    // Only the first top-level ROWNUM bound after WHERE or AND is rewritten; the match includes
    // the blanks after the number.
    const auto cap = findTopLevel(m, QStringLiteral("\\b(AND|WHERE)\\s+ROWNUM\\s*(<=|<)\\s*(\\d+)\\s*"));
    if (!cap.hasMatch())
        return sql;
    const qint64 bound = cap.captured(3).toLongLong();
    // ROWNUM < 10 keeps 9 rows, ROWNUM <= 10 keeps 10; "< 0" gives -1, which the LIMIT below
    // raises to 0.
    const qint64 limit = cap.captured(2) == QStringLiteral("<") ? bound - 1 : bound;
    QString body = sql;
    // A bound that opens the WHERE is replaced by the condition after it: "WHERE ROWNUM <= 10 AND
    // x = 1" becomes "WHERE  x = 1"; with no AND following, the whole WHERE goes.
    if (cap.captured(1).compare(QStringLiteral("WHERE"), Qt::CaseInsensitive) == 0) {
        const auto nextAnd =
            QRegularExpression(QStringLiteral("^AND\\b"), QRegularExpression::CaseInsensitiveOption)
                .match(m.mid(cap.capturedEnd()));
        const qsizetype cut =
            nextAnd.hasMatch() ? cap.capturedEnd() + nextAnd.capturedEnd() : cap.capturedEnd();
        body.replace(cap.capturedStart(), cut - cap.capturedStart(),
                     nextAnd.hasMatch() ? QStringLiteral("WHERE ") : QString());
    } else {
        body.replace(cap.capturedStart(), cap.capturedLength(), QString());
    }
    const auto order = findTopLevel(masked(body), QStringLiteral("\\bORDER\\s+BY\\b"));
    const QString limitClause = QStringLiteral("\nLIMIT %1").arg(std::max<qint64>(limit, 0));
    // "SELECT * FROM t WHERE x = 1 AND ROWNUM < 6" has no ordering and becomes "SELECT * FROM t
    // WHERE x = 1" with a final line "LIMIT 5".
    if (!order.hasMatch())
        return body + limitClause;
    QString ordering = body.mid(order.capturedStart());
    // The outer query sees the derived table's columns only, without the inner aliases.
    ordering.replace(QRegularExpression(QStringLiteral("\\b[A-Za-z_][\\w$#]*\\.(?=[A-Za-z_])")), QString());
    // With "ORDER BY t.c" the result is "SELECT * FROM (... LIMIT n) rownum_limited" followed by
    // "ORDER BY c".
    return QStringLiteral("SELECT * FROM (") + body.left(order.capturedStart()) + limitClause +
           QStringLiteral(") rownum_limited\n") + ordering;
}

// Applies a replacement to every match of pattern outside literals, from the last to the first.
QString
replaceOutsideLiterals(const QString &sql, const QString &pattern,
                       const std::function<QString(const QRegularExpressionMatch &, const QString &)> &make) {
    const QString m = masked(sql);
    QList<QRegularExpressionMatch> matches;
    auto it = caseless(pattern).globalMatch(m);
    while (it.hasNext())
        matches << it.next();
    QString result = sql;
    // Going from the last match backwards keeps earlier positions valid while replacements change
    // the length; make gets each match and the unmasked text it covers.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match)
        result.replace(match->capturedStart(), match->capturedLength(),
                       make(*match, sql.mid(match->capturedStart(), match->capturedLength())));
    return result;
}

QString rewriteSysdate(const QString &sql) {
    // SYSDATE only as a word of its own, in any letter case: not t.sysdate, not part of a longer
    // name, not already followed by '('.
    return replaceOutsideLiterals(
        sql, QStringLiteral("(?<![\\w.$#])SYSDATE(?![\\w$#])(?!\\s*\\()"),
        [](const auto &, const QString &) { return QStringLiteral("oracle.sysdate()"); });
}

// Oracle calls a package function without arguments by its bare name.
QString rewritePackageFunctions(const QString &sql) {
    // "DPK_CALC.rate" becomes "DPK_CALC.rate()"; a name already followed by '(' and names of other
    // packages are left alone.
    return replaceOutsideLiterals(
        sql,
        QStringLiteral("(?<![\\w.$#])(DERIVATIVES|DPK_DEALS|DPK_CALC|PKG_AVTOR)\\s*\\.\\s*[A-Za-z_][\\w$#]*"
                       "(?![\\w$#])(?!\\s*\\()"),
        [](const auto &, const QString &original) { return original + QStringLiteral("()"); });
}

struct Placeholder {
    qsizetype start;
    qsizetype length;
    QString name;
};

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

QList<Placeholder> placeholders(const QString &sql) {
    const QString m = masked(sql);
    QList<Placeholder> found;
    // Colons in literals and comments are masked away. A colon after a colon is the second half of
    // a "::" cast, and one not followed by a letter or '_' (":=", ":1") starts no placeholder.
    for (qsizetype i = 0; i + 1 < m.size(); ++i) {
        if (m.at(i) != u':' || (i > 0 && m.at(i - 1) == u':') || !isNameStart(m.at(i + 1)))
            continue;
        qsizetype j = i + 1;
        while (j < m.size() && isNamePart(m.at(j)))
            ++j;
        found.append({i, j - i, sql.mid(i + 1, j - i - 1)});
        i = j - 1;
    }
    return found;
}

qsizetype indexOfName(const QStringList &names, const QString &name) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Translation numberPlaceholders(const QString &sql, bool isCall) {
    Translation t;
    t.isCall = isCall;
    const QList<Placeholder> found = placeholders(sql);
    QList<int> numbers;
    // Each name takes the number of its first appearance, letter case ignored: ":a, :B, :A" gives
    // names a, B and the text "$1, $2, $1".
    for (const Placeholder &p : found) {
        qsizetype index = indexOfName(t.paramNames, p.name);
        if (index < 0) {
            t.paramNames << p.name;
            index = t.paramNames.size() - 1;
        }
        numbers << int(index + 1);
    }
    t.sql = sql;
    for (qsizetype k = found.size() - 1; k >= 0; --k)
        t.sql.replace(found[k].start, found[k].length, QStringLiteral("$%1").arg(numbers[k]));
    return t;
}

} // namespace

QStringList placeholderNames(const QString &oracleSql) {
    QStringList names;
    for (const Placeholder &p : placeholders(oracleSql)) {
        if (indexOfName(names, p.name) < 0)
            names << p.name;
    }
    return names;
}

Translation translate(const QString &oracleSql) {
    // One call of a name, optionally package-qualified, with or without an argument list, and
    // nothing else in the block. Matched on the masked text, so a ')' or "end;" inside a literal
    // argument cannot end it.
    static const QRegularExpression block = caseless(QStringLiteral(
        "^\\s*begin\\s+([A-Za-z_][\\w$#]*(?:\\s*\\.\\s*[A-Za-z_][\\w$#]*)?)\\s*(?:\\((.*)\\))?\\s*;"
        "\\s*end\\s*;?\\s*$"));
    const QString m = masked(oracleSql);
    const QRegularExpressionMatch call = block.match(m);
    if (call.hasMatch()) {
        // Name and arguments are cut from the original at the match's positions, so literal
        // arguments keep their content: "begin dpk_deals.close(:id, :qty); end;" gives "CALL
        // dpk_deals.close($1, $2)".
        QString name = oracleSql.mid(call.capturedStart(1), call.capturedLength(1));
        name.remove(QRegularExpression(QStringLiteral("\\s")));
        const QString args = call.capturedStart(2) < 0
                                 ? QString()
                                 : oracleSql.mid(call.capturedStart(2), call.capturedLength(2));
        return numberPlaceholders(QStringLiteral("CALL %1(%2)").arg(name, args), true);
    }
    // Outer joins go first: rewriteRownum may wrap the query in a derived table, putting its FROM
    // and WHERE inside parentheses, where rewriteOuterJoins, looking only at depth 0, would no
    // longer find them.
    QString sql = rewriteOuterJoins(oracleSql);
    sql = rewriteRownum(sql);
    sql = rewriteSysdate(sql);
    sql = rewritePackageFunctions(sql);
    return numberPlaceholders(sql, false);
}

} // namespace Dialect
