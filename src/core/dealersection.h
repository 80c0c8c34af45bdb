#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>
#include <utility>

// One dealer's own section of the settings file: how the dealer left the windows, restored at the
// next login. Everything in it is a preference that a person may have edited: a value that does not
// read as its kind, or falls outside its bounds, reads as missing and the window keeps its own.
class TDealerSection {
public:
    // Every key of the section, with its name, kind and bounds in one table.
    enum class Key {
        GridInstruments,
        GridDeals,
        GridSellBook,
        GridBuyBook,
        GridNonSystemBook,
        GridAccounts,
        GridArchive,
        ArchiveHidden,
        ArchiveOneDay,
        AccountsHeight,
        LastInstrument,
        WindowPlace,
        WindowMaximized,
    };

    // Nobody's section: reads nothing and writes nothing.
    TDealerSection() = default;
    TDealerSection(const QString &settingsPath, const QString &logon);
    // The section of the dealer whose login the file names as the last successful one.
    static TDealerSection ofLastLogin(const QString &settingsPath);

    // The section's name for a login; a character that could break the file's lines or brackets
    // is written as its code, so a login cannot reach another section.
    static QString sectionFor(const QString &logon);
    static QString name(Key key);

    bool isValid() const { return !m_section.isEmpty(); }
    QString section() const { return m_section; }

    // Trimmed text; empty when missing.
    QString text(Key key) const;
    std::optional<int> number(Key key) const;
    std::optional<bool> flag(Key key) const;
    // "left,top,width,height"
    std::optional<QRect> rect(Key key) const;

    // Values are gathered and written together by save().
    void setText(Key key, const QString &value);
    void setNumber(Key key, int value);
    void setFlag(Key key, bool value);
    void setRect(Key key, const QRect &value);
    // False when the file could not be written; nothing gathered is kept either way.
    bool save();

private:
    QString m_path;
    QString m_section;
    QList<std::pair<QString, QString>> m_pending;
};
