/*
 * Fetches and shows one deal's certificate. Read runs the statement with P_DILER and P_ID bound,
 * reports a database error and gives nothing, and otherwise builds the data from the open query,
 * replacing the dealer name when the template asks for it. Show runs the preview modally, and
 * Print does both, returning false only when reading failed.
 */
#include "exchangecertificate.h"

#include "certificatepreview.h"
#include "db/dberror.h"
#include "db/dbquery.h"
#include "db/tdm.h"
#include "ui/common/errorbox.h"

namespace {

// The logged-in participant's long name, from the participant record the main window keeps.
QString participantRecordName() {
    DbQuery &record = DM->SE_BANKNAME;
    // With no active query or no current record, the dealer name is left empty.
    if (!TDM::IsActiveAndHasRecord(record))
        return {};
    // recNo() - 1 turns the current record number into the row index that valueAt takes.
    return record.valueAt(record.recNo() - 1, record.fieldIndex(QStringLiteral("UL_LNAME"))).toText();
}

} // namespace

bool ExchangeCertificate::Print(QWidget *parent, const QString &statement, int dealId, int participant,
                                const CertificateTemplate &layout) {
    const std::optional<CertificateData> data = Read(statement, dealId, participant, layout);
    if (!data)
        return false;
    Show(parent, layout, *data);
    return true;
}

std::optional<CertificateData> ExchangeCertificate::Read(const QString &statement, int dealId,
                                                         int participant, const CertificateTemplate &layout) {
    DbQuery SE_BIRSVID;
    SE_BIRSVID.setSession(&DM->Conn);
    SE_BIRSVID.setSql(statement);
    SE_BIRSVID.paramByName(QStringLiteral("P_DILER")).setAsInteger(participant);
    SE_BIRSVID.paramByName(QStringLiteral("P_ID")).setAsInteger(dealId);
    // Only DbError is caught and reported here; any other exception passes to the caller.
    try {
        DM->OpenReading(SE_BIRSVID);
    } catch (const DbError &error) {
        ShowUnhandledError(error);
        return std::nullopt;
    }
    CertificateData data = CertificateData::read(SE_BIRSVID, participant);
    // This overwrites any BANKNAME read from the query.
    if (layout.dealerFromParticipantRecord)
        data.dealerName = participantRecordName();
    return data;
}

void ExchangeCertificate::Show(QWidget *parent, const CertificateTemplate &layout,
                               const CertificateData &data) {
    // exec blocks until the preview closes, so the preview, which keeps its own copies of layout
    // and data, is destroyed on return.
    CertificatePreview preview(layout, data, parent);
    preview.exec();
}
