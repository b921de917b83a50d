/*
 * Creates the search fields, lays them out in three rows and returns pointers to them, which
 * filtros_dos_campos later reads. The fields belong to the widget that holds the layout, not to
 * the returned struct, so the pointers are valid only as long as that widget keeps them.
 */
#include "base/ui/campos_filtro.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QDateEdit *campo_data(const QDate &data) {
    auto *campo = new QDateEdit;
    campo->setCalendarPopup(true);
    campo->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    campo->setDate(data);
    // Matches the unticked box; nothing in these functions connects the two, so enabling the dates
    // is left to the caller.
    campo->setEnabled(false);
    return campo;
}

QLineEdit *campo_texto(const QString &dica) {
    auto *campo = new QLineEdit;
    campo->setPlaceholderText(dica);
    return campo;
}

// The widgets have no parent yet; they get one when the row becomes part of a layout installed on
// a widget.
QHBoxLayout *linha_rotulada(const QString &r1, QWidget *w1, const QString &r2, QWidget *w2) {
    auto *linha = new QHBoxLayout;
    linha->addWidget(new QLabel(r1));
    linha->addWidget(w1);
    linha->addWidget(new QLabel(r2));
    linha->addWidget(w2);
    return linha;
}

} // namespace

CamposFiltroBusca montar_campos_filtro(QVBoxLayout *caixa, const QDate &inicio) {
    CamposFiltroBusca c;
    c.subject = campo_texto(QStringLiteral("Subject containing..."));
    c.from = campo_texto(QStringLiteral("Sender (From)..."));
    c.to = campo_texto(QStringLiteral("Recipient (To)..."));
    c.body = campo_texto(QStringLiteral("Body containing (e.g.: signup earnings)..."));
    c.datas = new QCheckBox(QStringLiteral("Filter by Date:"));
    c.datas->setChecked(false);
    const QDate hoje = QDate::currentDate();
    c.inicio = campo_data(inicio);
    c.fim = campo_data(hoje);
    caixa->addLayout(linha_rotulada(QStringLiteral("Subject:"), c.subject, QStringLiteral("From:"), c.from));
    caixa->addLayout(linha_rotulada(QStringLiteral("To:"), c.to, QStringLiteral("Body:"), c.body));
    auto *linha_datas = linha_rotulada(QStringLiteral("From:"), c.inicio, QStringLiteral("Until:"), c.fim);
    // Index 0 puts the tick box ahead of the labels: box, "From:", first date, "Until:", last
    // date, then the stretch that keeps them to the left.
    linha_datas->insertWidget(0, c.datas);
    linha_datas->addStretch();
    caixa->addLayout(linha_datas);
    return c;
}

// The button is the receiver, so a connection ends by itself when either the field or the button
// is destroyed.
void enter_inicia_busca(const QList<QLineEdit *> &campos, QAbstractButton *botao) {
    for (QLineEdit *campo : campos)
        QObject::connect(campo, &QLineEdit::returnPressed, botao, &QAbstractButton::click);
}
