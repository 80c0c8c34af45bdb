#pragma once

#include <QString>
#include <QStringList>

// The terminal keeps its statements in the Oracle dialect the trading schema was written for.
// PostgreSQL (with orafce) understands most of it; the few constructs it lacks are rewritten
// here, once per distinct text, by a pure function so that it can be checked without a server.
namespace Dialect {

struct Translation {
    QString sql;            // PostgreSQL text with $1, $2, ... placeholders
    QStringList paramNames; // bind name of $1, $2, ... as first written in the source text
    bool isCall = false;    // an anonymous block calling one procedure, sent as CALL
};

// Rewrites: anonymous blocks "begin NAME(:a, ...); end;" into "CALL NAME($1, ...)";
// "(+)" outer joins into LEFT JOIN; "ROWNUM < n" into a limit taken before the ordering;
// bare SYSDATE into oracle.sysdate(); package functions named without parentheses into calls;
// ":name" placeholders into "$n", one number per distinct name (letter case ignored).
Translation translate(const QString &oracleSql);

// The bind names of a text in order of first appearance (letter case of the first use kept).
QStringList placeholderNames(const QString &oracleSql);

} // namespace Dialect
