/*
 * Table-driven tests of Dialect::translate, which rewrites Oracle-style SQL into PostgreSQL text.
 * Each Case gives an input, the exact expected output, the placeholder names in their $n order,
 * and whether the result is a CALL. The cases cover placeholder numbering, text that only looks
 * like a placeholder (literals, quoted identifiers, casts, comments), blocks becoming CALL,
 * SYSDATE, package functions without parentheses, (+) outer joins and ROWNUM limits. A last test
 * checks placeholderNames on its own.
 */
#include "db/dialect.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    const char16_t *oracle;
    const char16_t *postgres;
    QStringList params;
    bool isCall;
};

// GoogleTest finds this PrintTo by argument-dependent lookup, so a failing case is reported by its
// name instead of a byte dump.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class DialectTranslation : public testing::TestWithParam<Case> {};

TEST_P(DialectTranslation, RewritesToPostgres) {
    const Case &c = GetParam();
    const Dialect::Translation t = Dialect::translate(QString::fromUtf16(c.oracle));
    // Comparing as std::string makes a failure print both texts readably; the match is exact,
    // spaces and newlines included.
    EXPECT_EQ(t.sql.toStdString(), QString::fromUtf16(c.postgres).toStdString());
    EXPECT_EQ(t.paramNames.join(u',').toStdString(), c.params.join(u',').toStdString());
    EXPECT_EQ(t.isCall, c.isCall);
}

