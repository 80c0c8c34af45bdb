/*
 * Turns the rows of a deal query into CertificateData for one participant. The dealer name is read
 * from the first row's BANKNAME when the statement has that column, and each row becomes one Deal.
 * RowReader reads one row by field name, looking up the field's index on every read.
 */
#include "certificatedata.h"

#include "db/dbquery.h"

namespace {

class RowReader {
public:
    RowReader(const DbQuery &query, int row)
        : m_query(query)
        , m_row(row) {}

    DbValue value(const char *field) const {
        return m_query.valueAt(m_row, m_query.fieldIndex(QString::fromLatin1(field)));
    }
    QString text(const char *field) const { return value(field).toText(); }

private:
    const DbQuery &m_query;
    int m_row;
};

} // namespace

CertificateData CertificateData::read(DbQuery &query, int participant) {
    CertificateData data;
    data.participant = participant;
    // An inactive query gives data with only the participant set and no deals.
    if (!query.isActive())
        return data;
    for (int row = 0; row < query.recordCount(); ++row) {
        const RowReader r(query, row);
        // Only the certificate statement selects BANKNAME, so checking its index lets the same
        // reader take archive rows too.
        if (row == 0 && query.fieldIndex(QStringLiteral("BANKNAME")) >= 0)
            data.dealerName = r.text("BANKNAME");
        // The commission column follows the participant's side: DE_SKOMIS when DE_SBANK equals the
        // participant, DE_BKOMIS otherwise.
        const bool seller = r.value("DE_SBANK").toInt() == participant;
        data.deals << Deal{r.value("DE_PP"),   r.value("DE_DAT"),
                           r.text("CVI_NAME"), r.value("DE_COSTBEG"),
                           r.value("DE_SWAP"), r.text("BUYSALE1"),
                           r.text("BUYSALE2"), r.value("DE_KOL"),
                           r.value("DE_SUM"),  r.value(seller ? "DE_SKOMIS" : "DE_BKOMIS"),
                           r.value("DE_DAT2"), r.value("DE_KOL2"),
                           r.value("DOXOD")};
    }
    return data;
}
