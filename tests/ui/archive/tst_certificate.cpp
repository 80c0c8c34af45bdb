/*
 * Checks the exchange certificate end to end: ExchangeCertificate::Print runs an archive or board
 * statement for one deal and participant, a PreviewWatcher sends the preview to a PDF in a
 * per-test temporary folder, and printedText turns that PDF back into text with pdftotext so each
 * row can look for the strings that must and must not appear. Other tests cover rate decimals, a
 * failing query and CertificatePreview::exportPdf when the target can't be written. init must run
 * first in every test: it skips without an exchange cluster, clears the recorded message boxes and
 * logs dealer1 in on a fresh ArchiveFixture.
 */
#include "archivefixture.h"
#include "core/displayformat.h"
#include "core/globalvars.h"
#include "db/tdm.h"
#include "filesizelimit.h"
#include "platform/recordingmessagebox.h"
#include "previewwatcher.h"
#include "ui/archive/archive_statements.h"
#include "ui/archive/certificatepreview.h"
#include "ui/archive/exchangecertificate.h"
#include "ui/board/board_statements.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <unistd.h>

namespace {

// A demo login and the participant code that logIn binds the bank record to; the deals these tests
// add put participants 7 and 9 on their two sides.
struct DemoDealer {
    const char *logon;
    const char *password;
    int participant;
};
constexpr DemoDealer Dealer1{"dealer1", "pass1", 7};
constexpr DemoDealer Dealer3{"dealer3", "pass3", 9};

// The two sides' commissions differ so that each can be looked for, or ruled out, on its own in
// the printed text.
constexpr double SellerCommission = 1234.5;
constexpr double BuyerCommission = 6789.25;

// Formats an expected amount through FormatFloat with the pattern "%2.2n", so the strings looked
// for carry whatever separators FormatFloat puts in rather than a hard-coded spelling.
QString amount(double value) {
    return FormatFloat(QStringLiteral("%2.2n"), value);
}

// What stands in the way of the PDF file.
enum class Obstacle { None, MissingFolder, TargetIsFolder, FullDisk, ReadOnlyFile };

} // namespace

class TestCertificate : public QObject {
    Q_OBJECT

private slots:
    // The recording box is installed once for the whole run; each init only clears what it
    // recorded.
    void initTestCase() { m_box = RecordingMessageBox::install(); }
    void init();
    void cleanup();

    void pdfCarriesTheDealFromTheParticipantsSide_data();
    void pdfCarriesTheDealFromTheParticipantsSide();
    void ratesShowTheDecimalsTheyHave();
    void queryErrorShowsNoPreview();
    void pdfExportWritesTheWholeFileOrNothing_data();
    void pdfExportWritesTheWholeFileOrNothing();

private:
    // The certificate printed, as text that poppler extracts from its PDF.
    QString printedText(const QString &statement, int dealId, int participant,
                        const CertificateTemplate &layout);

    void logIn(const DemoDealer &dealer);

    // Records the message boxes shown by the code under test, so a test can require shown() to be
    // empty or hold exactly one.
    RecordingMessageBox *m_box = nullptr;
    // Replaced by logIn, so a test that switches dealers works through the new fixture from then
    // on.
    std::unique_ptr<ArchiveFixture> m_fixture;
    // Fresh for each test; printedText and the export test write only inside it.
    std::unique_ptr<QTemporaryDir> m_temp;
};

void TestCertificate::init() {
    if (!TestExchange::available())
        QSKIP("no exchange cluster");
    // Cleared so that checks of shown() see only this test's boxes.
    m_box->clear();
    // A new folder per test: printedText expects the one preview it sees to land there as
    // certificate1.pdf.
    m_temp = std::make_unique<QTemporaryDir>();
    logIn(Dealer1);
}

// Drops the old fixture before building the new one, so its destructor finishes before the next
// login starts. The parameter is then changed between close and open, so the reopened record is
// read for the new dealer's participant.
void TestCertificate::logIn(const DemoDealer &dealer) {
    m_fixture.reset();
    m_fixture = std::make_unique<ArchiveFixture>(dealer.logon, dealer.password);
    // The participant record that the main window keeps open.
    DM->SE_BANKNAME.close();
    DM->SE_BANKNAME.paramByName(QStringLiteral("P_CCL")).setAsInteger(dealer.participant);
    DM->SE_BANKNAME.open();
}