// ROWNUM bounds become LIMIT counts: < 4 gives 3, <= 2 gives 2, < 3 gives 2. With an ORDER BY, the
// LIMIT goes into a subquery, so rows are limited before they are ordered, and the outer ORDER BY
// drops the "A." prefix because it sees only the subquery. Tables joined without (+) become CROSS
// JOIN, and LEFT JOINs follow the FROM order (B before S), not the order of their conditions.
const Case cases[] = {
    {"PlainSelectKeepsItsText",
     u"select * from  DV_ACCMN WHERE  AC_TYPE=7",
     u"select * from  DV_ACCMN WHERE  AC_TYPE=7",
     {},
     false},
    {"RepeatedNameSharesOneNumber",
     u"SELECT 1 FROM D_DEALS WHERE DE_CVI=:CVI OR DE_CVI=:cvi OR 0=:VIP",
     u"SELECT 1 FROM D_DEALS WHERE DE_CVI=$1 OR DE_CVI=$1 OR 0=$2",
     {"CVI", "VIP"},
     false},
    {"ColonInsideLiteralStays",
     u"SELECT 'a:b', ':X' || :Y, \"q:z\" FROM DUAL",
     u"SELECT 'a:b', ':X' || $1, \"q:z\" FROM DUAL",
     {"Y"},
     false},
    {"DoubledApostropheStaysInLiteral",
     u"SELECT 'it''s :no' FROM DUAL WHERE A=:A",
     u"SELECT 'it''s :no' FROM DUAL WHERE A=$1",
     {"A"},
     false},
    {"CastIsNotAPlaceholder",
     u"SELECT :P::text, x::integer FROM DUAL",
     u"SELECT $1::text, x::integer FROM DUAL",
     {"P"},
     false},
    {"CommentIsNotAPlaceholder",
     u"SELECT 1 -- :nope\nFROM DUAL WHERE A=:A",
     u"SELECT 1 -- :nope\nFROM DUAL WHERE A=$1",
     {"A"},
     false},
    {"AnonymousBlockBecomesCall",
     u"begin\n  DPK_DEALS.DODEAL(:RES, :RESSTR);\nend;",
     u"CALL DPK_DEALS.DODEAL($1, $2)",
     {"RES", "RESSTR"},
     true},
    {"BlockWithNameOnItsOwnLine",
     u"begin\n  DPR_INSERTPROT\n(:PBUID, :PTYPE, :PCCL, :PUSER, :PTIME, :RES, :RESSTR, :Login);\nend;",
     u"CALL DPR_INSERTPROT($1, $2, $3, $4, $5, $6, $7, $8)",
     {"PBUID", "PTYPE", "PCCL", "PUSER", "PTIME", "RES", "RESSTR", "Login"},
     true},
    {"BlockWithoutArguments", u"BEGIN d_start; END;", u"CALL d_start()", {}, true},
    {"BareSysdate",
     u"SELECT TRUNC(SYSDATE), 'SYSDATE' FROM DUAL",
     u"SELECT TRUNC(oracle.sysdate()), 'SYSDATE' FROM DUAL",
     {},
     false},
    {"PackageFunctionWithoutParentheses",
     u"SELECT DERIVATIVES.CURTORGNUM ct from dual",
     u"SELECT DERIVATIVES.CURTORGNUM() ct from dual",
     {},
     false},
    {"PackageFunctionWithArgumentsUntouched",
     u"SELECT DPK_Calc.CalcFinCourse(1) FROM DUAL",
     u"SELECT DPK_Calc.CalcFinCourse(1) FROM DUAL",
     {},
     false},
    {"OuterJoinOfOneTable",
     u"SELECT D.IN_ID FROM D_Inst D, D_BUYSALE B WHERE IN_DEL=1 AND B.BU_CVI(+)=D.IN_ID GROUP BY D.IN_ID",
     u"SELECT D.IN_ID FROM D_Inst D LEFT JOIN D_BUYSALE B ON B.BU_CVI=D.IN_ID\nWHERE IN_DEL=1\nGROUP BY "
     u"D.IN_ID",
     {},
     false},
    {"OuterJoinsBesideInnerTables",
     u"SELECT 1 FROM D_Deals d, D_INST DI, D_BUYSALE B, D_BUYSALE S WHERE DE_CVI=:CVI AND DE_CVI=IN_ID "
     u"AND D.DE_SALE=S.BU_ID(+) AND D.DE_BUY=B.BU_ID(+) ORDER BY DE_TIME",
     u"SELECT 1 FROM D_Deals d CROSS JOIN D_INST DI LEFT JOIN D_BUYSALE B ON D.DE_BUY=B.BU_ID LEFT JOIN "
     u"D_BUYSALE S "
     u"ON D.DE_SALE=S.BU_ID\nWHERE DE_CVI=$1 AND DE_CVI=IN_ID\nORDER BY DE_TIME",
     {"CVI"},
     false},
    {"RownumLimitsBeforeOrdering",
     u"select A.* from dv_ACCMN A WHERE AC_UCL=:UCL and rownum<4 order by  A.Ac_Vip desc",
     u"SELECT * FROM (select A.* from dv_ACCMN A WHERE AC_UCL=$1 \nLIMIT 3) rownum_limited\norder by  Ac_Vip "
     u"desc",
     {"UCL"},
     false},
    {"RownumAloneInWhere", u"SELECT * FROM T WHERE ROWNUM <= 2", u"SELECT * FROM T \nLIMIT 2", {}, false},
    {"RownumFirstKeepsTheOtherCondition",
     u"SELECT * FROM T WHERE ROWNUM <= 5 AND A=:A",
     u"SELECT * FROM T WHERE  A=$1\nLIMIT 5",
     {"A"},
     false},
    {"RownumBetweenConditionsKeepsBoth",
     u"SELECT * FROM T WHERE B=1 AND ROWNUM < 3 AND C=2",
     u"SELECT * FROM T WHERE B=1 AND C=2\nLIMIT 2",
     {},
     false},
    {"OuterJoinOfTwoConditionsOnOneTable",
     u"SELECT 1 FROM A, B WHERE A.X=B.X(+) AND A.Z=1 AND A.Y=B.Y(+)",
     u"SELECT 1 FROM A LEFT JOIN B ON A.X=B.X AND A.Y=B.Y\nWHERE A.Z=1\n",
     {},
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DialectTranslation, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // Case names become test names, so each must be a valid GoogleTest
                             // name: letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

TEST(DialectPlaceholders, NamesInOrderOfFirstUseWithTheirFirstSpelling) {
    // The first spelling wins (Res, not RES), '::z' inside a literal is skipped, and :y::int
    // yields y because the cast is not part of the name.
    EXPECT_EQ(
        Dialect::placeholderNames(QStringLiteral("a=:Res and b=:X and c=:RES and d='::z' and e=:y::int")),
        QStringList({"Res", "X", "y"}));
}

} // namespace
