#pragma once

#include <QObject>
#include <QString>

class QLabel;

namespace travin {

class Announcer;
class LinkController;

// The status line under the controls: the link's status, with the unit's version over
// its left part while connected; a new status is told to a screen reader once.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    StatusLine(const LinkController &link, QLabel *status, QLabel *version, Announcer &announcer,
               QObject *parent);

    void show();
    void showVersion(const QString &version);
    void hideVersion();
    // While OFF runs, the statuses it passes through are shown but not told: OFF tells
    // its own result, and the status it leaves then counts as told (returned).
    void holdTelling(bool held) { m_held = held; }
    QString markTold();

private:
    void fitBesideVersion();

    const LinkController &m_link;
    QLabel *m_status;
    QLabel *m_version;
    Announcer &m_announcer;
    QString m_told; // the link's status as last told to a screen reader
    bool m_held = false;
};

} // namespace travin
