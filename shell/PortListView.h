#pragma once

#include <QObject>

class QComboBox;
class QLabel;
class QPushButton;

namespace travin {

class LinkController;

// The list of ports, the Connect button and the status line, as the link says.
class PortListView : public QObject
{
    Q_OBJECT

public:
    PortListView(const LinkController &link, QComboBox *list, QPushButton *connect, QLabel *status,
                 QObject *parent);

    void show();

private:
    const LinkController &m_link;
    QComboBox *m_list;
    QPushButton *m_connect;
    QLabel *m_status;
};

} // namespace travin
