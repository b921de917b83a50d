#pragma once
// The filter fields every page that searches mail builds alike (Find Emails, Missing?):
// Subject, From, To and Body, and the dates behind their tick box.
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QList>
#include <QTime>

class QAbstractButton;
class QVBoxLayout;

struct CamposFiltroBusca {
    QLineEdit *subject = nullptr;
    QLineEdit *from = nullptr;
    QLineEdit *to = nullptr;
    QLineEdit *body = nullptr;
    QCheckBox *datas = nullptr;  // "Filter by Date:", unticked; the date edits start disabled
    QDateEdit *inicio = nullptr; // `inicio` as given
    QDateEdit *fim = nullptr;    // today
};

// The three filter rows (Subject/From, To/Body, the dates), added to `caixa`.
CamposFiltroBusca montar_campos_filtro(QVBoxLayout *caixa, const QDate &inicio);

// The filters as the fields hold them: texts trimmed, the dates (00:00:00 of
// the first day to 23:59:59 of the last) only while the box is ticked. `Filtros`
// is the search's filter record (subject, from, to, body, date_start, date_end).
template <typename Filtros> Filtros filtros_dos_campos(const CamposFiltroBusca &c) {
    Filtros f;
    f.subject = c.subject->text().trimmed();
    f.from = c.from->text().trimmed();
    f.to = c.to->text().trimmed();
    f.body = c.body->text().trimmed();
    if (c.datas->isChecked()) {
        f.date_start = QDateTime(c.inicio->date(), QTime(0, 0, 0));
        f.date_end = QDateTime(c.fim->date(), QTime(23, 59, 59));
    }
    return f;
}

// Enter in any of the text fields presses `botao` (nothing while it is disabled).
void enter_inicia_busca(const QList<QLineEdit *> &campos, QAbstractButton *botao);