void TestCertificate::cleanup() {
    // Ends the login before the next test's init builds a new one.
    m_fixture.reset();
}

// Returns an empty string when Print fails, when the watcher saw anything but exactly one preview,
// or when that preview wrote no PDF; callers treat an empty result as "no certificate was
// printed".
QString TestCertificate::printedText(const QString &statement, int dealId, int participant,
                                     const CertificateTemplate &layout) {
    PreviewWatcher watcher;
    // A numbered pattern; the single expected preview is read back below as certificate1.pdf.
    watcher.setPdfPattern(m_temp->filePath(QStringLiteral("certificate%1.pdf")));
    if (!ExchangeCertificate::Print(nullptr, statement, dealId, participant, layout) ||
        watcher.seen().size() != 1 || !watcher.seen().first().pdfWritten)
        return {};
    // With "-" as its output, pdftotext writes the text to standard output, which is read once the
    // process ends; if it can't run, the text comes back empty and the caller's check fails.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {m_temp->filePath(QStringLiteral("certificate1.pdf")), QStringLiteral("-")});
    pdftotext.waitForFinished();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Each row prints one certificate. board picks the board statement and template over the archive
// ones, archived marks the deal, and participant is whose certificate it is. present and absent
// are substrings of the text, and inOrder's first entry must come before its last.
void TestCertificate::pdfCarriesTheDealFromTheParticipantsSide_data() {
    QTest::addColumn<bool>("board");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<int>("participant");
    // A party knows both banks of its deal but only its own side's commission and dealer: each
    // side is printed in full by its own dealer.
    QTest::addColumn<bool>("asBuyersDealer");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QStringList>("inOrder");
    const QString sale = QStringLiteral("Продажа");
    const QString purchase = QStringLiteral("Покупка");
    const QString russianTitle =
        QStringLiteral("БИРЖЕВОЕ СВИДИТЕЛЬСТВО (по системным и внесистемным* сделкам) №___");
    const QString instrument = QStringLiteral("Инструмент: USD/UZS 30");
    // Dealer1 prints participant 7's own side: its commission and the deal's amount appear, the
    // buyer's commission does not, and the two direction words come sale first.
    QTest::newRow("archive, seller") << false << true << 7 << false
                                     << QStringList{QStringLiteral("Ардвалия"),
                                                    russianTitle,
                                                    QStringLiteral("Наименование Дилера: "),
                                                    instrument,
                                                    QStringLiteral("Номер сделки"),
                                                    amount(SellerCommission),
                                                    amount(10000000),
                                                    QStringLiteral("по первой части сделки:")}
                                     << QStringList{amount(BuyerCommission), QStringLiteral("Мазкур")}
                                     << QStringList{sale, purchase};
    // Dealer3, of participant 9, prints the buyer's side: only its own commission appears, and
    // purchase comes before sale.
    QTest::newRow("archive, buyer") << false << false << 9 << true
                                    << QStringList{russianTitle, instrument, amount(BuyerCommission)}
                                    << QStringList{amount(SellerCommission)} << QStringList{purchase, sale};
    // Dealer1 prints participant 9's certificate, a side that is not its own: the deal shows, but
    // neither commission does.
    QTest::newRow("archive, the other bank's side: none of its commission")
        << false << false << 9 << false
        << QStringList{russianTitle, QStringLiteral("Номер сделки"), instrument}
        << QStringList{amount(BuyerCommission), amount(SellerCommission)} << QStringList{purchase, sale};
    // The board template prints its own title line and its own direction words; the archive's
    // title, the buyer's commission and the 10000000 amount stay out.
    QTest::newRow("board, current deal")
        << true << false << 7 << false
        << QStringList{QStringLiteral("БИРЖА ГУВОҲНОМАСИ № 7"),
                       QStringLiteral("Дилернинг номи: "),
                       QStringLiteral("Битим рақами"),
                       QStringLiteral("Битимнинг биринчи қисми бўйича:"),
                       QStringLiteral("Мазкур биржа гувоҳномаси клирингни"),
                       amount(SellerCommission),
                       instrument}
        << QStringList{russianTitle, amount(BuyerCommission), amount(10000000)}
        << QStringList{QStringLiteral("сотув"), QStringLiteral("харид")};
    // An archived deal under the board statement still prints the board title, but with the same
    // direction words as the archive rows rather than the board's.
    QTest::newRow("board, archived deal")
        << true << true << 7 << false << QStringList{QStringLiteral("БИРЖА ГУВОҲНОМАСИ № 7")}
        << QStringList{QStringLiteral("сотув")} << QStringList{sale, purchase};
    // Participant 25 is on neither side: the certificate still prints its title and headings, but
    // no instrument line and no direction; inOrder is empty, so the order check is skipped.
    QTest::newRow("no party: empty certificate")
        << false << true << 25 << false
        << QStringList{russianTitle, QStringLiteral("Номер сделки"), QStringLiteral("г")}
        << QStringList{QStringLiteral("Инструмент:"), sale} << QStringList{};
}

void TestCertificate::pdfCarriesTheDealFromTheParticipantsSide() {
    QFETCH(bool, board);
    QFETCH(bool, archived);
    QFETCH(int, participant);
    QFETCH(bool, asBuyersDealer);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, inOrder);
    // Logging in again replaces m_fixture, so it must happen before the deal is added through it.
    if (asBuyersDealer)
        logIn(Dealer3);
    // Both commissions are stored on the deal; which of them is printed depends on whose
    // certificate it is and who prints it.
    ArchiveFixture::Deal deal{QDate(2020, 3, 2), 7, 9, archived, SellerCommission, BuyerCommission};
    const int id = m_fixture->addDeal(deal);
    const QString text =
        board ? printedText(BoardSql::SE_BIRSVIDSql, id, participant, CertificateTemplate::board())
              : printedText(ArchiveSql::SE_BIRSVIDSql, id, participant, CertificateTemplate::archive());
    QVERIFY2(!text.isEmpty(), "no certificate was printed");
    // The board certificate names participant 7 whoever it is printed for, while the archive
    // certificate names the printed participant.
    const QString name = m_fixture->scalar(
        QStringLiteral("SELECT ul_lname FROM sp_uclnt WHERE ul_cod = %1").arg(board ? 7 : participant));
    // The name and the deal's date are expected only when the printed participant is the logged-in
    // user's own code.
    if (participant == AppUser.us_ccl)
        present << name << QStringLiteral("02.03.2020г");
    for (const QString &p : present)
        QVERIFY2(text.contains(p), qPrintable(p + QStringLiteral(" missing in:\n") + text));
    for (const QString &a : absent)
        QVERIFY2(!text.contains(a), qPrintable(a));
    // indexOf returns -1 for a missing last entry, so the comparison also fails when that entry is
    // absent; rows with no order to check leave the list empty.
    if (!inOrder.isEmpty())
        QVERIFY(text.indexOf(inOrder.first()) >= 0 &&
                text.indexOf(inOrder.first()) < text.indexOf(inOrder.last()));
    // A certificate that printed must not have raised any message box along the way.
    QVERIFY(m_box->shown().isEmpty());
}

