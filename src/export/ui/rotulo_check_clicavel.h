#pragma once
// A rich-text caption for a check box without text of its own: links in it
// raise linkActivated (never opened by the label), a left click anywhere else
// toggles the box, as a click on an ordinary check box caption would.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>

class QMouseEvent;

class RotuloCheckClicavel : public QLabel {
    Q_OBJECT
public:
    RotuloCheckClicavel(const QString &texto_html, QCheckBox *checkbox, QWidget *parent = nullptr);

    QCheckBox *checkbox() const { return _checkbox; }
    const QString &link_sob_o_mouse() const { return _link_sob_o_mouse; }

    void _ao_passar_sobre_link(const QString &link);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QCheckBox> _checkbox;
    QString _link_sob_o_mouse;
};
