/*
 * Builds the two certificate templates, which differ in language, titles and columns. Both share
 * the exchange name and the same nine column edges. The archive template appends a tenth edge at
 * 277 mm for the income column and sets showIncome. The board template keeps nine columns, numbers
 * its title, takes the dealer from the participant record and adds two footer lines.
 */
#include "certificatetemplate.h"

namespace {

const QString ExchangeName = QStringLiteral("Ардвалия");
// Nine columns 249 mm wide; the last value is the table's width.
const QList<double> BoardEdges{0, 25, 51, 77, 105, 134, 167, 195, 221, 249};

} // namespace

CertificateTemplate CertificateTemplate::archive() {
    CertificateTemplate t;
    t.exchangeName = ExchangeName;
    t.title = QStringLiteral("БИРЖЕВОЕ СВИДИТЕЛЬСТВО (по системным и внесистемным* сделкам) №___");
    t.dealerCaption = QStringLiteral("Наименование Дилера: ");
    t.edges = BoardEdges;
    // The extra edge makes the tenth column 28 mm wide and the table as wide as the 277 mm
    // printable area.
    t.edges << 277;
    // There are ten captions, one for each of the archive's ten columns.
    t.captions = QStringList{
        QStringLiteral("Номер сделки"),
        QStringLiteral("Базовый курс"),
        QStringLiteral("Цена сделки (своповые пункты)"),
        QStringLiteral("Направление сделки"),
        QStringLiteral("Сумма сделки в базавой валюте"),
        QStringLiteral("Сумма сделки в сопряженной валюте"),
        QStringLiteral("Сумма комиссионного вознаграждения"),
        QStringLiteral("Дата валютирования"),
        QStringLiteral("Сумма сделки в сопряженной валюте"),
        QStringLiteral("Доход или расход сопряженной  валюте"),
    };
    t.firstPartCaption = QStringLiteral("по первой части сделки:");
    t.secondPartCaption = QStringLiteral("по второй части сделки:");
    t.instrumentCaption = QStringLiteral("Инструмент: ");
    t.showIncome = true;
    return t;
}

CertificateTemplate CertificateTemplate::board() {
    CertificateTemplate t;
    t.exchangeName = ExchangeName;
    t.title = QStringLiteral("БИРЖА ГУВОҲНОМАСИ № ");
    // The painter appends the first deal's number to the title.
    t.numbered = true;
    t.dealerCaption = QStringLiteral("Дилернинг номи: ");
    t.dealerFromParticipantRecord = true;
    // Without the archive's extra edge, the board's table is 249 mm wide, while the title and
    // footer still span 277 mm.
    t.edges = BoardEdges;
    // Nine captions for nine columns; each "\n" breaks a caption into two wrapped lines.
    t.captions = QStringList{
        QStringLiteral("Битим рақами"),
        QStringLiteral("Базавий курс"),
        QStringLiteral("Битим баҳоси\n(своп пунктлар)"),
        QStringLiteral("Битим йўналиши"),
        QStringLiteral("Битим суммаси\n(базавий валютада)"),
        QStringLiteral("Битим суммаси\n(жуфтликдаги валютада)"),
        QStringLiteral("Воситачилик мукофоти суммаси"),
        QStringLiteral("Валюталаш санаси"),
        QStringLiteral("Битим суммаси\n(жуфтликдаги валютада)"),
    };
    t.firstPartCaption = QStringLiteral("Битимнинг биринчи қисми бўйича:");
    t.secondPartCaption = QStringLiteral("Битимнинг иккинчи қисми бўйича:");
    t.instrumentCaption = QStringLiteral("Инструмент: ");
    // Two lines, which fill the painter's 10 mm footer band at 4 mm each.
    t.footer = QStringList{
        QStringLiteral("Савдо натижалари бўйича ҳисоб-китоблар биржанинг «Валюта своп операцияларини "
                       "ўтказиш қоидалари»да белгиланган муддатларда ва тартибда амалга оширилади."),
        QStringLiteral("Мазкур биржа гувоҳномаси клирингни амалга ошириш ва ҳисоб-китобларни ўтказиш учун "
                       "асосдир."),
    };
    return t;
}