// A settlement document shows a rate with the decimals it has: EUR/USD's four, a UZS rate as
// an amount.
void TestCertificate::ratesShowTheDecimalsTheyHave() {
    // Instrument 4 is used in place of the fixture's default, with four-decimal rates written
    // straight into the deal.
    ArchiveFixture::Deal euroDollar{QDate(2020, 3, 2), 7, 9};
    euroDollar.instrument = 4;
    const int euro = m_fixture->addDeal(euroDollar);
    m_fixture->terminal().exec(QStringLiteral("UPDATE d_adeals SET de_costbeg = 1.0443, de_swap = 0.005, "
                                              "de_costend = 1.0493 WHERE de_id = %1")
                                   .arg(euro));
    // A second deal keeps the fixture's defaults, whose figures are expected as amounts.
    const int sum = m_fixture->addDeal({QDate(2020, 3, 2), 7, 9});
    const QString rate = QStringLiteral(",0.00##");
    for (const auto &[id, texts] :
         {std::pair{euro, QStringList{FormatFloat(rate, 1.0443), FormatFloat(rate, 0.005)}},
          std::pair{sum, QStringList{amount(12650), amount(10)}}}) {
        // Each deal's certificate is printed for participant 7, the first party both deals were
        // added with.
        const QString text = printedText(ArchiveSql::SE_BIRSVIDSql, id, 7, CertificateTemplate::archive());
        QVERIFY2(!text.isEmpty(), "no certificate was printed");
        for (const QString &shown : texts)
            QVERIFY2(text.contains(shown), qPrintable(shown + QStringLiteral(" missing in:\n") + text));
    }
}

