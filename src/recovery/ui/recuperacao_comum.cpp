/*
 * Stateless helpers that build a date field, escape label text and choose the vault path to
 * display.
 */
#include "recovery/ui/recuperacao_comum.h"

#include "mailstore/vault.h"

#include <QDate>
#include <QDateEdit>

QDateEdit *novo_campo_data(const QDate &data) {
    auto *e = new QDateEdit;
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    e->setDate(data);
    return e;
}

QString escapar_html(const QString &texto) {
    QString s = texto.toHtmlEscaped();
    // Must follow toHtmlEscaped, which would turn the & of this reference into &amp;.
    s.replace(u'\'', QStringLiteral("&#39;"));
    return s;
}

QString pasta_cofre_para_mostrar() {
    const Resultado<QString> pasta = obter_pasta_excluidos(false);
    return pasta ? pasta.valor : pasta_excluidos_padrao();
}
