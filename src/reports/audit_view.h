#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the viewer of the audit trail and the closes lists.
namespace auditview {

// The choices of the viewer's "Druh": the closes, every event, then each kind.
inline const QString kCloses = QStringLiteral("uzaverky");
inline const QString kAllEvents = QString();
// The choices in order, and their captions.
QStringList choices();
QString choiceCaption(const QString &choice);

// The persons' filter of the events with staff sign-in: everyone's, or one person's.
inline constexpr int kEveryone = -1;

// The rows of the branch's events (of one kind, or all) or closes from `from` to
// `to`, both days whole, oldest first. With `staff`, the events name the person
// and who approved (`obsluha`, `schvalil`) and `person` chooses whose.
QString query(const QString &choice, const QString &stredisko, const QDate &from, const QDate &to,
              bool staff = false, int person = kEveryone);
// With staff sign-in: everyone who ever was staff (the disabled too), by name.
QString staffQuery();
// The grid's caption of a column of query().
QString columnCaption(const QString &column);
// The template of the list: "udalosti.fr3" or "uzaverky.fr3".
QString templateFile(const QString &choice);

} // namespace auditview