void TestCertificate::queryErrorShowsNoPreview() {
    PreviewWatcher watcher;
    // The replace is case-sensitive, so it breaks the statement only while the statement spells
    // the table D_ADEALS; otherwise Print would succeed and the first check would fail.
    const QString broken = QString(ArchiveSql::SE_BIRSVIDSql)
                               .replace(QStringLiteral("D_ADEALS"), QStringLiteral("D_NO_SUCH_TABLE"));
    QVERIFY(!ExchangeCertificate::Print(nullptr, broken, 1, 7, CertificateTemplate::archive()));
    // Exactly one message box reports the failure, and no preview is opened.
    QCOMPARE(m_box->shown().size(), 1);
    QVERIFY(watcher.seen().isEmpty());
}

void TestCertificate::pdfExportWritesTheWholeFileOrNothing_data() {
    QTest::addColumn<Obstacle>("obstacle");
    // Each row puts a different obstacle in front of the same target; only None lets the export
    // through.
    QTest::newRow("earlier file replaced") << Obstacle::None;
    QTest::newRow("folder missing") << Obstacle::MissingFolder;
    QTest::newRow("name of a folder") << Obstacle::TargetIsFolder;
    QTest::newRow("disk full") << Obstacle::FullDisk;
    QTest::newRow("read-only earlier file") << Obstacle::ReadOnlyFile;
}

void TestCertificate::pdfExportWritesTheWholeFileOrNothing() {
    QFETCH(Obstacle, obstacle);
    // Root ignores the permission bits, so the read-only row can't fail when run as root.
    if (obstacle == Obstacle::ReadOnlyFile && geteuid() == 0)
        QSKIP("root writes over a read-only file");
    const QDir folder(m_temp->path());
    const QString name = QStringLiteral("certificate.pdf");
    const QString path = obstacle == Obstacle::MissingFolder
                             ? folder.filePath(QStringLiteral("missing/") + name)
                             : folder.filePath(name);
    const QByteArray earlier("an earlier certificate");
    // Sets the obstacle up: a folder under the target's name, or an earlier file for the rows that
    // have one; the missing-folder row has nothing to create.
    if (obstacle == Obstacle::TargetIsFolder) {
        QVERIFY(folder.mkdir(name));
    } else if (obstacle != Obstacle::MissingFolder) {
        // The file is closed when this block ends, before the export opens the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // Owner-read only, set after the earlier content has been written.
    if (obstacle == Obstacle::ReadOnlyFile)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));

    // An empty certificate is enough, as only the writing of the file is under test.
    const CertificatePreview preview(CertificateTemplate::archive(), CertificateData{});
    QString error;
    bool saved = false;
    {
        // The limit lives only in this block, so it is gone before the folder and the file are
        // read back below.
        std::optional<FileSizeLimit> fullDisk;
        if (obstacle == Obstacle::FullDisk)
            fullDisk.emplace(4096);
        saved = preview.exportPdf(path, &error);
    }
    // Nothing half-written, no temporary left behind.
    const QStringList expected = obstacle == Obstacle::MissingFolder ? QStringList() : QStringList{name};
    // Hidden entries are listed too, so a leftover temporary beside the target shows up as an
    // extra name; the missing-folder row expects the folder to stay empty.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    QFile file(path);
    // Success means the earlier file was replaced by a whole PDF, from its header to its
    // end-of-file marker.
    if (obstacle == Obstacle::None) {
        QVERIFY2(saved, qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        return;
    }
    QVERIFY(!saved);
    // The error message must name the path that could not be written.
    QVERIFY2(error.contains(path), qPrintable(error));
    // Where an earlier file existed as a plain file, it must come out byte for byte as it was.
    if (obstacle != Obstacle::MissingFolder && obstacle != Obstacle::TargetIsFolder) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
    }
}

QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
