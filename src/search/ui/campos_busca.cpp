#include "search/ui/campos_busca.h"

#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "search/alvos_busca.h"
#include "search/ui/selecionar_pasta_busca_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

QDateEdit *campo_data(const QDate &data) {
    auto *campo = new QDateEdit;
    campo->setCalendarPopup(true);
    campo->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    campo->setDate(data);
    campo->setEnabled(false);
    return campo;
}

QLineEdit *campo_texto(const QString &dica) {
    auto *campo = new QLineEdit;
    campo->setPlaceholderText(dica);
    return campo;
}

QHBoxLayout *linha_rotulada(const QString &r1, QWidget *w1, const QString &r2, QWidget *w2) {
    auto *linha = new QHBoxLayout;
    linha->addWidget(new QLabel(r1));
    linha->addWidget(w1);
    linha->addWidget(new QLabel(r2));
    linha->addWidget(w2);
    return linha;
}

} // namespace

CamposFiltroBusca montar_campos_filtro(QVBoxLayout *caixa) {
    CamposFiltroBusca c;
    c.subject = campo_texto(QStringLiteral("Subject containing..."));
    c.from = campo_texto(QStringLiteral("Sender (From)..."));
    c.to = campo_texto(QStringLiteral("Recipient (To)..."));
    c.body = campo_texto(QStringLiteral("Body containing (e.g.: signup earnings)..."));
    c.datas = new QCheckBox(QStringLiteral("Filter by Date:"));
    c.datas->setChecked(false);
    const QDate hoje = QDate::currentDate();
    c.inicio = campo_data(inicio_padrao_filtro_datas(hoje));
    c.fim = campo_data(hoje);
    caixa->addLayout(linha_rotulada(QStringLiteral("Subject:"), c.subject, QStringLiteral("From:"), c.from));
    caixa->addLayout(linha_rotulada(QStringLiteral("To:"), c.to, QStringLiteral("Body:"), c.body));
    auto *linha_datas = linha_rotulada(QStringLiteral("From:"), c.inicio, QStringLiteral("Until:"), c.fim);
    linha_datas->insertWidget(0, c.datas);
    linha_datas->addStretch();
    caixa->addLayout(linha_datas);
    return c;
}

void enter_inicia_busca(const QList<QLineEdit *> &campos, QAbstractButton *botao) {
    for (QLineEdit *campo : campos)
        QObject::connect(campo, &QLineEdit::returnPressed, botao, &QAbstractButton::click);
}

SearchFilters filtros_dos_campos(const CamposFiltroBusca &c) {
    SearchFilters f;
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

std::optional<QStringList> perguntar_alvos_da_pasta(QWidget *pai, PerfilEmUso *aba, const QString &perfil) {
    SelecionarPastaBuscaEmailsDialog dlg(pai, aba, perfil);
    if (dialogos::executar(dlg) != QDialog::Accepted || !dlg.caminho_selecionado || dlg.caminho_selecionado->isEmpty())
        return std::nullopt;
    std::optional<QStringList> alvos =
        alvos_da_escolha_de_pasta(dlg.tipo_selecionado.value_or(QString()), *dlg.caminho_selecionado,
                                  dlg.caminho_arquivo_proprio, dlg.chk_somente_esta_pasta->isChecked());
    if (!alvos)
        dialogos::aviso(pai, QStringLiteral("Attention"),
                        QStringLiteral("That folder has no loose emails directly in it -- only subfolders. Uncheck "
                                       "\"Only this folder\" to search the subfolders, or choose another folder."));
    return alvos;
}
